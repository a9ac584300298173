#include "krtest.h"
#include "modulestate.h"
#include "simprogramsession.h"
#include "standingate.h"

#include <QFile>

#include <csignal>

// Both programs, a quit while the Wi-Fi/Bluetooth module's switch-off runs
// in the background: the start-up's (neither radio is wanted, the module was
// left powered) is held at the gate.
// The program lets the module's queue finish within its bound, so the module
// ends off as the store says; a switch-off that outlasts the bound is left
// with a warning, and the program still ends at once, cleanly.
namespace {

// Each row starts a program and the simulator.
const bool kLongFunctions = qputenv("QTEST_FUNCTION_TIMEOUT", "900000");

bool layModuleOn()
{
    QFile f(krtest::sysroot() + QStringLiteral("/var/lib/sim/rfswitch"));
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write("on\n") == 3;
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
};

KR_TEST_MAIN_CORE(TestModuleQuitSim)
#include "tst_modulequit_sim.moc"
