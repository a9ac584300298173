/*
 * Starts the built program without a display, ends it with a signal and judges it from outside:
 * exit code, output streams, log file and, with the simulator, the board and the CAT port. Three
 * tests list the existing logs first, so that the new one can be recognised, and wait for its line
 * about the main window; the fourth waits for a CAT answer. The signal must not come sooner,
 * because without a handler in place it would simply kill the program.
 */
#include "krtest.h"
#include "simharness.h"
#include "../cat/civpeer.h"

#include <QDir>
#include <QProcess>
#include <csignal>

// Starts the real program as a child process beneath the test sysroot.
class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void bannerArgumentsAndLogFile()
    {
        const QString tmp = krtest::sysroot() + "/tmp";
        const QStringList before = QDir(tmp).entryList({"kr570-*.log"}, QDir::Files);

        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(KR570_EXE, {"a", "b"});
        QVERIFY(p.waitForStarted(10000));

        // Wait until the log file exists and the window is up.
        QString logName;
        // Polled with a fresh open each time, since the file appears first and the line later;
        // logName keeps the new name for the checks below.
        QVERIFY(krtest::waitFor([&] {
            const QStringList now = QDir(tmp).entryList({"kr570-*.log"}, QDir::Files);
            for (const QString& n : now)
                if (!before.contains(n))
                    logName = n;
            if (logName.isEmpty())
                return false;
            QFile f(tmp + "/" + logName);
            return f.open(QIODevice::ReadOnly) && f.readAll().contains("Main window inited.");
        }, 60000));
        QVERIFY2(QRegularExpression("^kr570-\\d{17}\\.log$").match(logName).hasMatch(), qPrintable(logName));

        ::kill(p.processId(), SIGTERM);
        QVERIFY(p.waitForFinished(30000));
        // A process killed by the signal would be a CrashExit, so NormalExit with code 0 shows
        // that the program caught SIGTERM and left by its own exit.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);

        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(out.startsWith("[OK] Start KR570\n"), qPrintable(out));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // Searched with their quotes, so a letter inside some word does not count. A missing b
        // gives -1, which cannot be greater than ia.
        const int ia = err.indexOf("\"a\"");
        const int ib = err.indexOf("\"b\"");
        QVERIFY2(ia >= 0 && ib > ia, qPrintable(err));

        // Read again after the exit, when the program writes nothing more.
        QFile f(tmp + "/" + logName);
        QVERIFY(f.open(QIODevice::ReadOnly | QIODevice::Text));
        const QString log = QString::fromUtf8(f.readAll());
        // MultilineOption lets ^ match at the start of a line anywhere in the log, not just of the
        // first.
        QVERIFY(log.contains(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} DBG system: ",
                                                QRegularExpression::MultilineOption)));
    }

    void sigintEndsCleanly()
    {
        const QString tmp = krtest::sysroot() + "/tmp";
        const QStringList before = QDir(tmp).entryList({"kr570-*.log"}, QDir::Files);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(KR570_EXE, QStringList());
        QVERIFY(p.waitForStarted(10000));
        // The signal handlers are in place once the window has logged.
        QVERIFY(krtest::waitFor([&] {
            for (const QString& n : QDir(tmp).entryList({"kr570-*.log"}, QDir::Files)) {
                // Logs of earlier runs may already hold the awaited line and would end the wait
                // too soon.
                if (before.contains(n))
                    continue;
                QFile f(tmp + "/" + n);
                if (f.open(QIODevice::ReadOnly) && f.readAll().contains("Main window inited."))
                    return true;
            }
            return false;
        }, 60000));
        ::kill(p.processId(), SIGINT);
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
    }

    void runsAgainstTheSimulatorAndEndsCleanly()
    {
        SimHarness sim;
        // The board comes up before the program, so that it is there for the first exchange.
        QVERIFY(sim.start());
        const QString tmp = krtest::sysroot() + "/tmp";
        const QStringList before = QDir(tmp).entryList({"kr570-*.log"}, QDir::Files);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(KR570_EXE, QStringList());
        QVERIFY(p.waitForStarted(10000));
        QVERIFY(krtest::waitFor([&] {
            for (const QString& n : QDir(tmp).entryList({"kr570-*.log"}, QDir::Files)) {
                if (before.contains(n))
                    continue;
                QFile f(tmp + "/" + n);
                if (f.open(QIODevice::ReadOnly) && f.readAll().contains("Main window inited."))
                    return true;
            }
            return false;
        }, 60000));
        // The parameter worker reached the board: the stored VFO A frequency
        // is in its work image, and the board's reports are read.
        QVERIFY(krtest::waitFor([&] { return sim.value("get vfoa:freq").toLongLong() > 0; }, 30000));
        const QString counts = sim.value("get counts");
        QVERIFY2(!counts.isEmpty(), qPrintable(counts));

        ::kill(p.processId(), SIGTERM);
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        // The bracket in the names keeps BaseCommIIC( from passing for BaseComm(; escape() makes
        // it literal in the pattern. A line such as BaseComm(0x55d0) 0x7f10 exited matches.
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // Each worker ended its loop before the window went.
        for (const char* worker : {"BaseComm(", "BaseCommIIC(", "VRadioInputDev("})
            QVERIFY2(err.contains(QRegularExpression(QRegularExpression::escape(worker) + "0x[0-9a-f]+\\) 0x[0-9a-f]+ exited")),
                     worker);
        sim.stop();
    }

    // What CAT changed lives only in memory until a write-back: a quit by
    // SIGTERM writes it back, so the next start has it.
    void catChangeSurvivesSigterm()
    {
        SimHarness sim;
        QVERIFY(sim.start());
        auto startProgram = [](QProcess& p) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("QT_QPA_PLATFORM", "offscreen");
            p.setProcessEnvironment(env);
            p.start(KR570_EXE, QStringList());
            return p.waitForStarted(10000);
        };
        CivPeer civ;
        QVERIFY(civ.openNode(krtest::sysroot() + "/ext/civ"));
        // The CAT server answers once the window is up; the request is
        // repeated until it does.
        auto ask = [&](const char* body, const QByteArray& expected) {
            // A reply to an earlier try may arrive late, so the input is drained before each new
            // request. Repeating is harmless, as setting the same frequency twice changes nothing
            // more.
            return krtest::waitFor([&] {
                civ.drain();
                civ.write(civRequest(body));
                return civ.readFrame(1000) == expected;
            }, 60000);
        };
        // The frequency travels as decimal digit pairs, lowest first: 00 30 57 03 00 read
        // backwards is 00 03 57 30 00, or 3573000 Hz.
        const QByteArray freq3573 = civReply("03 00 30 57 03 00");
        {
            QProcess p;
            QVERIFY(startProgram(p));
            QVERIFY(ask("05 00 30 57 03 00", civReply("FB")));
            // Confirms the change within this run, before the quit that has to keep it.
            QVERIFY(ask("03", freq3573));
            ::kill(p.processId(), SIGTERM);
            QVERIFY(p.waitForFinished(30000));
            QCOMPARE(p.exitStatus(), QProcess::NormalExit);
            QCOMPARE(p.exitCode(), 0);
        }
        {
            // Nothing sets the frequency in this run, so the answer shows what the first one left
            // behind.
            QProcess p;
            QVERIFY(startProgram(p));
            QVERIFY(ask("03", freq3573));
            ::kill(p.processId(), SIGTERM);
            QVERIFY(p.waitForFinished(30000));
        }
        sim.stop();
    }
};

KR_TEST_MAIN_CORE(TestStartup)
#include "tst_startup.moc"
