#include "krtest.h"
#include "programrun.h"
#include "simharness.h"
#include "standingate.h"
#include "storefault.h"
#include "vprogram.h"
#include "../cat/civpeer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <csignal>

// Starts the real programs as child processes beneath the test sysroot.
class TestStartup : public QObject
{
    Q_OBJECT

    static void addPrograms()
    {
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("banner");   // empty: nothing on standard output
    }

    static bool writeSysrootFile(const QString& path, const QByteArray& text)
    {
        const QString full = krtest::sysroot() + path;
        QDir().mkpath(QFileInfo(full).absolutePath());
        QFile::remove(full);
        if (text.isNull())
            return true;
        QFile f(full);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
    }

private slots:
    void startsLogsAndEndsOnSigterm_data()
    {
        addPrograms();
        QTest::addColumn<QByteArray>("manconf");
        QTest::addColumn<bool>("fullband");
        QTest::addColumn<QString>("counter");
        QTest::newRow("kr570, no counter, full band") << KR570_EXE << "kr570" << "[OK] Start KR570\n"
                                                      << QByteArray() << true << "1";
        QTest::newRow("kr570, counter not a number") << KR570_EXE << "kr570" << "[OK] Start KR570\n"
                                                     << QByteArray("[manufacture]\nexec-counter=twelve\n") << false
                                                     << "1";
        QTest::newRow("kr530, counter not a number") << KR530_EXE << "kr530" << ""
                                                     << QByteArray("[manufacture]\nexec-counter=x7\n") << false << "1";
        QTest::newRow("kr530, counter 8, full band") << KR530_EXE << "kr530" << ""
                                                     << QByteArray("[manufacture]\nexec-counter=8\n") << true << "9";
    }
    void startsLogsAndEndsOnSigterm()
    {
        QFETCH(QString, exe);
        QFETCH(QString, prefix);
        QFETCH(QString, banner);
        QFETCH(QByteArray, manconf);
        QFETCH(bool, fullband);
        QFETCH(QString, counter);
        QVERIFY(writeSysrootFile("/etc/vavided/man.conf", manconf));
        QVERIFY(writeSysrootFile("/etc/vavided/vavided.conf",
                                 fullband ? QByteArray("[mods]\nfullband-tx=enable\n")
                                          : QByteArray("[mods]\nfullband-tx=not enabled\n")));
        const int commandsBefore = krtest::commandLog().size();

        krtest::ProgramRun run(exe, prefix);
        QVERIFY(run.start({"a", "b"}));
        QVERIFY2(QRegularExpression("^" + prefix + "-\\d{17}\\.log$").match(run.logName()).hasMatch(),
                 qPrintable(run.logName()));
        QVERIFY(run.logText().contains(QRegularExpression(
            "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} DBG system: Main window inited\\.$",
            QRegularExpression::MultilineOption)));

        // The codec's mixer lines, in order (on their queue: the window may
        // come up before they have all run).
        QStringList amixer;
        const auto mixerLines = [&] {
            amixer.clear();
            for (const QString& line : krtest::commandLog().mid(commandsBefore))
                if (line.contains("\tamixer\t"))
                    amixer << line;
            return amixer.size() >= 13;
        };
        QVERIFY(krtest::waitFor(mixerLines, 60000));
        const char* const expected[] = {"numid=10,", "numid=19,", "ADC Gain,0\t3", "Mic1 Boost,0\t0", "Mic1,0\t3",
                                        "Mic1,0\tunmute", "Mic2 Boost,0\t0", "Mic2,0\t0", "Mic2,0\tmute",
                                        "numid=9,", "DAC,0\ton", "Headphone,0\t63", "Headphone,0\tunmute"};
        QCOMPARE(amixer.size(), 13);
        for (int i = 0; i < 13; ++i)
            QVERIFY2(amixer.at(i).contains(QLatin1String(expected[i])), qPrintable(amixer.at(i)));

        // The manufacturing file: start counted, full-band keys only when open.
        {
            QSettings man(krtest::sysroot() + "/etc/vavided/man.conf", QSettings::IniFormat);
            QCOMPARE(man.value("manufacture/exec-counter").toString(), counter);
            QCOMPARE(man.contains("manufacture/fullband-tx"), fullband);
            QCOMPARE(man.contains("manufacture/fbtx-open-time"), fullband);
        }

        QVERIFY(run.stop(SIGTERM));
        QCOMPARE(run.exitCode(), 0);
        QVERIFY(run.logText().contains("quit on signal 15"));
        const QString out = QString::fromUtf8(run.standardOutput());
        const QString err = QString::fromUtf8(run.standardError());
        if (banner.isEmpty()) {
            QVERIFY2(out.isEmpty(), qPrintable(out));
            QVERIFY2(!err.contains("\"a\""), qPrintable(err));   // the arguments are not printed
        } else {
            QVERIFY2(out.startsWith(banner), qPrintable(out));
            const int ia = err.indexOf("\"a\"");
            const int ib = err.indexOf("\"b\"");
            QVERIFY2(ia >= 0 && ib > ia, qPrintable(err));
        }
    }

    void sigintEndsCleanly_data()
    {
        addPrograms();
        QTest::newRow("kr570") << KR570_EXE << "kr570" << "";
        QTest::newRow("kr530") << KR530_EXE << "kr530" << "";
    }
    void sigintEndsCleanly()
    {
        QFETCH(QString, exe);
        QFETCH(QString, prefix);
        krtest::ProgramRun run(exe, prefix);
        QVERIFY(run.start());
        QVERIFY(run.stop(SIGINT));
        QCOMPARE(run.exitCode(), 0);
    }

    // The settings cannot be written back on quit (a table gone from the
    // store, as a full store fails it): once the window is gone the program
    // still says so, in its log's last line and on standard error, and ends
    // with a status of its own; the failure itself is logged once, with its
    // cause. A record table (the knob's key among the texts) counts as much
    // as a parameter table.
    void failedWriteBackOnQuitEndsWithAnError_data()
    {
        addPrograms();
        QTest::addColumn<QString>("table");
        QTest::newRow("kr570, vfob") << KR570_EXE << "kr570" << "" << "vfob";
        QTest::newRow("kr570, vfoa") << KR570_EXE << "kr570" << "" << "vfoa";
        QTest::newRow("kr570, record table file_table") << KR570_EXE << "kr570" << "" << "file_table";
        QTest::newRow("kr530, vfob") << KR530_EXE << "kr530" << "" << "vfob";
        QTest::newRow("kr530, vfoa") << KR530_EXE << "kr530" << "" << "vfoa";
    }
    void failedWriteBackOnQuitEndsWithAnError()
    {
        QFETCH(QString, exe);
        QFETCH(QString, prefix);
        QFETCH(QString, table);
        const QString db = krtest::sysroot() + "/app/vparam.db";
        {
            krtest::ProgramRun run(exe, prefix);
            QVERIFY(run.start());
            QVERIFY(krtest::dropStoreTable(db, table));
            QVERIFY(run.stop(SIGTERM));
            QVERIFY2(run.exitCode() == vprogram::kExitSettingsNotSaved,
                     qPrintable(QString::number(run.exitCode()) + ": " + run.standardError().right(3000)));
            const QStringList lines = run.logText().split('\n', Qt::SkipEmptyParts);
            QVERIFY(!lines.isEmpty());
            QVERIFY2(lines.last().contains("[ERR] the settings could not be saved on quit"), qPrintable(lines.last()));
            QVERIFY2(lines.filter("no such table: " + table).size() == 1, qPrintable(lines.filter(table).join('\n')));
            QVERIFY2(lines.filter("Parameter count mismatch").isEmpty(),
                     qPrintable(lines.filter("Parameter count mismatch").join('\n')));
            QVERIFY2(lines.filter("cannot rollback").isEmpty(), qPrintable(lines.filter("rollback").join('\n')));
            QVERIFY(run.standardError().contains("[ERR] the settings could not be saved on quit"));
        }
        // The next row starts from a store of the defaults.
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(db + suffix);
    }

    void runsAgainstTheSimulatorAndEndsCleanly()
    {
        SimHarness sim;
        QVERIFY(sim.start());
        krtest::ProgramRun run(KR570_EXE, "kr570");
        QVERIFY(run.start());
        // The parameter worker reached the board: the stored VFO A frequency
        // is in its work image, and the board's reports are read.
        QVERIFY(krtest::waitFor([&] { return sim.value("get vfoa:freq").toLongLong() > 0; }, 30000));
        const QString counts = sim.value("get counts");
        QVERIFY2(!counts.isEmpty(), qPrintable(counts));

        QVERIFY(run.stop(SIGTERM));
        QCOMPARE(run.exitCode(), 0);
        const QString err = QString::fromUtf8(run.standardError());
        // Each worker ended its loop before the window went.
        for (const char* worker : {"BaseComm(", "BaseCommIIC(", "VRadioInputDev("})
            QVERIFY2(err.contains(QRegularExpression(QRegularExpression::escape(worker) + "0x[0-9a-f]+\\) 0x[0-9a-f]+ exited")),
                     worker);
        sim.stop();
    }

    // FT8 on and its capture stalled (the device delivers nothing): a quit
    // signal still ends the program with status 0. The deadline only guards
    // against a hang; the time taken is printed, not judged.
    void quitSignalWhileFt8CaptureStalls_data()
    {
        QTest::addColumn<int>("signum");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void quitSignalWhileFt8CaptureStalls()
    {
        QFETCH(int, signum);
        const QString ctl = "/var/lib/sim/audio.ctl";
        QVERIFY(writeSysrootFile(ctl, QByteArray()));
        // A store from the defaults, FT8 off: an earlier row's quit wrote FT8 on back.
        for (const char* file : {"/app/vparam.db", "/app/vparam.db-wal", "/app/vparam.db-shm"})
            QVERIFY(writeSysrootFile(file, QByteArray()));
        SimHarness sim;
        QVERIFY(sim.start());
        krtest::ProgramRun run(KR570_EXE, "kr570");
        QVERIFY(run.start());
        // Keys sent before the program holds its input devices are dropped.
        QVERIFY(run.waitSaying([&] { return sim.inputHeld(); }));

        // Ctrl+2, F4: FT8 on; its reader opens the capture device.
        QVERIFY(sim.command("key click 193").startsWith("OK"));
        QVERIFY(sim.command("key click 210").startsWith("OK"));
        QVERIFY(krtest::waitFor([&] { return run.standardError().contains("pcm record buffer size"); }, 60000));
        QVERIFY(writeSysrootFile(ctl, "capture.stall 1\n"));
        QVERIFY(krtest::waitFor([&] {
            return (run.logText() + QString::fromUtf8(run.standardError())).contains("FT8: capture delivered nothing");
        }, 60000));

        QElapsedTimer quitting;
        quitting.start();
        QVERIFY(run.stop(signum, 60000));
        qInfo("ended %lld ms after signal %d", quitting.elapsed(), signum);
        QCOMPARE(run.exitCode(), 0);
        QVERIFY(run.logText().contains(QString("quit on signal %1").arg(signum)));
        QVERIFY(writeSysrootFile(ctl, QByteArray()));
        sim.stop();
    }

    // A quit signal while a start-up service command still runs (the audio
    // server's module list held at a gate): the program answers it without
    // waiting for the command, ends cleanly, and the command ends with it.
    void quitWhileAStartupCommandRuns()
    {
        krtest::StandInGate pactl(QStringLiteral("/bin/pactl"));
        QVERIFY(pactl.isLaid());
        krtest::ProgramRun run(KR570_EXE, "kr570");
        QVERIFY(run.start());
        QVERIFY2(krtest::waitFor([&] { return pactl.pid() > 0; }, 60000), "the module list to start");
        const qint64 pid = pactl.pid();
        // Held, each pactl line would end only at its 30 s time-out.
        QVERIFY(run.stop(SIGTERM, 60000));
        QCOMPARE(run.exitCode(), 0);
        QVERIFY(run.logText().contains("quit on signal 15"));
        QVERIFY2(!run.logText().contains("Delay init finished"), qPrintable(run.logText()));
        // Gone, or a zombie no one reaps in this container: not left running.
        const auto ended = [pid] {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                return true;
            const QByteArray text = stat.readAll();
            const int close = text.lastIndexOf(')');
            return close > 0 && text.mid(close + 2, 1) == "Z";
        };
        QVERIFY2(krtest::waitFor(ended, 30000), "the held command to end with the program");
    }

    // What CAT and the knobs changed lives only in memory until a
    // write-back: a quit by SIGTERM writes it back, so the next start has it.
    void settingsSurviveSigterm_data()
    {
        addPrograms();
        QTest::addColumn<QStringList>("simOptions");
        QTest::addColumn<QString>("knob");        // a simulator command turning a knob, or none
        QTest::addColumn<QString>("knobField");   // the board's field the knob changes
        QTest::newRow("kr570") << KR570_EXE << "kr570" << "" << QStringList() << "" << "";
        QTest::newRow("kr530") << KR530_EXE << "kr530" << "" << QStringList{"--model", "kr530"}
                               << "encoder 1 -3" << "rxvol";
    }
    void settingsSurviveSigterm()
    {
        QFETCH(QString, exe);
        QFETCH(QString, prefix);
        QFETCH(QStringList, simOptions);
        QFETCH(QString, knob);
        QFETCH(QString, knobField);
        SimHarness sim;
        QVERIFY(sim.start(simOptions));
        CivPeer civ;
        QVERIFY(civ.openNode(krtest::sysroot() + "/ext/civ"));
        // The CAT server answers once the window is up; the request is
        // repeated until it does. An echoing interface sends the request
        // back first: only frames to the controller count.
        auto ask = [&](const char* body, const QByteArray& expected) {
            return krtest::waitFor([&] {
                civ.drain();
                civ.write(civRequest(body));
                for (;;) {
                    const QByteArray frame = civ.readFrame(1000);
                    if (frame.size() < 3 || quint8(frame[2]) == 0xE0)
                        return frame == expected;
                }
            }, 60000);
        };
        const QByteArray freq3573 = civReply("03 00 30 57 03 00");
        QString turned;
        {
            krtest::ProgramRun run(exe, prefix);
            QVERIFY(run.start());
            QVERIFY(ask("05 00 30 57 03 00", civReply("FB")));
            QVERIFY(ask("03", freq3573));
            if (!knob.isEmpty()) {
                // The whole block has reached the board: the field holds the
                // stored value before the turn.
                QVERIFY(krtest::waitFor([&] { return sim.value("get blockmark") == "1048577"; }, 30000));
                const QString before = sim.value("get " + knobField);
                QVERIFY(run.waitSaying([&] { return sim.inputHeld(); }));
                QVERIFY(sim.command(knob).startsWith("OK"));
                QVERIFY(krtest::waitFor([&] {
                    turned = sim.value("get " + knobField);
                    return !turned.isEmpty() && turned != before;
                }, 30000));
            }
            QVERIFY(run.stop(SIGTERM));
            QVERIFY2(run.exitCode() == 0, run.standardError().right(3000).constData());
            QVERIFY(run.logText().contains("parameters written back on quit"));
        }
        // A fresh board: what it is sent comes from the stored settings.
        sim.stop();
        QVERIFY(sim.start(simOptions));
        QVERIFY(civ.openNode(krtest::sysroot() + "/ext/civ"));
        {
            krtest::ProgramRun run(exe, prefix);
            QVERIFY(run.start());
            QVERIFY(ask("03", freq3573));
            if (!knob.isEmpty())
                QVERIFY2(krtest::waitFor([&] { return sim.value("get " + knobField) == turned; }, 30000),
                         qPrintable(sim.value("get " + knobField) + " != " + turned));
            QVERIFY(run.stop(SIGTERM));
        }
        sim.stop();
    }
};

KR_TEST_MAIN_CORE(TestStartup)
#include "tst_startup.moc"
