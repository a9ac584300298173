// Two threads touch one counter in the way named by the argument, so that a
// test can read what the thread checker says about it (tst_qtlocks).
#include "functionthread.h"

#include <QCoreApplication>
#include <QMutex>
#include <QReadWriteLock>
#include <QThread>
#include <QTimer>
#include <QWaitCondition>

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>

namespace {

constexpr int kRounds = 200;
int g_counter = 0;

void twoThreads(const std::function<void()>& step)
{
    auto body = [&] {
        for (int i = 0; i < kRounds; ++i)
            step();
    };
    std::thread a(body);
    std::thread b(body);
    a.join();
    b.join();
}

void unguarded()
{
    twoThreads([] { ++g_counter; });
}

void mutex()
{
    QMutex lock;
    twoThreads([&] {
        QMutexLocker locker(&lock);
        ++g_counter;
    });
}

void recursiveMutex()
{
    QRecursiveMutex lock;
    twoThreads([&] {
        QMutexLocker outer(&lock);
        QMutexLocker inner(&lock);
        ++g_counter;
    });
}

void tryLock()
{
    QMutex lock;
    twoThreads([&] {
        while (!lock.tryLock(1)) {
        }
        ++g_counter;
        lock.unlock();
    });
}

void readWriteLock()
{
    QReadWriteLock lock;
    twoThreads([&] {
        {
            QWriteLocker writer(&lock);
            ++g_counter;
        }
        QReadLocker reader(&lock);
        (void)*static_cast<volatile int*>(&g_counter);
    });
}

// The consumer's read after the wait is ordered only by the wait's re-taking
// of the mutex the producer released.
void waitCondition()
{
    QMutex lock;
    QWaitCondition ready;
    bool written = false;
    std::thread consumer([&] {
        lock.lock();
        while (!written)
            ready.wait(&lock);
        lock.unlock();
        ++g_counter;
    });
    std::thread producer([&] {
        QThread::msleep(50); // the consumer waits first
        ++g_counter;
        QMutexLocker locker(&lock);
        written = true;
        ready.wakeAll();
    });
    producer.join();
    consumer.join();
}

// What a QThread did, read after its wait(): the thread has ended before
// the wait begins, so the wait itself never blocks.
void threadWait()
{
    std::atomic<bool> written{false}; // relaxed: no order the checker could use
    QThread* worker = krtest::functionThread([&] {
        ++g_counter;
        written.store(true, std::memory_order_relaxed);
    });
    worker->start();
    while (!written.load(std::memory_order_relaxed))
        QThread::msleep(1);
    QThread::msleep(200);
    worker->wait();
    ++g_counter;
    delete worker;
}

// A QThread's run() against a timer's slot on the main thread: the stacks of
// both have Qt's frames below the counter's.
void threadAgainstSlot(QMutex* lock)
{
    std::atomic<bool> slotRan{false};
    QThread* worker = krtest::functionThread([&] {
        {
            QMutexLocker locker(lock);
            ++g_counter;
        }
        while (!slotRan.load(std::memory_order_relaxed))
            QThread::msleep(1);
    });
    QTimer::singleShot(0, [&] {
        {
            QMutexLocker locker(lock);
            ++g_counter;
        }
        slotRan.store(true, std::memory_order_relaxed);
        QCoreApplication::quit();
    });
    worker->start();
    QCoreApplication::exec();
    worker->wait();
    delete worker;
}

// A queued call and a posted event into a QThread's loop: what the poster
// wrote before posting is ordered before the receiver's handling, a write
// after posting is not.
class CountEvent : public QEvent
{
public:
    CountEvent() : QEvent(QEvent::User) {}
    int step = 0;
};

class CountingReceiver : public QObject
{
public:
    std::atomic<bool> handled{false};

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        g_counter += static_cast<CountEvent*>(e)->step;
        handled = true;
        return true;
    }
};

enum class Handover { QueuedCall, QueuedCallWrittenAfter, PostedEvent };

void handedToAThread(Handover way)
{
    QThread worker;
    CountingReceiver receiver;
    receiver.moveToThread(&worker);
    worker.start();
    ++g_counter;
    if (way == Handover::PostedEvent) {
        auto* event = new CountEvent;
        event->step = 2;
        QCoreApplication::postEvent(&receiver, event);
    } else {
        QMetaObject::invokeMethod(
            &receiver,
            [&] {
                ++g_counter;
                receiver.handled = true;
            },
            Qt::QueuedConnection);
    }
    if (way == Handover::QueuedCallWrittenAfter)
        ++g_counter;
    while (!receiver.handled)
        QThread::msleep(1);
    worker.quit();
    worker.wait();
}

// A connection made while the sending thread already runs: what the
// connecting thread wrote before connect() is ordered before the slot, run
// by the sending thread.
class Emitter : public QObject
{
    Q_OBJECT
signals:
    void ping();
};

void connectionWhileRunning()
{
    Emitter emitter;
    std::atomic<bool> connected{false}; // relaxed: no order the checker could use
    QThread* worker = krtest::functionThread([&] {
        while (!connected.load(std::memory_order_relaxed))
            QThread::msleep(1);
        emit emitter.ping();
    });
    worker->start();
    QThread::msleep(50); // the worker waits first
    ++g_counter;
    QObject::connect(&emitter, &Emitter::ping, [] { ++g_counter; });
    connected.store(true, std::memory_order_relaxed);
    worker->wait();
    delete worker;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QMutex threadLock;
    const std::map<std::string, std::function<void()>> cases{
        {"unguarded", unguarded},
        {"mutex", mutex},
        {"recursive", recursiveMutex},
        {"trylock", tryLock},
        {"readwrite", readWriteLock},
        {"waitcondition", waitCondition},
        {"thread-wait", threadWait},
        {"thread-slot-unguarded", [] { threadAgainstSlot(nullptr); }},
        {"thread-slot-mutex", [&] { threadAgainstSlot(&threadLock); }},
        {"queued-call", [] { handedToAThread(Handover::QueuedCall); }},
        {"queued-call-written-after", [] { handedToAThread(Handover::QueuedCallWrittenAfter); }},
        {"connection-while-running", connectionWhileRunning},
        {"posted-event", [] { handedToAThread(Handover::PostedEvent); }},
    };
    const auto found = argc == 2 ? cases.find(argv[1]) : cases.end();
    if (found == cases.end()) {
        std::fprintf(stderr, "usage: %s <case>\n", argv[0]);
        return 2;
    }
    found->second();
    std::printf("ran %s\n", argv[1]);
    return 0;
}

#include "qtlocksprobe.moc"
