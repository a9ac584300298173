#include "krtest.h"
#include "simharness.h"
#include "vparamadmin.h"
#include "vradioevent.h"
#include "vradioinputdev.h"
#include "vwindowinputsink.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMutex>
#include <QThread>
#include <QWheelEvent>
#include <QWidget>

namespace {

// The active window: what the input devices post to it, as text.
class Recorder : public QWidget
{
public:
    QStringList seen;

protected:
    bool event(QEvent* e) override
    {
        switch (int(e->type())) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            seen << QString(e->type() == QEvent::KeyPress ? "press " : "release ")
                    + QString::number(static_cast<QKeyEvent*>(e)->key(), 16);
            return true;
        case QEvent::Wheel: {
            auto* w = static_cast<QWheelEvent*>(e);
            seen << QStringLiteral("wheel %1 mod %2").arg(w->angleDelta().y()).arg(int(w->modifiers()), 0, 16);
            return true;
        }
        case VRadioEvent::Clicked:
            seen << QStringLiteral("click %1").arg(static_cast<VRadioEvent*>(e)->code());
            return true;
        case VRadioEvent::LongPressed:
            seen << QStringLiteral("long %1").arg(static_cast<VRadioEvent*>(e)->code());
            return true;
        default:
            return QWidget::event(e);
        }
    }
};

} // namespace

// The input-device worker in its thread reading the simulator's FIFOs.
class TestSimInputDevices : public QObject
{
    Q_OBJECT
private:
    SimHarness m_sim;
    Recorder m_window;
    VParamAdmin* m_store = nullptr;
    QThread m_thread;
    VRadioInputDev* m_dev = nullptr;

    bool waitSeen(int n) { return krtest::waitFor([&] { return m_window.seen.size() >= n; }, 15000); }
    QStringList take()
    {
        QTest::qWait(100);
        const QStringList s = m_window.seen;
        m_window.seen.clear();
        return s;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_sim.start());
        m_window.show();
        QApplication::setActiveWindow(&m_window);
        m_store = new VParamAdmin;
        m_dev = new VRadioInputDev(nullptr, m_store, std::make_shared<VWindowInputSink>());
        m_dev->moveToThread(&m_thread);
        connect(&m_thread, &QThread::started, m_dev, &VRadioInputDev::start);
        connect(&m_thread, &QThread::finished, m_dev, &QObject::deleteLater);
        m_thread.start();
        QTest::qWait(200);
    }
    void cleanupTestCase()
    {
        m_dev->stop();
        m_thread.quit();
        QVERIFY(m_thread.wait(10000));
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
        QTest::qWait(300);
        QCOMPARE(take(), QStringList { "long 216" });
    }

    void directKeys()
    {
        QCOMPARE(m_sim.command("key press 204"), QString("OK"));
        QCOMPARE(m_sim.command("key repeat 204"), QString("OK"));
        QCOMPARE(m_sim.command("key release 204"), QString("OK"));
        QVERIFY(waitSeen(3));
        QCOMPARE(take(), QStringList({ "press 1000030", "press 1000030", "release 1000030" }));
    }

    void encoders()
    {
        QCOMPARE(m_sim.command("encoder 3 -2"), QString("OK"));
        QCOMPARE(m_sim.command("encoder 0 1"), QString("OK"));
        QCOMPARE(m_sim.command("encoder 2 1"), QString("OK"));
        QVERIFY(waitSeen(4));
        QStringList got = take();
        got.sort();
        QCOMPARE(got, QStringList({ "wheel -1 mod 0", "wheel 1 mod 1", "wheel 1 mod 1", "wheel 1 mod 8000000" }));
    }

    void volumeKnobByFunction()
    {
        m_store->setParamItem("wparam", "rxvol", 50);
        m_store->setParamItem("wparam", "rfg", 50);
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

KR_TEST_MAIN_GUI(TestSimInputDevices)
#include "tst_siminputdevices.moc"
