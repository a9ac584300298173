#include "audiotestutil.h"
#include "krtest.h"
#include "programrun.h"
#include "simharness.h"
#include "vvoicewavheader.h"

#include <QFile>
#include <QtTest>
#include <csignal>

// Both programs against the simulated board and audio devices: the capture
// device stops delivering while a voice message records. The recorder says
// so and takes the board out of recording mode, STOP and the next keys still
// answer, the message file's header declares the data it holds, and a quit
// signal ends the program with status 0 while a stalled capture is open.
// Deadlines only guard against a hang.
class TestVoiceRecorderSim : public QObject
{
    Q_OBJECT

    static QString voiceFile() { return krtest::sysroot() + QStringLiteral("/app/voice/voice_msg01"); }

private slots:
    void initTestCase()
    {
        // Something to record (the receive audio also watches the capture).
        kraudio::FixtureSpec spec;
        spec.seconds = 2.0;
        spec.carrier(1000.0, 0.5);
        audiotest::layFixture(spec);
    }

    void stalledCaptureWhileRecording_data()
    {
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QStringList>("simOptions");
        QTest::addColumn<int>("messagesKey");   // Ctrl+4
        QTest::addColumn<QString>("modeField"); // the board's recording mode
        QTest::newRow("kr570") << KR570_EXE << "kr570" << QStringList() << 198 << "rece";
        QTest::newRow("kr530") << KR530_EXE << "kr530" << QStringList({"--model", "kr530"}) << 199 << "voicerec";
    }
    void stalledCaptureWhileRecording()
    {
        QFETCH(QString, exe);
        QFETCH(QString, prefix);
        QFETCH(QStringList, simOptions);
        QFETCH(int, messagesKey);
        QFETCH(QString, modeField);
        audiotest::writeControl(QStringLiteral("speed 1\n"));
        QFile::remove(voiceFile());
        SimHarness sim;
        QVERIFY(sim.start(simOptions));
        krtest::ProgramRun run(exe, prefix);
        QVERIFY(run.start());
        // A pause after each key, as an operator leaves: a menu page acts on
        // the key after it is drawn.
        auto click = [&](int code) {
            const bool ok = sim.command(QStringLiteral("key click %1").arg(code)).startsWith("OK");
            QTest::qWait(1000);
            return ok;
        };
        auto mode = [&] { return sim.value(QStringLiteral("get ") + modeField); };
        auto logged = [&](const QString& text) {
            return (run.logText() + QString::fromUtf8(run.standardError())).count(text);
        };
        const int F1 = 204, F3 = 206;
        // Keys act once the delayed start-up is done.
        QVERIFY(krtest::waitFor([&] { return logged("Delay init finished") == 1; }, 60000));

        // The messages menu's second page, F1: the recorder for the first
        // message, the board in recording mode; F1 records.
        QVERIFY(click(messagesKey));
        QVERIFY(click(messagesKey));
        QVERIFY(click(F1));
        QVERIFY2(krtest::waitFor([&] { return mode() == "1"; }, 60000), qPrintable(mode()));
        // F1 again until it records: the panel takes keys once it runs, and
        // F1 while recording does nothing.
        QVERIFY(krtest::waitFor([&] { return QFileInfo(voiceFile()).size() > 44 + 32000 || !click(F1); }, 60000));
        QVERIFY(QFileInfo(voiceFile()).size() > 44 + 32000);

        audiotest::writeControl(QStringLiteral("speed 1\ncapture.stall 1\n"));
        QVERIFY(krtest::waitFor([&] { return logged("voice recorder: no audio for") == 1; }, 60000));
        QVERIFY2(krtest::waitFor([&] { return mode() == "0"; }, 60000), qPrintable(mode()));
        QVERIFY(click(F3));
        // Once the pipeline lets go, the file is finished.
        QVERIFY(krtest::waitFor([&] { return logged("recorder: sizes of") >= 1; }, 60000));
        {
            QFile f(voiceFile());
            QVERIFY(f.open(QIODevice::ReadOnly));
            VVoiceWavHeader h;
            QVERIFY(h.read(&f));
            QVERIFY2(h.formatProblem().isEmpty(), qPrintable(h.formatProblem()));
            QCOMPARE(qint64(h.dataSize), f.size() - VVoiceWavHeader::kSize);
            QVERIFY(h.dataSize >= 32000);
        }

        // The keys still answer: F1 records again, the board back in
        // recording mode, from a capture that is still stalled.
        QVERIFY2(krtest::waitFor([&] { return mode() == "1" || !click(F1); }, 60000), qPrintable(mode()));
        QCOMPARE(mode(), QStringLiteral("1"));
        QVERIFY(run.stop(SIGTERM, 60000));
        QCOMPARE(run.exitCode(), 0);
        QVERIFY(run.logText().contains(QStringLiteral("quit on signal %1").arg(SIGTERM)));
        audiotest::writeControl(QStringLiteral("speed 1\n"));
        sim.stop();
    }
};

KR_TEST_MAIN_CORE(TestVoiceRecorderSim)
#include "tst_voicerecorder_sim.moc"
