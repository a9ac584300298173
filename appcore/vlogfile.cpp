/*
 * Receives Qt's log messages and writes them as timestamped lines to one file, which openLogFile
 * must have opened first. messageHandler formats the line, takes the mutex and checks the size
 * limit before writing. When a line would pass the limit, the current file becomes the ".1" file
 * and a new one starts under the old name, so at most two files are kept per run.
 */
#include "vlogfile.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QStringList>

QScopedPointer<QFile> m_logFile;
// Guards the file and the rotation in messageHandler, since messages can come from any thread. The
// helpers whose names end in Locked do not take it themselves.
QMutex logMutex;
qint64 logFileLimit = kLogFileDefaultLimit;

namespace {

void writeLocked(const QByteArray& bytes)
{
    m_logFile->write(bytes);
    // Flushing each line hands it to the system at once, so the last lines before a crash are not
    // lost in the program's buffer.
    m_logFile->flush();
}

// Called with logMutex held and the file open.
void rotateLocked()
{
    const QString path = m_logFile->fileName();
    const QString old = path + QStringLiteral(".1");
    m_logFile->close();
    // QFile::rename() does not overwrite, so the previous ".1" file has to go first.
    QFile::remove(old);
    // Should the rename fail, the file is started afresh all the same: the
    // bound matters more than the old lines.
    QFile::rename(path, old);
    m_logFile->setFileName(path);
    if (!m_logFile->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return;
    // Formatted and written directly, because a Qt log call made inside the handler would go to
    // standard error and not to this file.
    writeLocked(formatLogLine(QtInfoMsg, QStringLiteral("system"), logRotatedText(old), QDateTime::currentDateTime())
                    .toUtf8());
}

} // namespace

QString logRotatedText(const QString& oldPath)
{
    return QStringLiteral("[INFO] log file reached %1 bytes, earlier lines are in %2").arg(logFileLimit).arg(oldPath);
}

QString logFilePath(const QString& tempDir, const QDateTime& start, const QString& prefix)
{
    // The start time down to the millisecond keeps the files of successive runs apart.
    return tempDir + QLatin1Char('/') + prefix + QLatin1Char('-')
        + start.toString(QStringLiteral("yyyyMMddhhmmsszzz")) + QStringLiteral(".log");
}

QString logLevelTag(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return QStringLiteral("DBG ");
    case QtWarningMsg: return QStringLiteral("WRN ");
    case QtCriticalMsg: return QStringLiteral("CRT ");
    case QtFatalMsg: return QStringLiteral("FTL ");
    case QtInfoMsg: return QStringLiteral("INF ");
    }
    return QStringLiteral("DBG ");
}

QString formatLogLine(QtMsgType type, const QString& category, const QString& text,
                      const QDateTime& now)
{
    return now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz ")) + logLevelTag(type)
        + category + QStringLiteral(": ") + text + QLatin1Char('\n');
}

bool logToStderrOnly(QtMsgType type, const char* category)
{
    // Only debug messages can be diverted; warnings and worse reach the file whatever their
    // category.
    if (type != QtDebugMsg)
        return false;
    const QString name = QString::fromLatin1(category ? category : "");
    return name.contains(QLatin1String("default"), Qt::CaseInsensitive);
}

bool openLogFile(const QDateTime& start, const QString& prefix)
{
    const QStringList temps = QStandardPaths::standardLocations(QStandardPaths::TempLocation);
    const QString dir = temps.isEmpty() ? QStringLiteral("/tmp") : temps.first();
    m_logFile.reset(new QFile(logFilePath(dir, start, prefix)));
    return m_logFile->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
}

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (logToStderrOnly(type, context.category)) {
        // Logged again from inside the handler, Qt prints it straight to
        // standard error in its debug-stream form (quoted, escaped).
        qDebug() << text;
        return;
    }
    const QString line = formatLogLine(type, QString::fromLatin1(context.category ? context.category : ""),
                                       text, QDateTime::currentDateTime());
    // Converted before the size check because the limit counts bytes, and a character can take
    // several in UTF-8. This also keeps the formatting outside the lock.
    const QByteArray bytes = line.toUtf8();
    QMutexLocker lock(&logMutex);
    if (!m_logFile || !m_logFile->isOpen())
        return;
    // With a limit of 1000 and 950 bytes written, a line of 50 still fits and one of 60 rotates
    // first. The test for an empty file lets a line longer than the limit be written without
    // rotating for nothing.
    if (m_logFile->size() > 0 && m_logFile->size() + bytes.size() > logFileLimit)
        rotateLocked();
    // Checked again because rotation leaves the file closed when it cannot be reopened; the line
    // is then dropped.
    if (m_logFile->isOpen())
        writeLocked(bytes);
}
