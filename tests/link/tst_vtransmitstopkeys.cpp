// The keys that stop a transmission a panel keeps: the input worker's fresh
// press of one ends the transmission in the worker's thread, once; other
// keys, and any key when nothing is kept, end nothing.
#include "krtest.h"
#include "vtransmitstopkeys.h"

#include <QtTest>

#include <atomic>
#include <thread>

class TestVTransmitStopKeys : public QObject
{
    Q_OBJECT
private slots:
    // Steps: "keep" (the panel keys: F1 and F5 stop it), "keep ENTER" (the
    // keys change to ENTER only), "drop" (the panel ended it itself), or a
    // key pressed: "F1", "F2", "F5", "ENTER". `ends`: the presses that ended
    // the transmission, in order.
    void pressesEnd_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("ends");
        QTest::newRow("a stop key ends it") << QStringList{"keep", "F1"} << QStringList{"F1"};
        QTest::newRow("the other stop key too") << QStringList{"keep", "F5"} << QStringList{"F5"};
        QTest::newRow("another key ends nothing") << QStringList{"keep", "F2", "ENTER"} << QStringList{};
        QTest::newRow("ended once: the next press ends nothing")
            << QStringList{"keep", "F1", "F1", "F5"} << QStringList{"F1"};
        QTest::newRow("nothing kept: nothing ends") << QStringList{"F1", "F5"} << QStringList{};
        QTest::newRow("dropped by the panel: nothing ends") << QStringList{"keep", "drop", "F1"} << QStringList{};
        QTest::newRow("the keys changed") << QStringList{"keep", "keep ENTER", "F1", "ENTER"} << QStringList{"ENTER"};
        QTest::newRow("kept again after an end") << QStringList{"keep", "F1", "keep", "F5"} << QStringList{"F1", "F5"};
    }
    void pressesEnd()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, ends);
        const QHash<QString, int> keys{
            {"F1", Qt::Key_F1}, {"F2", Qt::Key_F2}, {"F5", Qt::Key_F5}, {"ENTER", Qt::Key_Enter}};
        VTransmitStopKeys stop;
        QStringList got;
        QString pressing;
        const auto end = [&] { got << pressing; };
        for (const QString& step : steps) {
            if (step == QLatin1String("keep")) {
                stop.keep({Qt::Key_F1, Qt::Key_F5}, end);
            } else if (step == QLatin1String("keep ENTER")) {
                stop.keep({Qt::Key_Enter}, end);
            } else if (step == QLatin1String("drop")) {
                stop.drop();
            } else {
                pressing = step;
                const int before = got.size();
                const bool ended = stop.press(keys.value(step));
                QCOMPARE(ended, got.size() > before);
            }
        }
        QCOMPARE(got, ends);
    }

    // The press comes in the input worker's thread while the window's thread
    // is busy elsewhere: the end runs there, at once.
    void endsInThePressingThread()
    {
        VTransmitStopKeys stop;
        std::atomic<bool> endedHere{false};
        std::thread::id worker;
        std::thread::id ranIn;
        stop.keep({Qt::Key_Enter}, [&] { ranIn = std::this_thread::get_id(); });
        std::thread t([&] {
            worker = std::this_thread::get_id();
            endedHere = stop.press(Qt::Key_Enter);
        });
        t.join();
        QVERIFY(endedHere.load());
        QVERIFY(ranIn == worker);
        QVERIFY(!stop.kept());
    }
};

KR_TEST_MAIN_CORE(TestVTransmitStopKeys)

#include "tst_vtransmitstopkeys.moc"
