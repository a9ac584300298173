#include "vmediathread.h"

#include <atomic>

namespace {
std::atomic<int> g_liveThreads{0};
}

VMediaThread::VMediaThread()
{
    // Commands queue on this object until the thread's loop runs them.
    m_commands = new QObject;
    m_commands->moveToThread(this);
    // A thread left to end alone frees itself (while the program runs).
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    ++g_liveThreads;
}

VMediaThread::~VMediaThread()
{
    // Not started, or ended: the loop's object is the owner's to free.
    delete m_commands;
    --g_liveThreads;
}

void VMediaThread::post(std::function<void()> command)
{
    QMetaObject::invokeMethod(m_commands, std::move(command), Qt::QueuedConnection);
}

bool VMediaThread::release(VMediaThread* thread, int waitMs, std::function<void()> last)
{
    thread->post([thread, last] {
        if (last)
            last();
        thread->quit();
    });
    if (!thread->wait(waitMs))
        return false;
    delete thread;
    return true;
}

int VMediaThread::liveThreads()
{
    return g_liveThreads;
}

void VMediaThread::runCommands()
{
    exec();
    // Commands still queued are dropped with their object.
    delete m_commands;
    m_commands = nullptr;
}
