#include "krtest.h"
#include "mockbus.h"
#include "simprogramsession.h"

#include <QElapsedTimer>
#include <QtTest>

#include <algorithm>
#include <csignal>

// Either program against the simulated board while the peer its clock tick
// follows falls silent: the older one's NetworkManager right after a network
// device appears, the newer one's BlueZ while there is no adapter, and the
// newer one's BlueZ holding the pairing agent's registration when an adapter
// appears (as each time the operator switches Bluetooth on). The window
// answers the tuning knob at once all the while, and a quit ends the program
// cleanly within its bound.
namespace {

using krtest::MockBus;

// Each row starts the bus, the simulator and a program: longer than QtTest's
// five minutes per function on a loaded machine.
const bool kLongFunctions = qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(krtest::scaledMs(1200000)));

// Knob steps measured, an operator's pause apart: together they span several
// clock ticks, so the ticks' calls to the silent peer fall among them.
constexpr int kSteps = 8;
constexpr int kPauseMs = 500;
// A knob step reaches the board in about a tenth of a second: the median
// step within a second holds on a loaded machine, where a single step may
// take longer. A window that waits on the peer takes the peer's time-out:
// BlueZ's adapter lookup 2 s, tick after tick, so every step 1.6 to 2.1 s;
// NetworkManager's calls 25 s each, far beyond the slowest step allowed.
constexpr int kMedianStepMs = 1000;
constexpr int kSlowestStepMs = 10000;
// Far more than a quit that waits for nothing, less than one D-Bus call's
// own time-out (25 s).
constexpr int kQuitBoundMs = 20000;
// The clock ticks once a second: two of them call the silent peer.
constexpr int kTwoTicksMs = 2000;

void rows()
{
    QTest::addColumn<QString>("exe");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QStringList>("simOptions");
    QTest::addColumn<int>("tuningKnob");
    QTest::addColumn<int>("peer");
    QTest::addColumn<bool>("registration");   // silent only when the agent registers
    QTest::newRow("kr530, NetworkManager silent after a device appears")
        << KR530_EXE << "kr530" << QStringList({"--model", "kr530"}) << 0 << int(MockBus::NetworkManager) << false;
    QTest::newRow("kr570, BlueZ silent without an adapter")
        << KR570_EXE << "kr570" << QStringList() << 3 << int(MockBus::BlueZ) << false;
    QTest::newRow("kr570, BlueZ silent in the agent's registration as an adapter appears")
        << KR570_EXE << "kr570" << QStringList() << 3 << int(MockBus::BlueZ) << true;
}

// What the Bluetooth library says when the agent's registration got no
// answer: a window that waited for it says so after its own short bound.
const char kRegistrationFailed[] = "AgentManager call failed 'RegisterAgent'";

// The row's program and board on the mocked services, its peer silenced.
class SilentPeerSession : public krtest::SimProgramSession
{
public:
    // False with why in failure().
    bool startAndSilence()
    {
        if (!mock.start(MockBus::Both)) {
            m_why = mock.errorString();
            return false;
        }
        if (!start()) {
            m_why = failure();
            return false;
        }
        // On the radio a device appears when the Wi-Fi module is switched on.
        if (m_peer == MockBus::NetworkManager
            && mock.addEthernetDevice(QStringLiteral("mock_Ethernet0"), QStringLiteral("eth0"), 100).isEmpty()) {
            m_why = QStringLiteral("no device added: ") + mock.errorString();
            return false;
        }
        if (m_registration) {
            // BlueZ stops where it stands when the program registers its
            // agent, the registration left unanswered until the test ends.
            if (!mock.freezeOnCall(MockBus::BlueZ, QStringLiteral("/org/bluez"),
                                   QStringLiteral("org.bluez.AgentManager1"), QStringLiteral("RegisterAgent"),
                                   QStringLiteral("os"))
                || mock.addAdapter(QStringLiteral("hci0"), QStringLiteral("radio")).isEmpty()) {
                m_why = QStringLiteral("no stalled registration: ") + mock.errorString();
                return false;
            }
            // The program's manager finds the adapter once its delayed start
            // made it, and registers.
            if (!krtest::waitFor([this] { return mock.isFrozen(MockBus::BlueZ); }, 120000)) {
                m_why = QStringLiteral("the program never registered its agent");
                return false;
            }
            return true;
        }
        if (!mock.freeze(m_peer)) {
            m_why = QStringLiteral("the mock was not stopped: ") + mock.errorString();
            return false;
        }
        return true;
    }
    bool registration() const { return m_registration; }
    QString why() const { return m_why; }

    MockBus mock;

private:
    MockBus::Service m_peer = MockBus::Service(krtest::rowValue<int>("peer"));
    bool m_registration = krtest::rowValue<bool>("registration");
    QString m_why;
};

} // namespace

class TestSilentPeerSim : public QObject
{
    Q_OBJECT

private slots:
    // Each step's time from the knob to the board, measured.
    void knobWhileAPeerIsSilent_data() { rows(); }
    void knobWhileAPeerIsSilent()
    {
        QFETCH(int, tuningKnob);
        SilentPeerSession s;
        QVERIFY2(s.startAndSilence(), qPrintable(s.why()));
        QList<qint64> latencies;
        for (int step = 0; step < kSteps; ++step) {
            QTest::qWait(kPauseMs);
            const QString freq = s.sim.value(QStringLiteral("get vfoa:freq"));
            QVERIFY(s.sim.command(QStringLiteral("encoder %1 1").arg(tuningKnob)).startsWith("OK"));
            QElapsedTimer turned;
            turned.start();
            // Generous: a window held by the peer still gets there, late.
            const bool tuned =
                krtest::waitFor([&] { return s.sim.value(QStringLiteral("get vfoa:freq")) != freq; }, 60000);
            latencies << (tuned ? turned.elapsed() : -1);
            if (!tuned)
                break;
        }
        QStringList shown;
        for (qint64 ms : latencies)
            shown << QString::number(ms);
        qInfo().noquote() << "knob to board (ms):" << shown.join(QStringLiteral(", "));
        QList<qint64> sorted = latencies;
        std::sort(sorted.begin(), sorted.end());
        QVERIFY2(!latencies.contains(-1) && sorted.size() == kSteps
                     && sorted.at(kSteps / 2) <= krtest::scaledMs(kMedianStepMs)
                     && sorted.constLast() <= krtest::scaledMs(kSlowestStepMs),
                 qPrintable(QStringLiteral("the knob waited on the silent peer (ms: %1)").arg(shown.join(", "))));
        // The steps took longer than a waiting window's bound on the
        // registration: only a window that waited has given up on it.
        if (s.registration())
            QVERIFY2(!s.run.standardOutput().contains(kRegistrationFailed),
                     "the window waited for the agent's registration");
        QVERIFY(s.quit());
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
