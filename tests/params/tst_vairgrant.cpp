#include "functionthread.h"
#include "vairguard.h"
#include "vpoweroffmark.h"

#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>

#include <atomic>
#include <memory>
#include <vector>

// The owner of the air holds what it grants: a grant is recorded with its
// check, so a second source asking before the first keys is refused; it
// lasts until its holder releases it; the owner's answer knows the board
// counted out and a power-off begun, and takes its grants back from their
// holders, who are told why.
class TestVAirGrant : public QObject
{
    Q_OBJECT

    using S = VAirGuard::Source;
    using R = VAirGuard::Refusal;

private slots:
    void cleanup()
    {
        VPowerOffMark::lift();
    }

    // A held grant keeps the air for what comes after it, before any key-on:
    // the answer for the second source is written out, not computed.
    void aHeldGrantAnswersTheNextAsk_data()
    {
        QTest::addColumn<unsigned>("first");
        QTest::addColumn<unsigned>("second");
        QTest::addColumn<bool>("granted");
        QTest::newRow("PTT then CAT: the operator's keys join") << unsigned(S::Ptt) << unsigned(S::Cat) << true;
        QTest::newRow("CAT then PTT") << unsigned(S::Cat) << unsigned(S::Ptt) << true;
        QTest::newRow("PTT then PTT (hand and built-in)") << unsigned(S::Ptt) << unsigned(S::Ptt) << true;
        QTest::newRow("message then CAT") << unsigned(S::Message) << unsigned(S::Cat) << false;
        QTest::newRow("CAT then message") << unsigned(S::Cat) << unsigned(S::Message) << false;
        QTest::newRow("message then message") << unsigned(S::Message) << unsigned(S::Message) << false;
        QTest::newRow("message then CW") << unsigned(S::Message) << unsigned(S::Morse) << false;
        QTest::newRow("CW then PTT") << unsigned(S::Morse) << unsigned(S::Ptt) << false;
        QTest::newRow("tune then sweep") << unsigned(S::Tune) << unsigned(S::Sweep) << false;
        QTest::newRow("sweep then tune") << unsigned(S::Sweep) << unsigned(S::Tune) << false;
        QTest::newRow("calibration then CAT") << unsigned(S::Calibration) << unsigned(S::Cat) << false;
        QTest::newRow("PTT then calibration") << unsigned(S::Ptt) << unsigned(S::Calibration) << false;
    }

    void aHeldGrantAnswersTheNextAsk()
    {
        QFETCH(unsigned, first);
        QFETCH(unsigned, second);
        QFETCH(bool, granted);
        VAirGuard guard;
        VAirGuard::Grant a = guard.acquire(S(first), "first");
        QVERIFY(a.held());
        QCOMPARE(guard.keepers(), VAirGuard::Sources(first));
        VAirGuard::Grant b = guard.acquire(S(second), "second");
        QCOMPARE(b.held(), granted);
        QCOMPARE(b.refusal(), granted ? R::None : R::Kept);
        // The refused ask left nothing behind; the first's end frees the air.
        a.release();
        if (!granted)
            QCOMPARE(guard.keepers(), VAirGuard::Sources(0));
        b.release();
        QVERIFY(guard.acquire(S(second), "afterwards").held());
        QCOMPARE(guard.granted(), VAirGuard::Sources(0));
    }

    // Keepers that hold no grant (the board's own transmission, a level that
    // stands, of the asker's own kind too) still count, and a grant's end and
    // destruction both release it.
    void ungrantedKeepersAndTheGrantsEnd()
    {
        VAirGuard guard;
        std::atomic<VAirGuard::Sources> board{S::Board};
        guard.setKeepers([&board] { return board.load(); });
        QVERIFY(guard.acquire(S::Ptt, "PTT beside the board's VOX").held());
        QCOMPARE(guard.acquire(S::Message, "message beside the board's VOX").refusal(), R::Kept);
        for (S s : {S::Message, S::Sweep, S::Calibration, S::Tune, S::Morse}) {
            board = s;
            QCOMPARE(guard.acquire(s, "beside its own kind's level").refusal(), R::Kept);
            QCOMPARE(guard.answer(s), R::Kept);
        }
        board = 0;
        {
            VAirGuard::Grant message = guard.acquire(S::Message, "message");
            QVERIFY(message.held());
            VAirGuard::Grant moved = std::move(message);
            QVERIFY(!message.held());
            QVERIFY(moved.held());
            QCOMPARE(guard.keepers(), VAirGuard::Sources(S::Message));
        }
        QCOMPARE(guard.keepers(), VAirGuard::Sources(0));
        guard.setKeepers(nullptr);
    }

    // The owner's answer includes what refuses a key-on besides a keeper, and
    // a loss or a power-off takes back what it granted, telling each holder.
    void theAnswerKnowsTheBoardAndThePowerOff_data()
    {
        QTest::addColumn<bool>("powerOff");
        QTest::newRow("board counted out") << false;
        QTest::newRow("power-off begun") << true;
    }

    void theAnswerKnowsTheBoardAndThePowerOff()
    {
        QFETCH(bool, powerOff);
        const R why = powerOff ? R::PowerOff : R::BoardLost;
        VAirGuard guard;
        std::vector<R> told;
        VAirGuard::Grant ptt = guard.acquire(S::Ptt, "PTT", [&told](R r) { told.push_back(r); });
        VAirGuard::Grant cat = guard.acquire(S::Cat, "CAT", [&told](R r) { told.push_back(r); });
        QVERIFY(ptt.held() && cat.held());
        if (powerOff) {
            VPowerOffMark::set();
            guard.powerOffBegun();
        } else {
            guard.setBoardLost(true);
        }
        QCOMPARE(told, (std::vector<R>{why, why}));
        QVERIFY(!ptt.held());
        QCOMPARE(ptt.refusal(), why);
        QCOMPARE(guard.keepers(), VAirGuard::Sources(0));
        // Every source is refused while it lasts, the operator's keys too.
        for (S s : {S::Ptt, S::Cat, S::Message, S::Morse, S::Sweep, S::Calibration, S::Tune}) {
            QCOMPARE(guard.acquire(s, "during").refusal(), why);
            QCOMPARE(guard.answer(s), why);
        }
        // Nothing asked during it is granted after it: the grants were not
        // kept waiting, and a fresh ask is granted.
        if (powerOff)
            VPowerOffMark::lift();
        else
            guard.setBoardLost(false);
        QCOMPARE(guard.granted(), VAirGuard::Sources(0));
        QVERIFY(!ptt.held());
        QVERIFY(guard.acquire(S::Ptt, "after").held());
        // A taken-back grant released later tells nothing more.
        ptt.release();
        cat.release();
        QCOMPARE(told.size(), size_t(2));
    }

    // A key-on that failed after the grant takes back that source's grant
    // only, and its holder may release from inside the telling.
    void aFailedKeyOnTakesBackItsSourceOnly()
    {
        VAirGuard guard;
        VAirGuard::Grant message;
        R told = R::None;
        message = guard.acquire(S::Message, "message", [&](R r) {
            told = r;
            message.release();
        });
        QVERIFY(message.held());
        QCOMPARE(guard.takeBack(S::Ptt | S::Cat, R::KeyOnFailed), 0);
        QVERIFY(message.held());
        QCOMPARE(guard.takeBack(S::Message, R::KeyOnFailed), 1);
        QCOMPARE(told, R::KeyOnFailed);
        QVERIFY(!message.held());
        QCOMPARE(message.refusal(), R::KeyOnFailed);
        QCOMPARE(guard.keepers(), VAirGuard::Sources(0));
    }

    // Several threads ask at once for sources that keep the air alone:
    // exactly one is granted each round. Each thread waits on one gate, so
    // the asks overlap.
    void exactlyOneOfSeveralThreadsIsGranted()
    {
        constexpr int threads = 6;
        constexpr int rounds = 200;
        const S sources[threads] = {S::Message, S::Morse, S::Sweep, S::Calibration, S::Tune, S::Message};
        VAirGuard guard;
        for (int round = 0; round < rounds; ++round) {
            QSemaphore ready;
            QSemaphore gate;
            std::vector<VAirGuard::Grant> grants(threads);
            std::vector<std::unique_ptr<QThread>> running;
            for (int i = 0; i < threads; ++i) {
                running.emplace_back(krtest::functionThread([&, i] {
                    ready.release();
                    gate.acquire();
                    grants[size_t(i)] = guard.acquire(sources[i], "racing");
                }));
                running.back()->start();
            }
            ready.acquire(threads);
            gate.release(threads);
            for (auto& t : running)
                QVERIFY(t->wait(60000));
            int held = 0;
            for (const auto& g : grants)
                held += g.held() ? 1 : 0;
            QCOMPARE(held, 1);
        }
    }

    // The owner takes a grant back on one thread while its holder releases it
    // on another: the holder is told at most once, never after its release
    // has returned, and the air ends free.
    void aTakeBackBesideTheRelease()
    {
        VAirGuard guard;
        for (int round = 0; round < 200; ++round) {
            auto released = std::make_shared<std::atomic<bool>>(false);
            auto toldAfter = std::make_shared<std::atomic<int>>(0);
            VAirGuard::Grant grant = guard.acquire(S::Tune, "tune", [released, toldAfter](R) {
                if (released->load())
                    ++*toldAfter;
            });
            QSemaphore gate;
            std::unique_ptr<QThread> owner(krtest::functionThread([&] {
                gate.acquire();
                guard.takeBack(S::Tune, R::BoardLost);
            }));
            owner->start();
            gate.release();
            grant.release();
            released->store(true);
            QVERIFY(owner->wait(60000));
            QCOMPARE(toldAfter->load(), 0);
            QCOMPARE(guard.keepers(), VAirGuard::Sources(0));
        }
    }

    // A holder that finds its grant taken back before it was told, and
    // releases, is still told, before its release returns: its un-key lives
    // in the telling. Two grants are taken back at once; the first one's
    // telling holds the owner's thread until the second's holder has seen
    // its grant gone and released it (or a while has passed, as it must
    // when the release waits for the telling).
    void aHolderReleasingBeforeItsTellingIsToldFirst()
    {
        VAirGuard guard;
        QSemaphore firstTold;
        QSemaphore secondReleased;
        std::atomic<bool> secondTold{false};
        VAirGuard::Grant first = guard.acquire(S::Ptt, "PTT", [&](R) {
            firstTold.release();
            secondReleased.tryAcquire(1, 2000);
        });
        VAirGuard::Grant second = guard.acquire(S::Cat, "CAT", [&](R) { secondTold = true; });
        QVERIFY(first.held() && second.held());
        std::unique_ptr<QThread> owner(krtest::functionThread([&] { guard.takeBack(S::Ptt | S::Cat, R::BoardLost); }));
        owner->start();
        QVERIFY(firstTold.tryAcquire(1, 60000));
        QVERIFY(!second.held());
        std::unique_ptr<QThread> holder(krtest::functionThread([&] {
            second.release();
            secondReleased.release();
        }));
        holder->start();
        QVERIFY(holder->wait(60000));
        QVERIFY(secondTold.load());
        QVERIFY(owner->wait(60000));
        first.release();
        QCOMPARE(guard.keepers(), VAirGuard::Sources(0));
    }
};

QTEST_GUILESS_MAIN(TestVAirGrant)
#include "tst_vairgrant.moc"
