#include "krtest.h"
#include "messagecapture.h"
#include "standingate.h"
#include "vcommandqueue.h"
#include "vcommandsequence.h"

#include <QPointer>
#include <QSignalSpy>
#include <QVector>

#include <atomic>
#include <memory>
#include <thread>

// One queue per resource: entries in the order asked, appended while one
// runs and from other threads, a guard read when the entry's turn comes,
// cancel of what has not started, a batch (a sequence) on a named queue,
// and the bounded wait at the end.
namespace {

// The commands logged since `from`, as "word word...".
QStringList linesSince(int from)
{
    QStringList out;
    const QStringList log = krtest::commandLog();
    for (int i = from; i < log.size(); ++i)
        out << log[i].section(QLatin1Char('\t'), 3).replace(QLatin1Char('\t'), QLatin1Char(' '));
    return out;
}

bool waitIdle(VCommandQueue& queue)
{
    return krtest::waitFor([&] { return queue.isIdle(); }, 60000);
}

} // namespace

class TestVCommandQueue : public QObject
{
    Q_OBJECT
private slots:
    // An entry appended while another runs, from this thread or another,
    // waits for it; steps keep their place between commands.
    void keepsTheOrderAskedWhileOneRuns()
    {
        krtest::StandInGate gate("/bin/hwclock");
        QVERIFY(gate.isLaid());
        const int before = krtest::commandLog().size();
        VCommandQueue queue("test");
        QStringList seenByStep;
        queue.appendLine("hwclock -w");
        queue.appendStep([&] { seenByStep = linesSince(before); });
        queue.appendArgs("echo", {"two"});
        QVERIFY2(krtest::waitFor([&] { return gate.hasStarted(); }, 30000), "the held command to start");
        std::thread other([&] { queue.appendLine("echo three"); });
        other.join();
        queue.appendLine("echo four");
        QTest::qWait(200);
        QCOMPARE(linesSince(before), QStringList({"hwclock -w"}));
        QVERIFY(seenByStep.isEmpty());
        QVERIFY(!queue.isIdle());
        gate.open();
        QVERIFY2(waitIdle(queue), "the queue to empty");
        QCOMPARE(linesSince(before), QStringList({"hwclock -w", "echo two", "echo three", "echo four"}));
        QCOMPARE(seenByStep, QStringList({"hwclock -w"}));
    }

    // Two threads append and look at the queue at once while the queue's
    // thread runs what they append: nothing orders the callers but the
    // queue's own lock (no join between them and the run). Each thread's
    // steps run, once each, in the order it appended them.
    void twoThreadsAppendAndLookAtOnce()
    {
        VCommandQueue queue("test");
        constexpr int kEach = 40;
        QVector<int> ran[2]; // the queue's thread only
        std::atomic<bool> go{false};
        auto caller = [&](int who) {
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < kEach; ++i) {
                queue.appendStep([&ran, who, i] { ran[who].push_back(i); });
                (void)queue.isIdle();
                (void)queue.count();
            }
        };
        std::thread first(caller, 0);
        std::thread second(caller, 1);
        go = true;
        const bool allRan =
            krtest::waitFor([&] { return ran[0].size() == kEach && ran[1].size() == kEach; }, 60000);
        first.join();
        second.join();
        QVERIFY2(allRan, qPrintable(QStringLiteral("%1 and %2 ran").arg(ran[0].size()).arg(ran[1].size())));
        QVERIFY2(waitIdle(queue), "the queue to empty");
        for (const QVector<int>& steps : ran) {
            for (int i = 0; i < kEach; ++i)
                QCOMPARE(steps.at(i), i);
        }
    }

    // The guard's answer when the entry's turn comes counts, not the one
    // when it was queued.
    void guardIsReadWhenTheEntryRuns_data()
    {
        QTest::addColumn<bool>("whenQueued");
        QTest::addColumn<bool>("whenRun");
        QTest::newRow("wanted, then no longer") << true << false;
        QTest::newRow("unwanted, then wanted") << false << true;
    }
    void guardIsReadWhenTheEntryRuns()
    {
        QFETCH(bool, whenQueued);
        QFETCH(bool, whenRun);
        krtest::StandInGate gate("/bin/hwclock");
        QVERIFY(gate.isLaid());
        const int before = krtest::commandLog().size();
        VCommandQueue queue("test");
        std::atomic<bool> wanted{whenQueued};
        QList<VCommandQueue::Outcome> outcomes;
        queue.appendLine("hwclock -w");
        VCommandQueue::Entry guarded = VCommandQueue::line("echo guarded", [&] { return wanted.load(); });
        guarded.done = [&](VCommandQueue::Outcome o, const vcommand_result_t&) { outcomes << o; };
        queue.append(guarded);
        bool stepRan = false;
        queue.appendStep([&] { stepRan = true; }, [&] { return wanted.load(); });
        QVERIFY2(krtest::waitFor([&] { return gate.hasStarted(); }, 30000), "the held command to start");
        wanted = whenRun;
        gate.open();
        QVERIFY2(waitIdle(queue), "the queue to empty");
        QVERIFY2(krtest::waitFor([&] { return outcomes.size() == 1; }, 30000), "the guarded entry's report");
        QStringList expected({"hwclock -w"});
        if (whenRun)
            expected << "echo guarded";
        QCOMPARE(linesSince(before), expected);
        QCOMPARE(outcomes.first(), whenRun ? VCommandQueue::Outcome::Ran : VCommandQueue::Outcome::Skipped);
        QCOMPARE(stepRan, whenRun);
    }

    // Arguments made at the turn come from the state the entries before
    // left, not from the state when queued; a guard that says no makes none.
    void argumentsAreMadeWhenTheEntryRuns()
    {
        krtest::StandInGate gate("/bin/hwclock");
        QVERIFY(gate.isLaid());
        const int before = krtest::commandLog().size();
        VCommandQueue queue("test");
        QString state = QStringLiteral("queued");
        int made = 0;
        const VCommandQueue::Arguments now = [&] {
            ++made;
            return QStringList{state};
        };
        queue.appendLine("hwclock -w");
        queue.appendStep([&] { state = QStringLiteral("run"); });
        queue.append(VCommandQueue::argsAtTurn("echo", now));
        queue.append(VCommandQueue::argsAtTurn("echo", now, [] { return false; }));
        QVERIFY2(krtest::waitFor([&] { return gate.hasStarted(); }, 30000), "the held command to start");
        QCOMPARE(made, 0);
        gate.open();
        QVERIFY2(waitIdle(queue), "the queue to empty");
        QCOMPARE(linesSince(before), QStringList({"hwclock -w", "echo run"}));
        QCOMPARE(made, 1);
    }

    // Another thread appends an entry whose arguments are made at its turn
    // while the step before it writes the state they are made from: they are
    // made in the queue's thread, after that step, never in the caller's
    // (nothing there orders the step's write before the caller's read).
    void argumentsAtTurnAppendedWhileTheQueueRuns()
    {
        const int before = krtest::commandLog().size();
        VCommandQueue queue("test");
        QString state = QStringLiteral("queued"); // written by the step, in the queue's thread
        // Relaxed: the flags order nothing the checker could see.
        std::atomic<bool> stepWrote{false};
        std::atomic<bool> appended{false};
        std::thread caller([&] {
            while (!stepWrote.load(std::memory_order_relaxed))
                std::this_thread::yield();
            queue.append(VCommandQueue::argsAtTurn("echo", [&] { return QStringList{state}; }));
            appended.store(true, std::memory_order_relaxed);
        });
        // Runs at once, in this thread (the queue's), and holds the queue
        // until the other thread has appended.
        queue.appendStep([&] {
            state = QStringLiteral("run");
            stepWrote.store(true, std::memory_order_relaxed);
            while (!appended.load(std::memory_order_relaxed))
                std::this_thread::yield();
        });
        caller.join();
        QVERIFY2(waitIdle(queue), "the queue to empty");
        QCOMPARE(linesSince(before), QStringList({"echo run"}));
    }

    // cancel() drops what has not started (all, or one owner's), each
    // reporting so; the running command ends by itself.
    void cancelDropsWhatHasNotStarted_data()
    {
        QTest::addColumn<bool>("byOwner");
        QTest::newRow("all") << false;
        QTest::newRow("one owner's") << true;
    }
    void cancelDropsWhatHasNotStarted()
    {
        QFETCH(bool, byOwner);
        krtest::StandInGate gate("/bin/hwclock");
        QVERIFY(gate.isLaid());
        const int before = krtest::commandLog().size();
        VCommandQueue queue("test");
        QObject owner;
        QList<VCommandQueue::Outcome> outcomes;
        const auto record = [&](VCommandQueue::Outcome o, const vcommand_result_t&) { outcomes << o; };
        VCommandQueue::Entry running = VCommandQueue::line("hwclock -w");
        running.owner = &owner;
        running.owned = true;
        running.done = record;
        queue.append(running);
        VCommandQueue::Entry mine = VCommandQueue::line("echo mine");
        mine.owner = &owner;
        mine.owned = true;
        mine.done = record;
        queue.append({mine, VCommandQueue::line("echo other")});
        QVERIFY2(krtest::waitFor([&] { return gate.hasStarted(); }, 30000), "the held command to start");
        if (byOwner)
            queue.cancel(&owner);
        else
            queue.cancel();
        QVERIFY2(krtest::waitFor([&] { return outcomes.size() == 1; }, 30000), "the dropped entry's report");
        QCOMPARE(outcomes.first(), VCommandQueue::Outcome::Cancelled);
        QVERIFY(!queue.isIdle());
        gate.open();
        QVERIFY2(waitIdle(queue), "the queue to empty");
        QVERIFY2(krtest::waitFor([&] { return outcomes.size() == 2; }, 30000), "the running entry's report");
        QCOMPARE(outcomes.last(), VCommandQueue::Outcome::Ran);
        QStringList expected({"hwclock -w"});
        if (byOwner)
            expected << "echo other";
        QCOMPARE(linesSince(before), expected);
    }

    // A sequence given a named queue takes its place behind what is queued
    // there, and reports its own end.
    void sequenceIsABatchOfANamedQueue()
    {
        VCommandQueue* module = VCommandQueue::module();
        QVERIFY(module);
        QCOMPARE(VCommandQueue::module(), module);
        QVERIFY(VCommandQueue::clock() != module);
        QVERIFY(VCommandQueue::startup() != module && VCommandQueue::startup() != VCommandQueue::clock());
        VCommandQueue* fromThread = nullptr;
        std::thread other([&] { fromThread = VCommandQueue::module(); });
        other.join();
        QCOMPARE(fromThread, module);

        krtest::StandInGate gate("/bin/hwclock");
        QVERIFY(gate.isLaid());
        const int before = krtest::commandLog().size();
        module->appendLine("hwclock -w");
        VCommandSequence sequence(module, {"echo one"});
        bool wanted = true;
        sequence.appendLine("echo skipped", [&] { return wanted; });
        sequence.appendArgs("echo", {"two"});
        QSignalSpy finished(&sequence, &VCommandSequence::finished);
        sequence.start();
        QVERIFY2(krtest::waitFor([&] { return gate.hasStarted(); }, 30000), "the held command to start");
        wanted = false;
        QTest::qWait(200);
        QCOMPARE(finished.count(), 0);
        QCOMPARE(linesSince(before), QStringList({"hwclock -w"}));
        gate.open();
        QVERIFY2(krtest::waitFor([&] { return sequence.isFinished(); }, 60000), "the batch to end");
        QCOMPARE(finished.count(), 1);
        QCOMPARE(linesSince(before), QStringList({"hwclock -w", "echo one", "echo two"}));
        QCOMPARE(sequence.results().size(), 2);
        QCOMPARE(sequence.results()[1].output, QByteArray("two\n"));
    }

    // The wait at the end is bounded and says so when it runs out; it
    // returns as soon as the queue has emptied, from this thread or another.
    void boundedWaitReportsRunningOut()
    {
        krtest::StandInGate gate("/bin/hwclock");
        QVERIFY(gate.isLaid());
        VCommandQueue queue("test");
        queue.appendLine("hwclock -w");
        queue.appendLine("echo after");
        QVERIFY2(krtest::waitFor([&] { return gate.hasStarted(); }, 30000), "the held command to start");
        krtest::MessageCapture::install();
        krtest::MessageCapture::clear();
        const bool ended = queue.waitForIdle(300);
        krtest::MessageCapture::uninstall();
        QVERIFY(!ended);
        QVERIFY2(krtest::MessageCapture::messages().contains(
                     "[WARN] test queue not finished after 300 ms, 2 entries left"),
                 qPrintable(krtest::MessageCapture::messages().join('\n')));
        QVERIFY(!queue.isIdle());
        std::atomic<int> otherThread{-1};
        std::thread waiter([&] { otherThread = queue.waitForIdle(60000) ? 1 : 0; });
        gate.open();
        QVERIFY(queue.waitForIdle(60000));
        QVERIFY(queue.isIdle());
        QVERIFY2(krtest::waitFor([&] { return otherThread.load() >= 0; }, 60000), "the other thread's wait");
        waiter.join();
        QCOMPARE(otherThread.load(), 1);
    }

    // A quit waits only for the switch-offs: the rest is dropped, and the
    // one running, held for longer than the wait's bound, is ended so that
    // the switch-off runs behind it.
    void quitFinishesOnlyWhatMustFinish()
    {
        krtest::StandInGate gate("/bin/hwclock");
        QVERIFY(gate.isLaid());
        const int before = krtest::commandLog().size();
        VCommandQueue queue("test");
        queue.append(VCommandQueue::line("hwclock -w", {}, krtest::scaledMs(600000)));
        queue.appendLine("echo dropped");
        queue.append(VCommandQueue::switchOffLine("echo kept"));
        queue.appendLine("echo dropped too");
        QVERIFY2(krtest::waitFor([&] { return gate.hasStarted(); }, 30000), "the held command to start");
        QVERIFY(queue.finishForQuit(krtest::scaledMs(60000)));
        QVERIFY(queue.isIdle());
        QCOMPARE(linesSince(before), QStringList({"hwclock -w", "echo kept"}));
    }

    // From another thread (the power key's) the wait is bounded too: a
    // command that never ends does not hold the caller past its bound.
    void otherThreadsWaitRunsOut()
    {
        krtest::StandInGate gate("/bin/hwclock");
        QVERIFY(gate.isLaid());
        VCommandQueue queue("test");
        queue.appendLine("hwclock -w");
        QVERIFY2(krtest::waitFor([&] { return gate.hasStarted(); }, 30000), "the held command to start");
        std::atomic<int> otherThread{-1};
        std::thread waiter([&] { otherThread = queue.waitForIdle(300) ? 1 : 0; });
        // Until the wait returns or the held command ends (the runner's own
        // time-out ends it after a while).
        krtest::waitFor([&] { return otherThread.load() >= 0 || gate.hasEnded(); }, 60000);
        const bool returnedWhileHeld = otherThread.load() >= 0 && !gate.hasEnded();
        // Let go before anything can fail, so an unbounded wait ends too
        // (the queue ends its entry in this thread's event loop).
        gate.open();
        QVERIFY(krtest::waitFor([&] { return otherThread.load() >= 0; }, 60000));
        waiter.join();
        QVERIFY2(returnedWhileHeld, "the other thread's wait returned only once the held command had ended");
        QCOMPARE(otherThread.load(), 0);
        QVERIFY(queue.waitForIdle(60000));
    }
};

KR_TEST_MAIN_CORE(TestVCommandQueue)
#include "tst_vcommandqueue.moc"
