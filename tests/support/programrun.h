#pragma once

#include "childprocess.h"

#include <QProcess>
#include <QString>
#include <QStringList>

// Runs one of the radio programs as a child process beneath the test sysroot
// (offscreen) and waits until it has built its window: a new
// "<prefix>-*.log" in the sysroot's tmp folder holds "Main window inited.".
namespace krtest {

class ProgramRun
{
public:
    ProgramRun(const QString& executable, const QString& logPrefix);
    ~ProgramRun();   // a program still running is killed

    // The bounds are a quiet machine's; the thread checker's build scales
    // them (krtest::scaledMs).
    bool start(const QStringList& arguments = QStringList(), int timeoutMs = 60000);
    // Sends the signal and waits for the end; true when it ended normally.
    bool stop(int signum, int timeoutMs = 30000);

    QProcess& process() { return m_process; }
    QString logName() const { return m_logName; }   // file name only
    QString logText() const;
    int exitCode() const { return m_process.exitCode(); }
    QByteArray standardOutput() { return m_out += m_process.readAllStandardOutput(); }
    QByteArray standardError() { return m_err += m_process.readAllStandardError(); }

private:
    QString m_executable;
    QString m_prefix;
    QString m_logName;
    ChildProcess m_process;
    QByteArray m_out;
    QByteArray m_err;
};

} // namespace krtest
