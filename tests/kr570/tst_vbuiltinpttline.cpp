// The built-in PTT's own road into the link: the input worker's release
// un-keys by itself in NORMAL mode; the window keys only while the worker
// has the key down; a key-on and the un-key never cross.
#include "krtest.h"
#include "vbuiltinpttline.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QtTest>

#include <atomic>
#include <thread>

class TestVBuiltinPttLine : public QObject
{
    Q_OBJECT
private slots:
    // Steps: "press", "release" (NORMAL), "release toggle", "key" (the
    // window keys), "cut" (the link goes); what reaches the link: "on" for
    // a key-on that ran, "off" for the worker's un-key, "refused" for a
    // key-on that did not run.
    void stepsReachTheLink_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("link");
        QTest::newRow("no level yet: the window's events decide") << QStringList{"key"} << QStringList{"on"};
        QTest::newRow("held: keys; let go: un-keys at once")
            << QStringList{"press", "key", "release"} << QStringList{"on", "off"};
        QTest::newRow("a press handled after the release keys nothing")
            << QStringList{"press", "release", "key"} << QStringList{"off", "refused"};
        QTest::newRow("auto-repeats are presses") << QStringList{"press", "press", "key", "press", "key", "release"}
                                                  << QStringList{"on", "on", "off"};
        QTest::newRow("pressed again: keys again")
            << QStringList{"press", "release", "key", "press", "key"} << QStringList{"off", "refused", "on"};
        QTest::newRow("TOGGLE: the release leaves the window's state")
            << QStringList{"press", "release toggle"} << QStringList{};
        QTest::newRow("the link gone: the release posts nowhere")
            << QStringList{"press", "cut", "release"} << QStringList{};
    }
    void stepsReachTheLink()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, link);
        VBuiltinPttLine line;
        QStringList got;
        line.setLink([&] { got << QStringLiteral("off"); });
        for (const QString& step : steps) {
            if (step == QLatin1String("press"))
                line.pressed();
            else if (step == QLatin1String("release"))
                line.released(true);
            else if (step == QLatin1String("release toggle"))
                line.released(false);
            else if (step == QLatin1String("cut"))
                line.setLink(nullptr);
            else if (!line.keyWhileHeld([&] { got << QStringLiteral("on"); }))
                got << QStringLiteral("refused");
        }
        QCOMPARE(got, link);
    }

    // The window keys once for each press, sometimes before the worker
    // lets go and sometimes after: once the release and that key-on have
    // both returned, the last thing the link got is the un-key, never a
    // key-on that checked the level before the release and posted after it.
    void aKeyOnNeverFollowsTheUnkey()
    {
        VBuiltinPttLine line;
        QMutex linkMutex;
        QList<int> queue;
        line.setLink([&] {
            QMutexLocker lock(&linkMutex);
            queue << 0;
        });
        std::atomic<bool> stop{false};
        std::atomic<int> pressNo{0};
        std::atomic<int> handled{0};
        std::atomic<int> keyOns{0};
        std::thread window([&] {
            int seen = 0;
            while (!stop.load()) {
                const int n = pressNo.load();
                if (n == seen) {
                    std::this_thread::yield();
                    continue;
                }
                seen = n;
                for (int k = 0; k < n % 4; ++k)
                    std::this_thread::yield();
                if (line.keyWhileHeld([&] {
                        QMutexLocker lock(&linkMutex);
                        queue << 1;
                    }))
                    keyOns.fetch_add(1);
                handled.store(n);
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
        int keyedAfterRelease = 0;
        for (int i = 1; i <= 3000; ++i) {
            line.pressed();
            pressNo.store(i);
            for (int k = 0; k < i % 3; ++k)
                std::this_thread::yield();
            line.released(true);
            QElapsedTimer waited;
            waited.start();
            while (handled.load() != i && waited.elapsed() < 15000)
                std::this_thread::yield();
            QVERIFY2(handled.load() == i, "the window's thread never handled the press");
            QMutexLocker lock(&linkMutex);
            if (queue.last() != 0)
                ++keyedAfterRelease;
            queue.clear();
        }
        QCOMPARE(keyedAfterRelease, 0);
        QVERIFY2(keyOns.load() > 0, "the window never keyed while the key was down");
    }
};

KR_TEST_MAIN_CORE(TestVBuiltinPttLine)

#include "tst_vbuiltinpttline.moc"
