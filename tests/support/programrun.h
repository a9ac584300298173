#pragma once

#include "childprocess.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

// Runs one of the radio programs as a child process beneath the test sysroot
// (offscreen) and waits until it has built its window: a new
// "<prefix>-*.log" in the sysroot's tmp folder holds "Main window inited.".
namespace krtest {

class ProgramRun
{
public:
    ProgramRun(const QString& executable, const QString& logPrefix);
    // A program still running is asked to end (SIGTERM) and, after
    // kEndBoundMs, killed with whatever it started (krtest::ChildProcess).
    ~ProgramRun();
    static constexpr int kEndBoundMs = 10000;

    // A start is judged by its progress, not by a clock: a program still
    // writing its log (or its standard output or error) is waited for; one
    // silent for kSilenceMs, or still not there after kStartCapMs, has
    // failed (both scaled for the thread checker's build, krtest::scaledMs).
    // A loaded machine's start takes about a minute; a quiet one's seconds.
    static constexpr int kSilenceMs = 90000;
    static constexpr int kStartCapMs = 300000;

    // Until the program has built its window (silent for no more than
    // `silenceMs`).
    bool start(const QStringList& arguments = QStringList(), int silenceMs = kSilenceMs);
    // Until its delayed start-up has finished ("Delay init finished").
    bool waitStartedUp();
    // Until `done` holds, while the program keeps saying something (silent
    // for no more than `silenceMs`).
    bool waitSaying(const std::function<bool()>& done, int silenceMs = kSilenceMs);
    // What the program has said so far, in bytes (logs of this run and its
    // standard output and error): grows while its start goes on.
    qint64 said();
    // Sends the signal and waits for the end; true when it ended normally.
    // A program that had ended before is sent nothing: false, and its exit
    // status and the end of its log are given as a warning. For a test of
    // how soon it ends.
    bool stop(int signum, int timeoutMs = 30000);
    // The same, judged by progress as a start is: waited for while the
    // program keeps saying something, silent for no more than `silenceMs`.
    bool end(int signum, int silenceMs = 30000);

    // The window's own thread, asked: SIGUSR1, answered by a "window alive"
    // line its event loop logs. The time the answer took in ms, or -1 when
    // none came within `timeoutMs` (a window held in a call) or the program
    // had ended (said as stop() says it).
    qint64 heartbeat(int timeoutMs);

    QProcess& process() { return m_process; }
    QString logName() const { return m_logName; }   // file name only
    QString logText() const;
    int exitCode() const { return m_process.exitCode(); }
    QByteArray standardOutput() { return m_out += m_process.readAllStandardOutput(); }
    QByteArray standardError() { return m_err += m_process.readAllStandardError(); }

private:
    bool endedNormally();   // reads the rest of its output
    bool endedBefore(int signum);   // says how it ended; false

    QString m_executable;
    QString m_prefix;
    QString m_logName;
    QStringList m_logsBefore;   // the folder's logs before this run
    ChildProcess m_process;
    QByteArray m_out;
    QByteArray m_err;
};

} // namespace krtest
