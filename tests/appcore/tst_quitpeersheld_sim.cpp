#include "krtest.h"
#include "mockbus.h"
#include "programrun.h"
#include "simharness.h"
#include "vparamadmin.h"

#include <QFile>

#include <csignal>

namespace {

const char kNm[] = "org.freedesktop.NetworkManager";
const char kBluez[] = "org.bluez";

// Each row starts the bus, the simulator and the program: longer than
// QtTest's five minutes per function on a loaded machine.
const bool kLongFunctions = qputenv("QTEST_FUNCTION_TIMEOUT", "1200000");

// Far more than a quit that waits for nothing, far less than one that waits
// for D-Bus's own time-outs (25 s a call) or for ever.
constexpr int kQuitDeadlineMs = 40000;

// Python for a mocked method that never answers in the test's time: it
// leaves `marker` behind first, so the test knows the program's call is in.
QString heldCode(const QString& marker)
{
    return QStringLiteral("open('%1', 'w').close()\nimport time\ntime.sleep(600)\n").arg(marker);
}

} // namespace

// Either program quit while NetworkManager or BlueZ sits on one of its
// calls: the program ends promptly, cleanly, with its settings written
// back, whatever the peer does.
class TestQuitPeersHeld : public QObject
{
    Q_OBJECT

    krtest::MockBus m_mock;
    SimHarness m_sim;
    QString m_marker;

    bool click(const QString& key)
    {
        const bool ok = m_sim.command(QStringLiteral("key click ") + key).startsWith("OK");
        QTest::qWait(1000);   // a menu page acts on the key once it is drawn
        return ok;
    }

private slots:
    void init()
    {
        m_marker = krtest::sysroot() + QStringLiteral("/tmp/peer-call-held");
        QFile::remove(m_marker);
        QVERIFY2(m_mock.start(krtest::MockBus::Both), qPrintable(m_mock.errorString()));
    }

    void cleanup()
    {
        m_sim.stop();
        m_mock.stop();   // the held mock is ended by its process id
    }

    void quitWhileAPeerHoldsACall_data()
    {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("wlanSteps");   // knob steps from the menu's first entry to WLAN
        QTest::newRow("NetworkManager's GetDevices, WLAN panel open")
            << "NetworkManager" << QString(KR570_EXE) << "kr570" << 3;
        QTest::newRow("BlueZ's RegisterAgent, Bluetooth on") << "BlueZ" << QString(KR570_EXE) << "kr570" << 3;
        QTest::newRow("older: NetworkManager's GetDevices, WLAN panel open")
            << "NetworkManager" << QString(KR530_EXE) << "kr530" << -3;
    }

    void quitWhileAPeerHoldsACall()
    {
        QFETCH(QString, peer);
        QFETCH(QString, program);
        QFETCH(QString, model);
        QFETCH(int, wlanSteps);
        const bool nm = peer == QLatin1String("NetworkManager");
        {
            VParamAdmin store;
            store.setParamItem("wparam", "wifien", nm ? 1 : 0);
            store.setParamItem("wparam", "bten", nm ? 0 : 1);
            store.syncDatabase();
        }
        if (nm) {
            QVERIFY(!m_mock.addWiFiDevice("wlan0", "wlan0", 100).isEmpty());
            QVERIFY(m_mock.addMethod(kNm, "/org/freedesktop/NetworkManager", kNm, "GetDevices", QString(), "ao",
                                     heldCode(m_marker) + "ret = []"));
        } else {
            QVERIFY(!m_mock.addAdapter("hci0", "radio").isEmpty());
            QVERIFY(m_mock.addMethod(kBluez, "/org/bluez", "org.bluez.AgentManager1", "RegisterAgent", "os", "",
                                     heldCode(m_marker)));
        }

        krtest::ProgramRun run(program, model);
        QVERIFY(m_sim.start({QStringLiteral("--model"), model}));
        QVERIFY(run.start());
        QVERIFY2(run.waitStartedUp(), "the delayed start-up did not finish");
        QVERIFY(run.waitSaying([&] { return m_sim.inputHeld(); }));
        if (nm) {
            // The system menu (F4 on menu 0), its WLAN entry, ENTER: the
            // panel's first refresh asks for the devices.
            QVERIFY(click("192"));
            QVERIFY(click("210"));
            QVERIFY2(krtest::waitFor([&] { return run.logText().contains("panel open: VRadioSystemSetting"); }, 60000),
                     "the system menu did not open");
            QTest::qWait(1000);
            QVERIFY(m_sim.command(QStringLiteral("encoder 2 %1").arg(wlanSteps)).startsWith("OK"));
            QTest::qWait(1000);
            QVERIFY(click("218"));
        }
        QVERIFY2(krtest::waitFor([&] { return QFile::exists(m_marker); }, 60000),
                 qPrintable(QStringLiteral("the program never called ") + peer));

        const bool ended = run.stop(SIGTERM, kQuitDeadlineMs);
        const QString log = run.logText();
        QVERIFY2(ended, "the program did not end after SIGTERM while the peer held its call");
        QVERIFY2(run.exitCode() == 0, qPrintable(QStringLiteral("status %1; the log's end:\n%2")
                                                      .arg(run.exitCode())
                                                      .arg(log.right(3000))));
        QVERIFY(log.contains(QStringLiteral("quit on signal %1").arg(SIGTERM)));
        QVERIFY2(log.contains("parameters written back on quit"), "the settings were not written back");
    }
};

KR_TEST_MAIN_CORE(TestQuitPeersHeld)
#include "tst_quitpeersheld_sim.moc"
