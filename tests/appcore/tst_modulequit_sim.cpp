#include "krtest.h"
#include "mockbus.h"
#include "modulestate.h"
#include "simprogramsession.h"
#include "standingate.h"
#include "vparamadmin.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>

#include <csignal>

// Both programs, a quit while the Wi-Fi/Bluetooth module's switch-off runs
// in the background: the start-up's (neither radio is wanted, the module was
// left powered) is held at the gate.
// The program lets the module's queue finish within its bound, so the module
// ends off as the store says; a switch-off that outlasts the bound is left
// with a warning, and the program still ends at once, cleanly. A switch-on
// running at the quit is ended there, not waited for. And a start with Wi-Fi
// off leaves the network the radio was left joined to.
namespace {

// Each row starts a program and the simulator.
const bool kLongFunctions = qputenv("QTEST_FUNCTION_TIMEOUT", "900000");

const char kNm[] = "org.freedesktop.NetworkManager";
const char kNmPath[] = "/org/freedesktop/NetworkManager";
const char kNetwork[] = "ShackNet";
// The iw stand-in's link: a network named there is joined.
const char kJoinedFile[] = "/var/lib/sim/wifi.ssid";

constexpr int kMenuKey = 192;
constexpr int kSystemKey = 210;
constexpr int kEnter = 218;
constexpr int kF3 = 206;
// Knob steps from the system menu's first entry to WLAN (newer program).
constexpr int kWlanSteps = 3;

bool layModuleState(const QByteArray& state)
{
    QFile f(krtest::sysroot() + QStringLiteral("/var/lib/sim/rfswitch"));
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(state + '\n') == state.size() + 1;
}

bool layModuleOn()
{
    return layModuleState("on");
}

// A fresh store with the radios as given.
void layStore(int wifi, int bluetooth)
{
    QFile::remove(krtest::sysroot() + QStringLiteral("/app/vparam.db"));
    VParamAdmin store;
    store.setParamItem("wparam", "wifien", wifi);
    store.setParamItem("wparam", "bten", bluetooth);
    store.syncDatabase();
}

bool joinedAsIwSays()
{
    return QFile::exists(krtest::sysroot() + QLatin1String(kJoinedFile));
}

// NetworkManager's active connections as the mock holds them (-1: no answer).
int activeConnections(krtest::MockBus& bus)
{
    QDBusMessage get = QDBusMessage::createMethodCall(QLatin1String(kNm), QLatin1String(kNmPath),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QLatin1String(kNm) << QStringLiteral("ActiveConnections");
    const QDBusMessage reply = bus.connection().call(get, QDBus::Block, 30000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return -1;
    const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
    return qdbus_cast<QList<QDBusObjectPath>>(value.value<QDBusArgument>()).size();
}

// SIGTERM to the program while it runs (never to a process id it no longer
// has).
bool terminate(krtest::ProgramRun& run)
{
    const qint64 pid = run.process().processId();
    return run.process().state() == QProcess::Running && pid > 0 && ::kill(pid_t(pid), SIGTERM) == 0;
}

// How often Wi-Fi's disconnect was started.
int disconnects()
{
    return krtest::commandLog().filter(QStringLiteral("disconnect\twlan0")).size();
}

// The newer program's WLAN panel opened from the system menu. Opened with
// Wi-Fi off, it applies the switch-off (Wi-Fi's disconnect) once it runs.
QString openWlanPanel(krtest::SimProgramSession& s)
{
    if (!s.click(kMenuKey) || !s.click(kSystemKey))
        return QStringLiteral("the system menu's keys were refused");
    if (!krtest::waitFor([&] { return s.logged(QStringLiteral("panel open: VRadioSystemSetting")) > 0; }, 60000))
        return QStringLiteral("the system menu did not open");
    // The panel logs its focus as it opens.
    const QString panelUp = QStringLiteral("[DEBUG] Focus Widget:");
    const int before = s.logged(panelUp);
    if (!s.sim.command(QStringLiteral("encoder 2 %1").arg(kWlanSteps)).startsWith("OK") || !s.click(kEnter))
        return QStringLiteral("the WLAN entry was not chosen");
    if (!krtest::waitFor([&] { return s.logged(panelUp) > before; }, 60000))
        return QStringLiteral("the WLAN panel did not open");
    return QString();
}

// The program's last words, as many as a failure's message keeps.
QString lastWords(krtest::SimProgramSession& s)
{
    return QStringLiteral("; its last words:\n") + QString::fromUtf8(s.run.standardError().right(800));
}

} // namespace

class TestModuleQuitSim : public QObject
{
    Q_OBJECT

private slots:
    void quitLetsTheModuleSwitchOffFinish_data()
    {
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QStringList>("simOptions");
        QTest::addColumn<bool>("letGo");
        for (bool letGo : {true, false}) {
            const char* end = letGo ? "finishes" : "outlasts the bound";
            QTest::addRow("newer, the switch-off %s", end) << QString(KR570_EXE) << QString("kr570") << QStringList()
                                                           << letGo;
            QTest::addRow("older, the switch-off %s", end)
                << QString(KR530_EXE) << QString("kr530") << QStringList({"--model", "kr530"}) << letGo;
        }
    }
    void quitLetsTheModuleSwitchOffFinish()
    {
        QFETCH(bool, letGo);
        // A fresh store wants neither radio; the module was left on.
        QFile::remove(krtest::sysroot() + QStringLiteral("/app/vparam.db"));
        QVERIFY(layModuleOn());
        krtest::StandInGate gate(QStringLiteral("/usr/share/support/rfswitch"), QStringLiteral("off"));
        QVERIFY(gate.isLaid());
        krtest::SimProgramSession session;
        QVERIFY(session.start());
        QVERIFY2(krtest::waitFor([&] { return gate.hasStarted(); }, 60000), "the start-up's switch-off never ran");
        QVERIFY2(krtest::signalChild(session.run.process(), SIGTERM), qPrintable(session.run.logText().right(2000)));
        // Held until the program waits for the module (or has ended without).
        QVERIFY2(krtest::waitFor([&] {
            return session.logged("quit: letting the module queue finish") > 0
                || session.run.process().state() == QProcess::NotRunning;
        }, 60000), qPrintable(session.run.logText().right(2000)));
        if (letGo)
            gate.open();
        QVERIFY2(krtest::waitFor([&] { return session.run.process().state() == QProcess::NotRunning; }, 60000),
                 "the program to end");
        QCOMPARE(session.run.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(session.run.exitCode(), 0);
        if (letGo) {
            QCOMPARE(krtest::moduleState(), QStringLiteral("off"));
            QVERIFY(session.run.logText().contains("[INFO] quit: the module queue has finished"));
        } else {
            QVERIFY2(session.run.logText().contains("[WARN] module queue not finished after"),
                     qPrintable(session.run.logText().right(2000)));
        }
        session.sim.stop();
    }

    // The newer program's WLAN panel, Wi-Fi off: opened, it switches Wi-Fi
    // off (its disconnect, a switch-off); F3 then switches it on (the
    // module's switch-on). SIGTERM comes while the row's line is held at the
    // gate. The switch-off is waited for and finishes once let go; the
    // switch-on is ended at the quit, which waits for nothing.
    void quitEndsASwitchOnAndLetsASwitchOffFinish_data()
    {
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QStringList>("simOptions");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("switchOff");
        QTest::newRow("newer, Wi-Fi's disconnect (a switch-off)")
            << QString(KR570_EXE) << QString("kr570") << QStringList() << QString("/bin/nmcli")
            << QString("dev disconnect wlan0") << QString("nmcli dev disconnect wlan0") << true;
        QTest::newRow("newer, the module's switch-on (F3)")
            << QString(KR570_EXE) << QString("kr570") << QStringList() << QString("/usr/share/support/rfswitch")
            << QString("on") << QString("/usr/share/support/rfswitch on") << false;
    }
    void quitEndsASwitchOnAndLetsASwitchOffFinish()
    {
        QFETCH(QString, tool);
        QFETCH(QString, arguments);
        QFETCH(QString, line);
        QFETCH(bool, switchOff);
        // Still joined, though the store says Wi-Fi off.
        layStore(0, 0);
        QVERIFY(krtest::writeSysrootFile(QLatin1String(kJoinedFile), QByteArray(kNetwork) + '\n'));
        // Only the row's line is held; the start's switch-off is not.
        krtest::StandInGate gate(tool, arguments);
        QVERIFY(gate.isLaid());
        krtest::SimProgramSession session;
        QVERIFY2(session.start(), qPrintable(session.failure()));
        const int disconnectsBefore = disconnects();
        const QString opened = openWlanPanel(session);
        QVERIFY2(opened.isEmpty(), qPrintable(opened + lastWords(session)));
        if (!switchOff) {
            // The panel has applied Wi-Fi's state: F3 now switches it.
            QVERIFY2(krtest::waitFor([&] { return disconnects() > disconnectsBefore; }, 60000),
                     qPrintable("the panel did not apply Wi-Fi's switch-off" + lastWords(session)));
            QVERIFY(session.click(kF3));
        }
        QVERIFY2(krtest::waitFor([&] { return gate.hasStarted(); }, 60000),
                 qPrintable("the row's line never ran" + lastWords(session)));
        QVERIFY(terminate(session.run));
        if (switchOff) {
            // Let go once the quit waits for it.
            QVERIFY2(krtest::waitFor([&] {
                return session.logged("quit: letting the module queue finish") > 0
                    || session.run.process().state() == QProcess::NotRunning;
            }, 60000), qPrintable("the quit did not wait for the module" + lastWords(session)));
            gate.open();
        }
        QVERIFY2(krtest::waitFor([&] { return session.run.process().state() == QProcess::NotRunning; }, 60000),
                 "the program to end");
        session.sim.stop();
        const QString log = session.run.logText();
        QCOMPARE(session.run.process().exitStatus(), QProcess::NormalExit);
        QVERIFY2(session.run.exitCode() == 0, qPrintable(log.right(800)));
        const QString endedAtQuit = QStringLiteral("[module queue] ended at quit: ") + line;
        if (switchOff) {
            QVERIFY2(!log.contains(endedAtQuit), qPrintable(log.right(800)));
            QVERIFY2(log.contains("[INFO] quit: the module queue has finished"), qPrintable(log.right(800)));
            QVERIFY2(!joinedAsIwSays(), "the disconnect did not run to its end");
        } else {
            QVERIFY2(log.contains(endedAtQuit), qPrintable(log.right(800)));
            QVERIFY2(!log.contains("[WARN] module queue not finished"), qPrintable(log.right(800)));
            QVERIFY2(krtest::waitFor([&] { return gate.hasEnded(); }, 30000),
                     "the switch-on still runs after the program ended");
            QCOMPARE(krtest::moduleState(), QStringLiteral("off"));
        }
    }

    // Both programs started with Wi-Fi off and Bluetooth on while the radio
    // is still joined to a network (NetworkManager says so, and the link):
    // the start leaves it, as the store says.
    void startWithWifiOffLeavesTheNetwork_data()
    {
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QStringList>("simOptions");
        QTest::newRow("newer") << QString(KR570_EXE) << QString("kr570") << QStringList();
        QTest::newRow("older") << QString(KR530_EXE) << QString("kr530") << QStringList({"--model", "kr530"});
    }
    void startWithWifiOffLeavesTheNetwork()
    {
        krtest::MockBus bus;
        QVERIFY2(bus.start(krtest::MockBus::NetworkManager), qPrintable(bus.errorString()));
        const QString device = bus.addWiFiDevice(QStringLiteral("wlan0"), QStringLiteral("wlan0"), 100);
        QVERIFY2(!device.isEmpty(), qPrintable(bus.errorString()));
        const QString ap = bus.addAccessPoint(device, QStringLiteral("ap1"), QLatin1String(kNetwork),
                                              QStringLiteral("00:23:45:67:89:ab"), 2, 2437, 54000, 80, 0x100);
        QVERIFY2(!ap.isEmpty(), qPrintable(bus.errorString()));
        const QString connection = bus.addWiFiConnection(device, QStringLiteral("conn1"), QLatin1String(kNetwork),
                                                         QStringLiteral("wpa-psk"));
        QVERIFY2(!connection.isEmpty(), qPrintable(bus.errorString()));
        QVERIFY2(!bus.addActiveConnection({device}, connection, ap, QLatin1String(kNetwork), 2).isEmpty(),
                 qPrintable(bus.errorString()));
        QCOMPARE(activeConnections(bus), 1);
        QVERIFY(krtest::writeSysrootFile(QLatin1String(kJoinedFile), QByteArray(kNetwork) + '\n'));
        layStore(0, 1);
        krtest::SimProgramSession session;
        QVERIFY2(session.start(), qPrintable(session.failure()));
        QVERIFY2(krtest::waitFor([&] { return activeConnections(bus) == 0 && !joinedAsIwSays(); }, 60000),
                 qPrintable(QStringLiteral("still joined (%1 active connections)").arg(activeConnections(bus))
                            + lastWords(session)));
        QVERIFY2(session.quit(), qPrintable("the quit" + lastWords(session)));
        bus.stop();
    }
};

KR_TEST_MAIN_CORE(TestModuleQuitSim)
#include "tst_modulequit_sim.moc"
