/*
 * Writes one tab-separated line with time, form, status and fields to the command log, or does
 * nothing when no log path is set. Failures only produce a warning, so logging never changes a
 * command's outcome.
 */
#include "vcommandlog.h"

#include "vcommandline.h"
#include "vcommandrunner.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
QMutex g_logMutex;
}

void VCommandLog::append(const QString& form, const QString& status, const QStringList& fields)
{
    const QString path = VCommandRunner::commandLogPath();
    if (path.isEmpty())
        return;
    QStringList parts;
    parts << QDateTime::currentDateTime().toString(Qt::ISODateWithMs) << form
          << VCommandLine::escapeField(status);
    parts += fields;
    // Built before the lock is taken, so other writers wait only for the file work.
    const QByteArray line = (parts.join(QLatin1Char('\t')) + QLatin1Char('\n')).toUtf8();

    QMutexLocker lock(&g_logMutex);
    QDir().mkpath(QFileInfo(path).absolutePath());
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        qWarning("[WARN] cannot open the command log %s: %s", qPrintable(path), strerror(errno));
        return;
    }
    const char* data = line.constData();
    qint64 left = line.size();
    // write() may take only part of the line; the loop goes on from the first byte not yet
    // written, and a call interrupted by a signal is repeated.
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            qWarning("[WARN] cannot write the command log %s: %s", qPrintable(path), strerror(errno));
            break;
        }
        data += n;
        left -= n;
    }
    ::close(fd);
}
