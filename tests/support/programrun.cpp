/*
 * Runs a program as a child process and decides from what it writes whether it has started, is
 * still alive or has ended. A start remembers which logs already exist, launches the program, then
 * polls until a new log holds the window line; that log's name is kept, and the later text checks
 * read from it. Starting up and ending by progress share one polling loop, which watches the
 * combined size of new logs and captured output. The signal-sending calls need a child still
 * running and otherwise report how it ended.
 */
#include "programrun.h"

#include "krtest.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <csignal>

namespace krtest {

ProgramRun::ProgramRun(const QString& executable, const QString& logPrefix)
    : m_executable(executable), m_prefix(logPrefix)
{
}

ProgramRun::~ProgramRun()
{
    m_process.endWithDescendants(scaledMs(kEndBoundMs));
}

namespace {
QString logFolder() { return sysroot() + QStringLiteral("/tmp"); }
}

bool ProgramRun::start(const QStringList& arguments, int silenceMs)
{
    const QStringList pattern{m_prefix + QStringLiteral("-*.log")};
    // Listed before the launch: a log the program had already created by then would count as old
    // and never be found.
    m_logsBefore = QDir(logFolder()).entryList(pattern, QDir::Files);
    m_logName.clear();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_process.setProcessEnvironment(env);
    m_process.start(m_executable, arguments);
    if (!m_process.waitForStarted(scaledMs(10000)))
        return false;
    return waitSaying([&] {
        for (const QString& n : QDir(logFolder()).entryList(pattern, QDir::Files)) {
            if (m_logsBefore.contains(n))
                continue;
            QFile f(logFolder() + QLatin1Char('/') + n);
            // The log can exist before the line is written, so each poll reads the file afresh.
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains("Main window inited.")) {
                m_logName = n;
                return true;
            }
        }
        return false;
    }, silenceMs);
}

bool ProgramRun::waitStartedUp()
{
    return waitSaying([&] { return logText().contains(QLatin1String("Delay init finished")); });
}

bool ProgramRun::waitSaying(const std::function<bool()>& done, int silenceMs)
{
    QElapsedTimer all;
    all.start();
    QElapsedTimer quiet;
    quiet.start();
    qint64 last = said();
    // The condition is tested before the process state, so a program that met it and then exited
    // still succeeds; end() relies on this, as its condition is the exit itself.
    while (!done()) {
        if (m_process.state() == QProcess::NotRunning)
            return false;
        const qint64 now = said();
        if (now != last) {
            last = now;
            quiet.restart();
        }
        // Output resets only the quiet timer. At the unscaled defaults, a program that writes
        // every 60 s never reaches the 90 s silence limit but still fails after 300 s.
        if (quiet.elapsed() > scaledMs(silenceMs) || all.elapsed() > scaledMs(kStartCapMs))
            return false;
        // QProcess notices new output and the child's exit through the event loop.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

qint64 ProgramRun::said()
{
    // Both calls return everything gathered so far, so reading the pipes here loses nothing and
    // the total doesn't drop.
    qint64 bytes = standardOutput().size() + standardError().size();
    const QStringList pattern{m_prefix + QStringLiteral("-*.log")};
    for (const QString& n : QDir(logFolder()).entryList(pattern, QDir::Files))
        if (!m_logsBefore.contains(n))
            bytes += QFileInfo(logFolder() + QLatin1Char('/') + n).size();
    return bytes;
}

bool ProgramRun::stop(int signum, int timeoutMs)
{
    if (!signalChild(m_process, signum))
        return endedBefore(signum);
    return m_process.waitForFinished(scaledMs(timeoutMs)) && endedNormally();
}

bool ProgramRun::end(int signum, int silenceMs)
{
    if (!signalChild(m_process, signum))
        return endedBefore(signum);
    return waitSaying([this] { return m_process.state() == QProcess::NotRunning; }, silenceMs) && endedNormally();
}

bool ProgramRun::endedBefore(int signum)
{
    standardOutput();
    standardError();
    const bool crashed = m_process.exitStatus() == QProcess::CrashExit;
    qWarning().noquote() << QStringLiteral("the program had ended before signal %1 was sent: %2 %3; "
                                           "its log's end:\n%4\nits standard error's end:\n%5")
                                .arg(signum)
                                .arg(crashed ? QStringLiteral("crashed, status") : QStringLiteral("exit status"))
                                .arg(m_process.exitCode())
                                .arg(logText().right(3000), QString::fromUtf8(m_err.right(3000)));
    return false;
}

bool ProgramRun::endedNormally()
{
    standardOutput();
    standardError();
    // Only the kind of end counts: a nonzero exit code passes, while death by an unhandled signal
    // is a CrashExit.
    return m_process.exitStatus() == QProcess::NormalExit;
}

qint64 ProgramRun::heartbeat(int timeoutMs)
{
    static const QString kAlive = QStringLiteral("window alive");
    // Counted before the signal goes out, so answers to earlier heartbeats aren't taken for this
    // one.
    const int before = logText().count(kAlive);
    QElapsedTimer asked;
    asked.start();
    if (!signalChild(m_process, SIGUSR1)) {
        endedBefore(SIGUSR1);
        return -1;
    }
    const bool answered = waitFor([&] { return logText().count(kAlive) > before; }, timeoutMs);
    return answered ? asked.elapsed() : -1;
}

QString ProgramRun::logText() const
{
    if (m_logName.isEmpty())
        return QString();
    QFile f(logFolder() + QLatin1Char('/') + m_logName);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(f.readAll());
}

} // namespace krtest
