#pragma once

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

namespace krtest {

// The QProcess for whatever a test starts (the simulator, the programs, the
// private bus and its mocks, outside tools). Owned by an object that goes on
// every way out of a test function, it ends the child there: QProcess kills
// a child still running when it is destroyed. When the test process itself
// ends without running destructors (a crash, an abort, ctest's kill at its
// time-out) the kernel kills the child, so no failed run leaves one behind.
// That signal follows the thread that started the child: start children
// from the test's main thread.
class ChildProcess : public QProcess
{
public:
    explicit ChildProcess(QObject* parent = nullptr)
        : QProcess(parent)
        , m_testPid(::getpid())
    {
    }

    // Ends the child and whatever it started: SIGTERM, so it ends its own
    // children as it quits; after `boundMs` (or at once when the child is
    // gone), SIGKILL for it and for each process it started that is still
    // there. Those are frozen (SIGSTOP) before the kill, so none escapes by
    // a fork meanwhile, and found through their parents in /proc: one
    // forked by the child but not yet gone to its own program (a stand-in's
    // line, a command line) has the child's signal handlers, which a SIGTERM
    // does not end, and nobody else would end it.
    void endWithDescendants(int boundMs);

protected:
    // Runs in the child between the fork and the exec.
    void setupChildProcess() override
    {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The test may have ended before the line above took effect.
        if (::getppid() != m_testPid)
            ::_exit(127);
    }

private:
    pid_t m_testPid;
};

// Sends `signum` to `process`'s child while it runs; false when there is
// none. Never to another process id: QProcess says 0 once its child has
// ended (a crash, a sanitizer's report), and a signal to 0 goes to the
// test's whole process group, ctest and its caller included.
inline bool signalChild(const QProcess& process, int signum)
{
    const qint64 pid = process.state() == QProcess::NotRunning ? 0 : process.processId();
    return pid > 0 && ::kill(pid_t(pid), signum) == 0;
}

} // namespace krtest
