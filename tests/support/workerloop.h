#pragma once

#include "krtest.h"

#include <QThread>

#include <atomic>

// Runs a worker's blocking start() in a thread of its own, as an owner
// would, and tells when it has entered and left it.
template <typename Worker>
class WorkerLoop
{
public:
    explicit WorkerLoop(Worker* worker) : m_worker(worker)
    {
        m_worker->moveToThread(&m_thread);
        m_thread.start();
    }
    ~WorkerLoop()
    {
        m_thread.quit();
        m_thread.wait();
        delete m_worker;
    }

    void start()
    {
        QMetaObject::invokeMethod(
            m_worker,
            [this] {
                m_entered = true;
                m_worker->start();
                m_left = true;
            },
            Qt::QueuedConnection);
    }

    bool entered() const { return m_entered; }
    bool left() const { return m_left; }
    QThread* thread() { return &m_thread; }
    // stop() is called directly from the test's thread, as the worker's own
    // thread is busy in start().
    Worker* worker() { return m_worker; }

private:
    Worker* m_worker;
    QThread m_thread;
    std::atomic<bool> m_entered{false};
    std::atomic<bool> m_left{false};
};
