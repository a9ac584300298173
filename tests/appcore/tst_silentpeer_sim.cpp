#include "krtest.h"
#include "mockbus.h"
#include "simprogramsession.h"

#include <QElapsedTimer>
#include <QtTest>

#include <algorithm>
#include <csignal>

// Either program against the simulated board while the peer its clock tick
// follows falls silent: the older one's NetworkManager right after a network
// device appears, the newer one's BlueZ while there is no adapter. The
// window answers the tuning knob at once all the while, and a quit ends the
// program cleanly within its bound.
namespace {

using krtest::MockBus;

// Each row starts the bus, the simulator and a program: longer than QtTest's
// five minutes per function on a loaded machine.
const bool kLongFunctions = qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(krtest::scaledMs(1200000)));

// Knob steps measured, an operator's pause apart: together they span several
// clock ticks, so the ticks' calls to the silent peer fall among them.
constexpr int kSteps = 8;
constexpr int kPauseMs = 500;
// Far more than a quit that waits for nothing, less than one D-Bus call's
// own time-out (25 s).
constexpr int kQuitBoundMs = 20000;

} // namespace

class TestSilentPeerSim : public QObject
{
    Q_OBJECT

private slots:
    void knobAndQuitWhileAPeerIsSilent_data()
    {
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QStringList>("simOptions");
        QTest::addColumn<int>("tuningKnob");
        QTest::addColumn<int>("peer");
        // A step reaches the board within this on a loaded machine; a window
        // that waits on the peer takes the peer's time-out: NetworkManager's
        // 25 s a call, BlueZ's adapter lookup 2 s each tick, tick after tick.
        QTest::addColumn<int>("stepBoundMs");
        QTest::newRow("kr530, NetworkManager silent after a device appears")
            << KR530_EXE << "kr530" << QStringList({"--model", "kr530"}) << 0 << int(MockBus::NetworkManager) << 5000;
        QTest::newRow("kr570, BlueZ silent without an adapter")
            << KR570_EXE << "kr570" << QStringList() << 3 << int(MockBus::BlueZ) << 1000;
    }

    void knobAndQuitWhileAPeerIsSilent()
    {
        QFETCH(int, tuningKnob);
        QFETCH(int, peer);
        QFETCH(int, stepBoundMs);
        MockBus mock;
        QVERIFY2(mock.start(MockBus::Both), qPrintable(mock.errorString()));
        krtest::SimProgramSession s;
        QVERIFY2(s.start(), qPrintable(s.failure()));
        // On the radio a device appears when the Wi-Fi module is switched on.
        if (peer == MockBus::NetworkManager)
            QVERIFY(!mock.addEthernetDevice(QStringLiteral("mock_Ethernet0"), QStringLiteral("eth0"), 100).isEmpty());
        QVERIFY(mock.freeze(MockBus::Service(peer)));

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
        const qint64 slowest = *std::max_element(latencies.cbegin(), latencies.cend());
        QVERIFY2(!latencies.contains(-1) && slowest <= krtest::scaledMs(stepBoundMs),
                 qPrintable(QStringLiteral("a knob step waited on the silent peer (ms: %1)").arg(shown.join(", "))));

        QVERIFY2(s.run.stop(SIGTERM, kQuitBoundMs), "the program did not end promptly after SIGTERM");
        s.sim.stop();
        const QString log = s.run.logText();
        QVERIFY2(s.run.exitCode() == 0, qPrintable(QStringLiteral("status %1; the log's end:\n%2")
                                                        .arg(s.run.exitCode())
                                                        .arg(log.right(3000))));
        QVERIFY(log.contains(QStringLiteral("quit on signal %1").arg(SIGTERM)));
    }
};

KR_TEST_MAIN_CORE(TestSilentPeerSim)
#include "tst_silentpeer_sim.moc"
