// Two threads touch one counter (or a buffer, a descriptor, two locks) in the
// way named by the argument, so that a test can read what the thread checker
// says about it (tst_qtlocks).
#include "functionthread.h"

#include <QCoreApplication>
#include <QMetaType>
#include <QMutex>
#include <QReadWriteLock>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QWaitCondition>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>

// A value of the program's own type, copied by Qt for a queued signal.
struct Reading
{
    int values[4] = {};
};
Q_DECLARE_METATYPE(Reading)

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
    void other();
    void reading(const Reading& value);
    void lines(const QStringList& value);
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

// Another thread's call or connection on the same object orders nothing for
// a queued call it has nothing to do with: the main thread writes after
// posting the call that reads, then posts or connects something unrelated
// before that call runs.
enum class Unrelated { QueuedCall, Connection };

void unrelatedHandOver(Unrelated way)
{
    QThread worker;
    Emitter receiver;
    receiver.moveToThread(&worker);
    worker.start();
    std::atomic<bool> go{false}; // relaxed: no order the checker could use
    std::atomic<bool> done{false};
    QMetaObject::invokeMethod(
        &receiver,
        [&] {
            while (!go.load(std::memory_order_relaxed))
                QThread::msleep(1);
        },
        Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        &receiver,
        [&] {
            emit receiver.other();
            (void)*static_cast<volatile int*>(&g_counter);
            done.store(true, std::memory_order_relaxed);
        },
        Qt::QueuedConnection);
    ++g_counter;
    if (way == Unrelated::QueuedCall)
        QMetaObject::invokeMethod(&receiver, [] {}, Qt::QueuedConnection);
    else
        QObject::connect(&receiver, &Emitter::ping, [] {});
    go.store(true, std::memory_order_relaxed);
    while (!done.load(std::memory_order_relaxed))
        QThread::msleep(1);
    worker.quit();
    worker.wait();
}

// A queued signal's value: made by a worker and read by the slot in the main
// thread (silent), or written by a third thread while the worker emits it
// (reported: the copy Qt makes reads it).
enum class Emitted { Value, QtList, ValueWrittenMeanwhile };

void emittedQueued(Emitted way)
{
    Emitter emitter;
    QObject context;
    Reading shared;
    QObject::connect(&emitter, &Emitter::reading, &context, [](const Reading& value) {
        g_counter += value.values[0];
        QCoreApplication::quit();
    });
    QObject::connect(&emitter, &Emitter::lines, &context, [](const QStringList& value) {
        g_counter += value.size() + value.first().size();
        QCoreApplication::quit();
    });
    std::atomic<bool> emitted{false}; // relaxed: no order the checker could use
    std::thread writer;
    if (way == Emitted::ValueWrittenMeanwhile) {
        writer = std::thread([&] {
            volatile int* value = &shared.values[0];
            while (!emitted.load(std::memory_order_relaxed))
                *value = *value + 1;
        });
        QThread::msleep(20);
    }
    QThread* worker = krtest::functionThread([&] {
        if (way == Emitted::QtList) {
            QStringList list;
            list << QStringLiteral("CQ") << QString::number(g_counter);
            emit emitter.lines(list);
        } else if (way == Emitted::Value) {
            Reading value;
            value.values[0] = 3;
            emit emitter.reading(value);
        } else {
            emit emitter.reading(shared);
        }
        emitted.store(true, std::memory_order_relaxed);
    });
    worker->start();
    QCoreApplication::exec();
    worker->wait();
    delete worker;
    if (writer.joinable())
        writer.join();
}

// A worker reporting in a loop: it emits, writes a member, emits again; the
// slot of the first emission, in the main thread, reads the member. Only
// what came before its own emission is ordered before it (reported); the
// second emission's slot reads it ordered (silent, "emitted-twice-read-last").
class Reporter : public QObject
{
    Q_OBJECT
public:
    int member = 0;
signals:
    void progress(int step);
};

void emittedTwice(bool firstReads)
{
    Reporter reporter;
    QObject context;
    QObject::connect(&reporter, &Reporter::progress, &context, [&, firstReads](int step) {
        if ((step == 1) == firstReads)
            g_counter += reporter.member;
        if (step == 2)
            QCoreApplication::quit();
    });
    std::atomic<bool> done{false}; // relaxed: no order the checker could use
    QThread* worker = krtest::functionThread([&] {
        emit reporter.progress(1);
        reporter.member = 5;
        emit reporter.progress(2);
        done.store(true, std::memory_order_relaxed);
    });
    worker->start();
    // Both emissions are made before either slot runs.
    while (!done.load(std::memory_order_relaxed))
        QThread::msleep(1);
    QCoreApplication::exec();
    worker->wait();
    delete worker;
}

// Qt's own copy of a buffer of the program's that another thread writes
// meanwhile: Qt's memcpy is called from libQt5Core, so with the project's
// suppressions (called_from_lib) it is not checked; without them it is.
void qtCopiesWrittenBuffer()
{
    static char buffer[64];
    std::atomic<bool> stop{false}; // relaxed: no order the checker could use
    std::atomic<bool> wrote{false};
    std::thread writer([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            for (char& c : buffer)
                *static_cast<volatile char*>(&c) = char(c + 1);
            wrote.store(true, std::memory_order_relaxed);
        }
    });
    while (!wrote.load(std::memory_order_relaxed))
        std::this_thread::yield();
    for (int i = 0; i < kRounds; ++i)
        g_counter += QByteArray(buffer, int(sizeof buffer)).size();
    stop.store(true, std::memory_order_relaxed);
    writer.join();
}

// The program's own calls of the C and C++ libraries, each racing the other
// thread with nothing between them.
std::atomic<bool> g_done{false}; // relaxed: no order the checker could use

void waitForOther()
{
    while (!g_done.load(std::memory_order_relaxed))
        std::this_thread::yield();
}

void ownDeleteRacingRead()
{
    auto* value = new int(1);
    std::thread reader([&] {
        g_counter = *value;
        g_done.store(true, std::memory_order_relaxed);
    });
    waitForOther();
    delete value;
    reader.join();
}

void readIntoSharedBuffer()
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    char buffer[8] = {};
    if (write(fds[1], "kr570ui", 8) != 8)
        return;
    std::thread reader([&] {
        (void)*static_cast<volatile char*>(&buffer[0]);
        g_done.store(true, std::memory_order_relaxed);
    });
    waitForOther();
    if (read(fds[0], buffer, sizeof buffer) != 8)
        std::fprintf(stderr, "short read\n");
    reader.join();
    close(fds[0]);
    close(fds[1]);
}

void closeRacingWrite()
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    std::thread writer([&] {
        if (write(fds[1], "x", 1) != 1)
            std::fprintf(stderr, "short write\n");
        g_done.store(true, std::memory_order_relaxed);
    });
    waitForOther();
    close(fds[1]);
    writer.join();
    close(fds[0]);
}

void stdMutexInversion()
{
    std::mutex first;
    std::mutex second;
    std::thread one([&] {
        std::lock_guard<std::mutex> a(first);
        std::lock_guard<std::mutex> b(second);
        ++g_counter;
    });
    one.join();
    std::thread other([&] {
        std::lock_guard<std::mutex> b(second);
        std::lock_guard<std::mutex> a(first);
        ++g_counter;
    });
    other.join();
}

void asyncUnguarded()
{
    auto done = std::async(std::launch::async, [] { ++g_counter; });
    ++g_counter;
    done.get();
}

void asyncWaited()
{
    auto done = std::async(std::launch::async, [] { ++g_counter; });
    done.get();
    ++g_counter;
}

void packagedTaskUnguarded()
{
    std::packaged_task<void()> task([] { ++g_counter; });
    std::future<void> done = task.get_future();
    std::thread runner(std::move(task));
    ++g_counter;
    done.get();
    runner.join();
}

void qthreadCreateUnguarded()
{
    QThread* worker = QThread::create([] { ++g_counter; });
    worker->start();
    ++g_counter;
    worker->wait();
    delete worker;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qRegisterMetaType<Reading>();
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
        {"unrelated-queued-call", [] { unrelatedHandOver(Unrelated::QueuedCall); }},
        {"unrelated-connection", [] { unrelatedHandOver(Unrelated::Connection); }},
        {"emitted-value", [] { emittedQueued(Emitted::Value); }},
        {"emitted-qt-list", [] { emittedQueued(Emitted::QtList); }},
        {"emitted-value-written-meanwhile", [] { emittedQueued(Emitted::ValueWrittenMeanwhile); }},
        {"emitted-twice-read-first", [] { emittedTwice(true); }},
        {"emitted-twice-read-last", [] { emittedTwice(false); }},
        {"qt-copies-written-buffer", qtCopiesWrittenBuffer},
        {"own-delete", ownDeleteRacingRead},
        {"own-read", readIntoSharedBuffer},
        {"own-close", closeRacingWrite},
        {"std-mutex-inversion", stdMutexInversion},
        {"async-unguarded", asyncUnguarded},
        {"async-waited", asyncWaited},
        {"packaged-task-unguarded", packagedTaskUnguarded},
        {"qthread-create-unguarded", qthreadCreateUnguarded},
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
