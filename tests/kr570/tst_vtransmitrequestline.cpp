// A transmit request's own road into the link: the requester's end un-keys
// by itself (the built-in PTT's release in NORMAL mode, CAT's transmit off
// or its port's silence); the window keys only while the request stands; a
// key-on and the un-key never cross, and a key-on handled late keys for a
// newer request, never for one that ended.
#include "krtest.h"
#include "vpoweroffmark.h"
#include "vthreadcheck.h"
#include "vtransmitrequestline.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QScopeGuard>
#include <QtTest>

#include <atomic>
#include <thread>

class TestVTransmitRequestLine : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { VPowerOffMark::lift(); }

    // Steps: "request" (a press, CAT's transmit on), "release" (NORMAL's
    // release, CAT's transmit off), "release toggle" (an end that posts its
    // own un-key, the power key's), "toggle" (a TOGGLE press),
    // "key" (the window keys), "cut" (the link goes); what reaches the link:
    // "on" for a key-on that ran, "off" for the requester's un-key,
    // "refused" for a key-on that did not run.
    void stepsReachTheLink_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("link");
        QTest::newRow("no level yet: the window's events decide") << QStringList{"key"} << QStringList{"on"};
        QTest::newRow("held: keys; let go: un-keys at once")
            << QStringList{"request", "key", "release"} << QStringList{"on", "off"};
        QTest::newRow("a key-on handled after the end keys nothing")
            << QStringList{"request", "release", "key"} << QStringList{"off", "refused"};
        QTest::newRow("auto-repeats are requests")
            << QStringList{"request", "request", "key", "request", "key", "release"} << QStringList{"on", "on", "off"};
        QTest::newRow("requested again: keys again")
            << QStringList{"request", "release", "key", "request", "key"} << QStringList{"off", "refused", "on"};
        // CAT's 1, 0, 1 while the window is busy: both late key-ons key for
        // the request that stands, nothing un-keys it.
        QTest::newRow("ended and asked again before the window looks: the newer request keys")
            << QStringList{"request", "release", "request", "key", "key"} << QStringList{"off", "on", "on"};
        QTest::newRow("TOGGLE: the release leaves the window's state")
            << QStringList{"request", "release toggle"} << QStringList{};
        // TOGGLE's presses, told by the input worker: the toggle's state is
        // the line's, so the press that ends it un-keys at once.
        QTest::newRow("TOGGLE: a press keys, the next un-keys at once")
            << QStringList{"toggle", "key", "toggle"} << QStringList{"on", "off"};
        QTest::newRow("TOGGLE: on and off before the window looks: its late key-on keys nothing")
            << QStringList{"toggle", "toggle", "key"} << QStringList{"off", "refused"};
        QTest::newRow("TOGGLE: off, on again before the window looks: it keys for the new one")
            << QStringList{"toggle", "key", "toggle", "toggle", "key"} << QStringList{"on", "off", "on"};
        QTest::newRow("TOGGLE: after an end the next press keys again")
            << QStringList{"toggle", "key", "release toggle", "toggle", "key"} << QStringList{"on", "on"};
        QTest::newRow("the link gone: the end posts nowhere")
            << QStringList{"request", "cut", "release"} << QStringList{};
        // "power off": the power key's sequence began; "power off failed":
        // its command failed and the radio is usable again.
        QTest::newRow("power off: a press after it keys nothing")
            << QStringList{"power off", "request", "key"} << QStringList{"refused"};
        QTest::newRow("power off: a TOGGLE press after it keys nothing")
            << QStringList{"power off", "toggle", "key"} << QStringList{"refused"};
        QTest::newRow("power off: no level yet, the window's key-on keys nothing")
            << QStringList{"power off", "key"} << QStringList{"refused"};
        QTest::newRow("power off: a request standing keys nothing more, its end still un-keys")
            << QStringList{"request", "key", "power off", "key", "request", "key", "release"}
            << QStringList{"on", "refused", "refused", "off"};
        QTest::newRow("power off: a TOGGLE keyed before it is still toggled off at once")
            << QStringList{"toggle", "key", "power off", "toggle", "key"} << QStringList{"on", "off", "refused"};
        QTest::newRow("power off failed: a fresh press keys again")
            << QStringList{"power off", "request", "key", "power off failed", "request", "key"}
            << QStringList{"refused", "on"};
        QTest::newRow("power off failed: a TOGGLE press keys again")
            << QStringList{"power off", "toggle", "key", "power off failed", "toggle", "key"}
            << QStringList{"refused", "on"};
        QTest::newRow("power off failed: a request refused before stands for nothing")
            << QStringList{"power off", "request", "power off failed", "key"} << QStringList{"refused"};
        // "board lost": the parameter link gave the board up; "board back":
        // it is connected again.
        QTest::newRow("board lost: a press keys nothing, nor once the board is back")
            << QStringList{"board lost", "request", "key", "board back", "key"} << QStringList{"refused", "refused"};
        QTest::newRow("board lost: a TOGGLE click keys nothing, nor once the board is back")
            << QStringList{"board lost", "toggle", "key", "board back", "key"} << QStringList{"refused", "refused"};
        QTest::newRow("board lost: no level yet, the window's key-on keys nothing")
            << QStringList{"board lost", "key"} << QStringList{"refused"};
        QTest::newRow("board lost: a request standing keys nothing more, its end still un-keys")
            << QStringList{"request", "key", "board lost", "key", "release"} << QStringList{"on", "refused", "off"};
        QTest::newRow("board back: a fresh press keys")
            << QStringList{"board lost", "request", "board back", "request", "key"} << QStringList{"on"};
    }
    void stepsReachTheLink()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, link);
        VTransmitRequestLine line(QStringLiteral("test request"));
        QStringList got;
        line.setLink([&] { got << QStringLiteral("off"); });
        for (const QString& step : steps) {
            if (step == QLatin1String("request"))
                line.request();
            else if (step == QLatin1String("release"))
                line.release(true);
            else if (step == QLatin1String("release toggle"))
                line.release(false);
            else if (step == QLatin1String("toggle"))
                line.toggle();
            else if (step == QLatin1String("cut"))
                line.setLink(nullptr);
            else if (step == QLatin1String("power off"))
                VPowerOffMark::set();
            else if (step == QLatin1String("power off failed"))
                VPowerOffMark::fail(QStringLiteral("test"));
            else if (step == QLatin1String("board lost") || step == QLatin1String("board back"))
                line.setBoardLost(step == QLatin1String("board lost"));
            else if (!line.keyWhileHeld([&] { got << QStringLiteral("on"); }))
                got << QStringLiteral("refused");
        }
        QCOMPARE(got, link);
    }

    // The requester asks and ends (and, in the second row, asks again) while
    // the window handles the key-on of each request, sometimes before the
    // end and sometimes after. Once all of it has returned, the last thing
    // the link got matches the last request: the un-key when it ended, never
    // a key-on that looked before the end and posted after it; a key-on when
    // a newer request stands, never a late un-key.
    void theLinkEndsAsTheLastRequest_data()
    {
        QTest::addColumn<bool>("askedAgain");
        QTest::newRow("ended") << false;
        QTest::newRow("ended and asked again") << true;
    }
    void theLinkEndsAsTheLastRequest()
    {
        QFETCH(bool, askedAgain);
        VTransmitRequestLine line(QStringLiteral("test request"));
        QMutex linkMutex;
        QList<int> queue;
        line.setLink([&] {
            QMutexLocker lock(&linkMutex);
            queue << 0;
        });
        std::atomic<bool> stop{false};
        std::atomic<int> keyOnsAsked{0};
        std::atomic<int> handled{0};
        std::atomic<int> keyOns{0};
        // The window's thread: one key-on per request, as the queued signal
        // brings each.
        std::thread window([&] {
            line.bindWindowSide();
            int seen = 0;
            while (!stop.load()) {
                const int n = keyOnsAsked.load();
                if (n == seen) {
                    std::this_thread::yield();
                    continue;
                }
                while (seen < n) {
                    ++seen;
                    for (int k = 0; k < seen % 4; ++k)
                        std::this_thread::yield();
                    if (line.keyWhileHeld([&] {
                            QMutexLocker lock(&linkMutex);
                            queue << 1;
                        }))
                        keyOns.fetch_add(1);
                }
                handled.store(seen);
            }
        });
        struct Join
        {
            std::atomic<bool>& stop;
            std::thread& thread;
            ~Join()
            {
                stop.store(true);
                thread.join();
            }
        } join{stop, window};
        int wrong = 0;
        int asked = 0;
        for (int i = 1; i <= 3000; ++i) {
            line.request();
            keyOnsAsked.store(++asked);
            for (int k = 0; k < i % 3; ++k)
                std::this_thread::yield();
            line.release(true);
            if (askedAgain) {
                line.request();
                keyOnsAsked.store(++asked);
            }
            QElapsedTimer waited;
            waited.start();
            while (handled.load() != asked && waited.elapsed() < 15000)
                std::this_thread::yield();
            QVERIFY2(handled.load() == asked, "the window's thread never handled the key-ons");
            QMutexLocker lock(&linkMutex);
            if (queue.isEmpty() || queue.last() != (askedAgain ? 1 : 0))
                ++wrong;
            queue.clear();
            if (askedAgain) {
                lock.unlock();
                line.release(true);
                lock.relock();
                queue.clear();
            }
        }
        QCOMPARE(wrong, 0);
        QVERIFY2(keyOns.load() > 0, "the window never keyed while a request stood");
    }

    // The line's window side belongs to the thread that made it (or took
    // it up), whoever keys first: a key-on from another (the CAT server's,
    // say) is reported at once in the checking builds, naming that thread
    // and the window's, even when it comes before the window's first; the
    // window's own key-ons are never reported; the requester's side is free
    // to any thread.
    void keyingFromAnotherThreadIsReported_data()
    {
        QTest::addColumn<bool>("slipFirst");
        QTest::newRow("the window keys first") << false;
        QTest::newRow("the slip keys first") << true;
    }
    void keyingFromAnotherThreadIsReported()
    {
        QFETCH(bool, slipFirst);
        if (!VThreadCheck::enabled())
            QSKIP("the thread checks are compiled into the sanitizer and thread-checker builds only");
        QStringList slips;
        const VThreadCheck::SlipHandler before =
            VThreadCheck::setSlipHandler([&slips](const QString& m) { slips << m; });
        auto restore = qScopeGuard([&] { VThreadCheck::setSlipHandler(before); });
        const QString window = QString::number(quintptr(QThread::currentThread()), 16);
        VTransmitRequestLine line(QStringLiteral("test request"));
        line.request();
        QString slipThread;
        auto slip = [&] {
            std::thread t([&] {
                slipThread = QString::number(quintptr(QThread::currentThread()), 16);
                line.keyWhileHeld([] {});
            });
            t.join();
        };
        if (slipFirst)
            slip();
        QVERIFY(line.keyWhileHeld([] {}));
        std::thread requester([&] {
            line.release(false);
            line.request();
        });
        requester.join();
        QVERIFY(line.keyWhileHeld([] {}));
        if (!slipFirst)
            slip();
        QCOMPARE(slips.size(), 1);
        QVERIFY2(slips.first().contains("VTransmitRequestLine::keyWhileHeld"), qPrintable(slips.first()));
        QVERIFY2(slips.first().contains(QStringLiteral("called from thread %1;").arg(slipThread)),
                 qPrintable(slips.first()));
        QVERIFY2(slips.first().endsWith(QStringLiteral("belongs to thread %1").arg(window)), qPrintable(slips.first()));
    }

    // A window run in another thread takes the line's side up: its key-ons
    // pass and the thread that made the line is now the slip.
    void aWindowInAnotherThreadTakesTheSideUp()
    {
        if (!VThreadCheck::enabled())
            QSKIP("the thread checks are compiled into the sanitizer and thread-checker builds only");
        QStringList slips;
        const VThreadCheck::SlipHandler before =
            VThreadCheck::setSlipHandler([&slips](const QString& m) { slips << m; });
        auto restore = qScopeGuard([&] { VThreadCheck::setSlipHandler(before); });
        VTransmitRequestLine line(QStringLiteral("test request"));
        line.request();
        bool keyed = false;
        std::thread window([&] {
            line.bindWindowSide();
            keyed = line.keyWhileHeld([] {});
        });
        window.join();
        QVERIFY(keyed);
        QVERIFY2(slips.isEmpty(), qPrintable(slips.join('\n')));
        line.keyWhileHeld([] {});
        QCOMPARE(slips.size(), 1);
    }
};

KR_TEST_MAIN_CORE(TestVTransmitRequestLine)

#include "tst_vtransmitrequestline.moc"
