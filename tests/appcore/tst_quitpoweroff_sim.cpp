#include "krtest.h"
#include "simprogramsession.h"
#include "standingate.h"

#include <csignal>

// Either program quit while the power key's power-off command hangs: the
// quit lets it go on for its bound, then ends it, and the program ends
// cleanly instead of waiting for the command's own time-out.
namespace {

// Each row starts a program and the simulator.
const bool kLongFunctions = qputenv("QTEST_FUNCTION_TIMEOUT", "900000");

} // namespace

class TestQuitPowerOffSim : public QObject
{
    Q_OBJECT

private slots:
    void quitEndsAHungPowerOffCommand_data()
    {
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QStringList>("simOptions");
        QTest::addColumn<QString>("powerKeyDown");
        QTest::addColumn<QString>("powerKeyUp");
        QTest::newRow("newer") << QString(KR570_EXE) << QString("kr570") << QStringList()
                               << QString("status set 11") << QString("status clear 11");
        QTest::newRow("older") << QString(KR530_EXE) << QString("kr530") << QStringList({"--model", "kr530"})
                               << QString("key press 116") << QString("key release 116");
    }
    void quitEndsAHungPowerOffCommand()
    {
        QFETCH(QString, powerKeyDown);
        QFETCH(QString, powerKeyUp);
        // Never let go: only the quit's bound (or the runner's time-out)
        // ends it.
        krtest::StandInGate gate(QStringLiteral("/bin/poweroff"));
        QVERIFY(gate.isLaid());
        krtest::SimProgramSession session;
        QVERIFY2(session.start(), qPrintable(session.failure()));
        QVERIFY(session.sim.command(powerKeyDown).startsWith("OK"));
        QVERIFY2(krtest::waitFor([&] { return session.logged(QStringLiteral("power off: nothing keys")) > 0; }, 60000),
                 qPrintable("the power key began no power-off; the log's end:\n" + session.run.logText().right(2000)));
        QVERIFY(session.sim.command(powerKeyUp).startsWith("OK"));
        QVERIFY2(krtest::waitFor([&] { return gate.hasStarted(); }, 60000),
                 qPrintable("the power-off command never ran; the log's end:\n" + session.run.logText().right(2000)));
        const qint64 pid = session.run.process().processId();
        QVERIFY(session.run.process().state() == QProcess::Running && pid > 0);
        QVERIFY(::kill(pid_t(pid), SIGTERM) == 0);
        QVERIFY2(krtest::waitFor([&] { return session.run.process().state() == QProcess::NotRunning; }, 120000),
                 "the program to end");
        session.sim.stop();
        const QString log = session.run.logText();
        QCOMPARE(session.run.process().exitStatus(), QProcess::NormalExit);
        QVERIFY2(session.run.exitCode() == 0, qPrintable(log.right(3000)));
        // Ended by the quit's bound, not by the runner's time-out.
        QVERIFY2(log.contains("[WARN] quit: the power-off command still ran after"), qPrintable(log.right(3000)));
        const QStringList timedOut = log.split(QLatin1Char('\n')).filter("timed out").filter("poweroff");
        QVERIFY2(timedOut.isEmpty(), qPrintable(timedOut.join('\n')));
        QVERIFY2(krtest::waitFor([&] { return gate.hasEnded(); }, 30000), "the power-off command still runs");
    }
};

KR_TEST_MAIN_CORE(TestQuitPowerOffSim)
#include "tst_quitpoweroff_sim.moc"
