#include "krtest.h"
#include "mockbus.h"
#include "simprogramsession.h"
#include "vparamadmin.h"

#include <QElapsedTimer>
#include <QtTest>

#include <algorithm>
#include <csignal>

// Either program against the simulated board while a peer of the system bus
// falls silent: the older one's NetworkManager right after a network device
// appears, the newer one's BlueZ while there is no adapter, the newer one's
// BlueZ holding the pairing agent's registration when an adapter appears (as
// each time the operator switches Bluetooth on), and the bus daemon itself
// stopped before the program starts or before the WLAN panel switches Wi-Fi
// on, and the older one's BlueZ holding the agent's registration that its
// Bluetooth panel's first switch-on starts once the adapter is found. The window's own thread answers its heartbeat at once all the while,
// the Wi-Fi readers read once the bus daemon goes on, and a quit ends the
// program cleanly within its bound, its settings written back.
namespace {

using krtest::MockBus;

// Each row starts the bus, the simulator and a program: longer than QtTest's
// five minutes per function on a loaded machine.
const bool kLongFunctions = qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(krtest::scaledMs(1200000)));

const char kNm[] = "org.freedesktop.NetworkManager";
const char kNmPath[] = "/org/freedesktop/NetworkManager";

// How the row's peer falls silent. A new way: one value here and its case
// in SilentPeerSession::silence().
enum Silence {
    NetworkManagerAfterDevice,   // NetworkManager stopped once a device appeared
    BlueZWithoutAdapter,         // BlueZ stopped, no adapter
    BlueZInRegistration,         // BlueZ stopped in the agent's registration
    BusAtStart,                  // the bus daemon stopped before the program starts
    BusAtWlanSwitchOn,           // the bus daemon stopped just before the WLAN panel's F3
    BlueZAtBluetoothSwitchOn,    // BlueZ stopped in the registration the Bluetooth panel's F3 starts
};

// Heartbeats measured, an operator's pause apart: together they span
// several clock ticks, so the ticks' calls to the silent peer fall among
// them. The median answer within a second holds on a loaded machine, where
// a single one may take longer; a window that waits on the peer takes the
// peer's time-out (BlueZ's adapter lookup 2 s, tick after tick; a D-Bus
// call 25 s; a bus daemon's handshake for as long as it stands).
constexpr int kBeats = 8;
constexpr int kPauseMs = 500;
constexpr int kMedianBeatMs = 1000;
constexpr int kSlowestBeatMs = 10000;
// Generous: a window held by the peer may still answer, late.
constexpr int kBeatDeadlineMs = 60000;
// Far more than a quit that waits for nothing, less than one D-Bus call's
// own time-out (25 s).
constexpr int kQuitBoundMs = 20000;
// The clock ticks once a second: two of them call the silent peer.
constexpr int kTwoTicksMs = 2000;

// The system menu's key, its WLAN entry's key, F3 and ENTER.
constexpr int kMenuKey = 192;
constexpr int kSystemKey = 210;
constexpr int kF3 = 206;
constexpr int kEnter = 218;

void rows()
{
    QTest::addColumn<QString>("exe");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QStringList>("simOptions");
    QTest::addColumn<int>("silence");
    QTest::addColumn<int>("panelSteps");       // knob steps from the system menu's first entry to the row's panel
    QTest::addColumn<bool>("readsAfterBus");   // NetworkManager is read once the bus daemon goes on
    const QStringList older = {"--model", "kr530"};
    QTest::newRow("kr530, NetworkManager silent after a device appears")
        << KR530_EXE << "kr530" << older << int(NetworkManagerAfterDevice) << -3 << false;
    QTest::newRow("kr570, BlueZ silent without an adapter")
        << KR570_EXE << "kr570" << QStringList() << int(BlueZWithoutAdapter) << 3 << false;
    QTest::newRow("kr570, BlueZ silent in the agent's registration as an adapter appears")
        << KR570_EXE << "kr570" << QStringList() << int(BlueZInRegistration) << 3 << false;
    // The older window's Wi-Fi watch reads NetworkManager from its first tick.
    QTest::newRow("kr530, bus daemon stopped at start")
        << KR530_EXE << "kr530" << older << int(BusAtStart) << -3 << true;
    QTest::newRow("kr570, bus daemon stopped at start")
        << KR570_EXE << "kr570" << QStringList() << int(BusAtStart) << 3 << false;
    QTest::newRow("kr530, bus daemon stopped at the WLAN panel's switch-on")
        << KR530_EXE << "kr530" << older << int(BusAtWlanSwitchOn) << -3 << true;
    QTest::newRow("kr570, bus daemon stopped at the WLAN panel's switch-on")
        << KR570_EXE << "kr570" << QStringList() << int(BusAtWlanSwitchOn) << 3 << true;
    // A fresh store, Bluetooth off: the panel's first switch-on.
    QTest::newRow("kr530, BlueZ silent at the Bluetooth panel's first switch-on")
        << KR530_EXE << "kr530" << older << int(BlueZAtBluetoothSwitchOn) << -4 << false;
}

// What the Bluetooth library says when the agent's registration got no
// answer: a window that waited for it says so after its own short bound.
const char kRegistrationFailed[] = "AgentManager call failed 'RegisterAgent'";

// The row's program and board on the mocked services, its peer silenced.
class SilentPeerSession : public krtest::SimProgramSession
{
public:
    // False with why in why().
    bool startAndSilence()
    {
        if (!mock.start(MockBus::Both))
            return fail(QStringLiteral("no bus: ") + mock.errorString());
        if (m_silence == BusAtStart || m_silence == BusAtWlanSwitchOn) {
            // Wi-Fi off: the newer program has not reached for the bus
            // before the panel switches Wi-Fi on.
            VParamAdmin store;
            store.setParamItem("wparam", "wifien", 0);
            store.syncDatabase();
        }
        if (m_silence == BlueZAtBluetoothSwitchOn) {
            VParamAdmin store;
            store.setParamItem("wparam", "bten", 0);
            store.syncDatabase();
        }
        if (m_silence == BusAtStart && !freezeBus())
            return false;
        if (!start()) {
            m_why = failure();   // says the log's end already
            return false;
        }
        return silence();
    }

    // The bus daemon goes on: true once NetworkManager has been asked for
    // its devices again.
    bool busLetGoAndRead()
    {
        if (!mock.thawBus())
            return fail(QStringLiteral("the bus daemon was not let go: ") + mock.errorString());
        if (!krtest::waitFor([this] { return !mock.getCalls(kNm, kNmPath, "GetDevices").isEmpty(); }, 120000))
            return fail(QStringLiteral("NetworkManager was never read once the bus daemon went on"));
        return true;
    }

    // The end of the program's log and standard error.
    QString said()
    {
        return run.logText().right(2000) + QStringLiteral("\n---- standard error:\n")
            + QString::fromUtf8(run.standardError().right(2000));
    }

    bool silencesTheBus() const { return m_silence == BusAtStart || m_silence == BusAtWlanSwitchOn; }
    bool registration() const { return m_silence == BlueZInRegistration || m_silence == BlueZAtBluetoothSwitchOn; }
    QString why() const { return m_why; }

    MockBus mock;

private:
    bool silence()
    {
        switch (m_silence) {
        case NetworkManagerAfterDevice:
            // On the radio a device appears when the Wi-Fi module is switched on.
            if (mock.addEthernetDevice(QStringLiteral("mock_Ethernet0"), QStringLiteral("eth0"), 100).isEmpty())
                return fail(QStringLiteral("no device added: ") + mock.errorString());
            return freeze(MockBus::NetworkManager);
        case BlueZWithoutAdapter:
            return freeze(MockBus::BlueZ);
        case BlueZInRegistration:
            if (!freezeInRegistration() || mock.addAdapter(QStringLiteral("hci0"), QStringLiteral("radio")).isEmpty())
                return fail(QStringLiteral("no stalled registration: ") + mock.errorString());
            // The program's manager finds the adapter once its delayed start
            // made it, and registers.
            return registered();
        case BusAtStart:
            return true;
        case BusAtWlanSwitchOn:
            return switchOnInPanel(QStringLiteral("WLAN"), QStringLiteral("rfswitch"), [this] { return freezeBus(); });
        case BlueZAtBluetoothSwitchOn:
            if (mock.addAdapter(QStringLiteral("hci0"), QStringLiteral("radio")).isEmpty())
                return fail(QStringLiteral("no adapter: ") + mock.errorString());
            return switchOnInPanel(QStringLiteral("BLUETOOTH"), QStringLiteral("usrbluetooth"),
                                   [this] {
                                       return freezeInRegistration()
                                              || fail(QStringLiteral("no stalled registration: ")
                                                      + mock.errorString());
                                   })
                   && registered();
        }
        return fail(QStringLiteral("no such silence"));
    }

    // The system menu (F4 on menu 0), the row's `entry`, ENTER; the peer
    // stopped; F3 switches the radio on (its power-on box, then the panel's
    // first read or adapter lookup). The switch-on's box runs the module's
    // line named `moduleTool`: F3 reached the panel.
    template <typename Stop>
    bool switchOnInPanel(const QString& entry, const QString& moduleTool, Stop stopPeer)
    {
        if (!click(kMenuKey) || !click(kSystemKey))
            return fail(QStringLiteral("the system menu's keys were refused"));
        // Shown: the knob's steps reach it (a modal panel takes the keys
        // from its show on).
        if (!krtest::waitFor([this] { return run.logText().contains("panel open: VRadioSystemSetting"); }, 60000))
            return fail(QStringLiteral("the system menu did not open"));
        // The menu says the entry ENTER pressed (on standard error, quoted).
        const QString pressed = QLatin1Char('"') + entry + QLatin1Char('"');
        const int pressedBefore = logged(pressed);
        if (!sim.command(QStringLiteral("encoder 2 %1").arg(m_panelSteps)).startsWith("OK") || !click(kEnter))
            return fail(QStringLiteral("the panel's entry was not chosen"));
        if (!krtest::waitFor([&] { return logged(pressed) > pressedBefore; }, 60000))
            return fail(QStringLiteral("ENTER did not press the menu's %1 entry").arg(entry));
        // The entry's panel is built and run in the window's thread: once
        // that thread answers again it waits in the panel's own loop, and
        // F3 reaches the panel.
        if (run.heartbeat(kBeatDeadlineMs) < 0)
            return fail(QStringLiteral("the window's thread did not come back from opening the %1 panel").arg(entry));
        const auto moduleLines = [&] { return krtest::commandLog().filter(moduleTool).size(); };
        const int before = moduleLines();
        if (!stopPeer())
            return false;
        if (!click(kF3))
            return fail(QStringLiteral("F3 was refused"));
        if (!krtest::waitFor([&] { return moduleLines() > before; }, 60000))
            return fail(QStringLiteral("the panel did not switch its radio on"));
        return true;
    }

    // Calls seen so far are cleared first: the control calls wait too while
    // the daemon stands.
    bool freezeBus()
    {
        if (!mock.clearCalls(kNm, kNmPath) || !mock.freezeBus())
            return fail(QStringLiteral("the bus daemon was not stopped: ") + mock.errorString());
        return true;
    }
    // BlueZ stops where it stands when the program registers its agent, the
    // registration left unanswered until the test ends.
    bool freezeInRegistration()
    {
        return mock.freezeOnCall(MockBus::BlueZ, QStringLiteral("/org/bluez"), QStringLiteral("org.bluez.AgentManager1"),
                                 QStringLiteral("RegisterAgent"), QStringLiteral("os"));
    }
    bool registered()
    {
        return krtest::waitFor([this] { return mock.isFrozen(MockBus::BlueZ); }, 120000)
               || fail(QStringLiteral("the program never registered its agent"));
    }
    bool freeze(MockBus::Service peer)
    {
        return mock.freeze(peer) || fail(QStringLiteral("the mock was not stopped: ") + mock.errorString());
    }
    // With the end of what the program said.
    bool fail(const QString& why)
    {
        m_why = why + QStringLiteral("; its last words:\n") + said();
        return false;
    }

    Silence m_silence = Silence(krtest::rowValue<int>("silence"));
    int m_panelSteps = krtest::rowValue<int>("panelSteps");
    QString m_why;
};

} // namespace

class TestSilentPeerSim : public QObject
{
    Q_OBJECT

private slots:
    // The window's thread asked, a heartbeat at a time; then, where the bus
    // daemon was stopped, NetworkManager read once it goes on.
    void windowAnswersWhileAPeerIsSilent_data() { rows(); }
    void windowAnswersWhileAPeerIsSilent()
    {
        QFETCH(bool, readsAfterBus);
        SilentPeerSession s;
        QVERIFY2(s.startAndSilence(), qPrintable(s.why()));
        QList<qint64> latencies;
        for (int beat = 0; beat < kBeats; ++beat) {
            QTest::qWait(kPauseMs);
            const qint64 ms = s.run.heartbeat(kBeatDeadlineMs);
            latencies << ms;
            if (ms < 0)
                break;
        }
        QStringList shown;
        for (qint64 ms : latencies)
            shown << QString::number(ms);
        qInfo().noquote() << "heartbeat answered (ms):" << shown.join(QStringLiteral(", "));
        QList<qint64> sorted = latencies;
        std::sort(sorted.begin(), sorted.end());
        QVERIFY2(!latencies.contains(-1) && sorted.size() == kBeats
                     && sorted.at(kBeats / 2) <= krtest::scaledMs(kMedianBeatMs)
                     && sorted.constLast() <= krtest::scaledMs(kSlowestBeatMs),
                 qPrintable(QStringLiteral("the window's thread waited on the silent peer (ms: %1); its last words:\n%2")
                                .arg(shown.join(", "), s.said())));
        // The beats took longer than a waiting window's bound on the
        // registration: only a window that waited has given up on it.
        if (s.registration())
            QVERIFY2(!s.run.standardOutput().contains(kRegistrationFailed),
                     qPrintable(QStringLiteral("the window waited for the agent's registration; its last words:\n")
                                + s.said()));
        if (s.silencesTheBus()) {
            if (readsAfterBus)
                QVERIFY2(s.busLetGoAndRead(), qPrintable(s.why()));
            else
                QVERIFY2(s.mock.thawBus(), qPrintable(s.mock.errorString()));
            QVERIFY2(s.run.heartbeat(kBeatDeadlineMs) >= 0,
                     qPrintable(QStringLiteral("no answer once the bus went on; its last words:\n") + s.said()));
        }
        QVERIFY2(s.quit(), qPrintable(QStringLiteral("no clean quit; its last words:\n") + s.said()));
    }

    // SIGTERM once the clock's ticks have called the silent peer.
    void quitWhileAPeerIsSilent_data() { rows(); }
    void quitWhileAPeerIsSilent()
    {
        SilentPeerSession s;
        QVERIFY2(s.startAndSilence(), qPrintable(s.why()));
        // Nothing to poll: the silent peer tells nobody it was called.
        QTest::qWait(kTwoTicksMs);
        QElapsedTimer quitting;
        quitting.start();
        const bool ended = s.run.stop(SIGTERM, kQuitBoundMs);
        const qint64 took = quitting.elapsed();
        s.sim.stop();
        const QString log = s.run.logText();
        QVERIFY2(ended, "the program did not end promptly after SIGTERM");
        qInfo().noquote() << "SIGTERM to the end (ms):" << took;
        QVERIFY2(s.run.exitCode() == 0, qPrintable(QStringLiteral("status %1; its last words:\n%2")
                                                        .arg(s.run.exitCode())
                                                        .arg(QString::fromUtf8(s.run.standardError().right(3000)))));
        QVERIFY(log.contains(QStringLiteral("quit on signal %1").arg(SIGTERM)));
        QVERIFY2(log.contains("parameters written back on quit"), "the settings were not written back");
    }
};

KR_TEST_MAIN_CORE(TestSilentPeerSim)
#include "tst_silentpeer_sim.moc"
