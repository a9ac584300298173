/*
 * Feeds key and encoder commands to the simulator and checks what the input-device worker makes of
 * them. An event either reaches the recording sink as a line of text or changes a stored
 * parameter, so each case watches one of the two. Worker, store and sink are set up once and
 * shared by the cases, which makes it matter that a case empties the sink before the next one
 * starts.
 */
#include "krtest.h"
#include "recordinginputsink.h"
#include "simharness.h"
#include "vparamadmin.h"
#include "vradioinputdev.h"

#include <QThread>

#include <memory>

// The input-device worker in its thread reading the simulator's FIFOs.
class TestSimInputDevices : public QObject
{
    Q_OBJECT
private:
    SimHarness m_sim;
    const std::shared_ptr<krtest::RecordingInputSink> m_sink = std::make_shared<krtest::RecordingInputSink>();
    VParamAdmin* m_store = nullptr;
    QThread m_thread;
    VRadioInputDev* m_dev = nullptr;

    bool waitSeen(int n) { return krtest::waitFor([&] { return m_sink->size() >= n; }, 15000); }
    QStringList take()
    {
        // Waiting for a count only sets a lower bound. This pause lets a surplus record arrive, so
        // it fails the exact comparison here and is not left over for the next case.
        QTest::qWait(100);
        return m_sink->take();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_sim.start());
        m_store = new VParamAdmin;
        m_dev = new VRadioInputDev(nullptr, m_store, m_sink);
        // The move comes before the thread starts, so the worker's start slot runs in the worker's
        // own thread.
        m_dev->moveToThread(&m_thread);
        connect(&m_thread, &QThread::started, m_dev, &VRadioInputDev::start);
        connect(&m_thread, &QThread::finished, m_dev, &QObject::deleteLater);
        m_thread.start();
        // Records sent before the worker holds the nodes are dropped.
        QVERIFY(m_sim.waitInputHeld());
    }
    void cleanupTestCase()
    {
        m_dev->stop();
        m_thread.quit();
        QVERIFY(m_thread.wait(10000));
        // The worker was given this pointer, so the store goes only after the thread has ended.
        delete m_store;
        m_sim.stop();
    }

    void clickAndLongPress()
    {
        QCOMPARE(m_sim.command("key click 221 200"), QString("OK"));
        QVERIFY(waitSeen(1));
        QCOMPARE(take(), QStringList { "click 221" });
        // Held until the long press is seen; its release reports nothing.
        QCOMPARE(m_sim.command("key press 216"), QString("OK"));
        QVERIFY(waitSeen(1));
        QCOMPARE(m_sim.command("key release 216"), QString("OK"));
        // Gives a wrongly reported release time to show up before the sink is compared.
        QTest::qWait(300);
        QCOMPARE(take(), QStringList { "long 216" });
    }

    void directKeys()
    {
        QCOMPARE(m_sim.command("key press 204"), QString("OK"));
        QCOMPARE(m_sim.command("key repeat 204"), QString("OK"));
        QCOMPARE(m_sim.command("key release 204"), QString("OK"));
        QVERIFY(waitSeen(3));
        QCOMPARE(take(), QStringList({ "key+ 1000030 ''", "key* 1000030 ''", "key- 1000030 ''" }));
    }

    void encoders()
    {
        QCOMPARE(m_sim.command("encoder 3 -2"), QString("OK"));
        QCOMPARE(m_sim.command("encoder 0 1"), QString("OK"));
        QCOMPARE(m_sim.command("encoder 2 1"), QString("OK"));
        QVERIFY(waitSeen(4));
        QStringList got = take();
        // Four steps make four records. The doubled "wheel 1 mod 1" belongs to the two steps of
        // encoder 3, so its -2 comes out as positive wheel steps. Sorting keeps the order between
        // encoders out of the check.
        got.sort();
        QCOMPARE(got, QStringList({ "wheel -1 mod 0", "wheel 1 mod 1", "wheel 1 mod 1", "wheel 1 mod 8000000" }));
    }

    void volumeKnobByFunction()
    {
        m_store->setParamItem("wparam", "rxvol", 50);
        m_store->setParamItem("wparam", "rfg", 50);
        // The knob counts against the encoder's sign: -3 raises 50 to 53, and further down +2
        // lowers 50 to 48.
        QCOMPARE(m_sim.command("encoder 1 -3"), QString("OK"));
        QVERIFY(krtest::waitFor([&] { return m_store->paramItem("wparam", "rxvol").value.toInt() == 53; }));
        // Two presses of the function key: RF gain.
        QCOMPARE(m_sim.command("key click 212 20"), QString("OK"));
        QTest::qWait(100);
        QCOMPARE(m_sim.command("key click 212 20"), QString("OK"));
        QVERIFY(krtest::waitFor([&] { return m_dev->knobFunction() == 2; }));
        QCOMPARE(m_sim.command("encoder 1 2"), QString("OK"));
        QVERIFY(krtest::waitFor([&] { return m_store->paramItem("wparam", "rfg").value.toInt() == 48; }));
        QCOMPARE(m_store->paramItem("wparam", "rxvol").value.toInt(), 53);
        // Neither the knob nor its function key reports anything to the sink.
        QCOMPARE(take(), QStringList());
    }

    void badCommandsAreRefused_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("encoder axis") << "encoder 4 1";
        QTest::newRow("encoder steps") << "encoder 1 x";
        QTest::newRow("key code") << "key press -1";
        QTest::newRow("hold without time") << "key hold 221";
        QTest::newRow("unknown action") << "key smash 221";
    }
    void badCommandsAreRefused()
    {
        QFETCH(QString, line);
        QVERIFY(m_sim.command(line).startsWith("ERR"));
    }
};

KR_TEST_MAIN_CORE(TestSimInputDevices)
#include "tst_siminputdevices.moc"
