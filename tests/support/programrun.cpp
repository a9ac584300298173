#include "programrun.h"

#include "krtest.h"

#include <QDir>
#include <QFile>

#include <csignal>

namespace krtest {

ProgramRun::ProgramRun(const QString& executable, const QString& logPrefix)
    : m_executable(executable), m_prefix(logPrefix)
{
}

ProgramRun::~ProgramRun()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(scaledMs(10000));
    }
}

bool ProgramRun::start(const QStringList& arguments, int timeoutMs)
{
    const QString tmp = sysroot() + QStringLiteral("/tmp");
    const QStringList pattern{m_prefix + QStringLiteral("-*.log")};
    const QStringList before = QDir(tmp).entryList(pattern, QDir::Files);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_process.setProcessEnvironment(env);
    m_process.start(m_executable, arguments);
    if (!m_process.waitForStarted(scaledMs(10000)))
        return false;
    return waitFor([&] {
        if (m_process.state() == QProcess::NotRunning)
            return true;   // gave up: reported below
        for (const QString& n : QDir(tmp).entryList(pattern, QDir::Files)) {
            if (before.contains(n))
                continue;
            QFile f(tmp + QLatin1Char('/') + n);
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains("Main window inited.")) {
                m_logName = n;
                return true;
            }
        }
        return false;
    }, timeoutMs) && !m_logName.isEmpty();
}

bool ProgramRun::stop(int signum, int timeoutMs)
{
    ::kill(m_process.processId(), signum);
    if (!m_process.waitForFinished(scaledMs(timeoutMs)))
        return false;
    standardOutput();
    standardError();
    return m_process.exitStatus() == QProcess::NormalExit;
}

QString ProgramRun::logText() const
{
    QFile f(sysroot() + QStringLiteral("/tmp/") + m_logName);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(f.readAll());
}

} // namespace krtest
