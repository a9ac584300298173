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

} // namespace krtest
