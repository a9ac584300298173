#include "audiotestutil.h"
#include "krtest.h"
#include "simprogramsession.h"

#include <QFile>
#include <QtTest>
#include <csignal>

// Both programs against the simulated board and audio devices: the capture
// device stops delivering while a voice message records, or before it
// starts. The recorder says so and takes the board out of recording mode,
// STOP and the next keys still answer, and the message file's header
// declares the data it holds, also when a quit signal ends the program while
// the media pipeline still holds the stalled device. Deadlines only guard
// against a hang.
namespace {

QString voiceFile() { return krtest::sysroot() + QStringLiteral("/app/voice/voice_msg01"); }

const int F1 = 204;
const int F3 = 206;

// The program of the test's row and its simulated board, driven by keys as
// an operator does, recording a voice message.
class RecorderSession : public krtest::SimProgramSession
{
public:
    RecorderSession()
        : m_messagesKey(krtest::rowValue<int>("messagesKey"))
        , m_modeField(krtest::rowValue<QString>("modeField"))
    {
    }
    ~RecorderSession() { audiotest::writeControl(QStringLiteral("speed 1\n")); }

    // The board's recording mode.
    QString mode() { return sim.value(QStringLiteral("get ") + m_modeField); }

    // The messages menu's second page, F1: the recorder for the first
    // message, the board in recording mode, the panel up. The board's mode
    // is asked for before the panel is made: a key sent before the panel
    // shows goes to the menu, which opens a second recorder over the same
    // message.
    bool openRecorder()
    {
        const QString shown = QStringLiteral("panel open: DialogVoiceRec");
        return click(m_messagesKey) && click(m_messagesKey) && click(F1)
            && krtest::waitFor([&] { return mode() == "1" && logged(shown) >= 1; }, 60000) && logged(shown) == 1;
    }

    // F1, then until the recording has started, as `started` tells. F1 is
    // pressed again only while the panel has not taken it (the pipeline
    // makes the message file when it starts), or once the panel has stopped
    // the recording for want of a first buffer, which a loaded machine can
    // be too slow to give in time: never while a recording runs. A key
    // arrives late on a loaded machine, and a second F1 taken after a stall
    // has stopped the recording would start a new one over the same file,
    // which the stalled device leaves empty.
    template <typename Pred>
    bool record(Pred started)
    {
        const QString stopped = QStringLiteral("voice recorder: no audio for");
        int presses = 0;
        while (presses < 3) {
            const int stops = logged(stopped);
            QFile::remove(voiceFile());
            if (!click(F1))
                return false;
            ++presses;
            if (!krtest::waitFor([] { return QFileInfo::exists(voiceFile()); }, 30000))
                continue;
            krtest::waitFor([&] { return started() || logged(stopped) > stops; }, 60000);
            if (started())
                return true;
            if (logged(stopped) == stops)
                break;
        }
        qWarning().noquote() << "recording not started after" << presses << "F1; the message file"
                             << (QFileInfo::exists(voiceFile()) ? "holds" : "is missing,")
                             << QFileInfo(voiceFile()).size() << "bytes; board mode" << mode();
        recorderSaid();
        return false;
    }

    // What the recorder said, for a failure.
    void recorderSaid()
    {
        const QStringList lines = run.logText().split(QLatin1Char('\n'));
        for (const QString& l : lines)
            if (l.contains(QLatin1String("recorder")) || l.contains(QLatin1String("F1")))
                qWarning().noquote() << "program:" << l.left(200);
    }

    // A recording of which more than a second reached the file; then the
    // capture stalls, until the recorder reports it.
    bool recordThenStall()
    {
        if (!record([] { return QFileInfo(voiceFile()).size() > 44 + 32000; }))
            return false;
        const QString stopped = QStringLiteral("voice recorder: no audio for");
        const int stops = logged(stopped);
        audiotest::writeControl(QStringLiteral("speed 1\ncapture.stall 1\n"));
        const bool ok = krtest::waitFor([&] { return logged(stopped) == stops + 1; }, 60000);
        if (!ok)
            recorderSaid();
        return ok;
    }

    // How the last quit ended, for a failure message.
    QString quitProblem()
    {
        return QStringLiteral("exit status %1, %2 state; log ends: %3; standard error ends: %4")
            .arg(run.exitCode())
            .arg(int(run.process().state()))
            .arg(run.logText().right(600), QString::fromUtf8(run.standardError().right(600)));
    }

private:
    int m_messagesKey;
    QString m_modeField;
};

QString messageFileProblem(qint64 atLeast) { return audiotest::voiceMessageProblem(voiceFile(), atLeast); }

void programs()
{
    QTest::addColumn<QString>("exe");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QStringList>("simOptions");
    QTest::addColumn<int>("messagesKey");   // Ctrl+4
    QTest::addColumn<QString>("modeField"); // the board's recording mode
    QTest::newRow("kr570") << KR570_EXE << "kr570" << QStringList() << 198 << "rece";
    QTest::newRow("kr530") << KR530_EXE << "kr530" << QStringList({"--model", "kr530"}) << 199 << "voicerec";
}

} // namespace

class TestVoiceRecorderSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Something to record (the receive audio also watches the capture).
        audiotest::layCarrier();
    }
    void init()
    {
        audiotest::writeControl(QStringLiteral("speed 1\n"));
        QFile::remove(voiceFile());
    }

    void stalledCaptureWhileRecording_data() { programs(); }
    void stalledCaptureWhileRecording()
    {
        RecorderSession s;
        QVERIFY(s.start());
        QVERIFY2(s.openRecorder(), qPrintable(s.mode()));
        QVERIFY(s.recordThenStall());
        QVERIFY2(krtest::waitFor([&] { return s.mode() == "0"; }, 60000), qPrintable(s.mode()));
        QVERIFY(s.click(F3));
        // The file is finished, and again once the pipeline lets go.
        QVERIFY(krtest::waitFor([&] { return s.logged("recorder: sizes of") >= 1; }, 60000));
        QVERIFY(krtest::waitFor([] { return messageFileProblem(32000).isEmpty(); }, 60000));

        // The keys still answer: F1 records again, the board back in
        // recording mode, from a capture that is still stalled.
        QVERIFY2(krtest::waitFor([&] { return s.mode() == "1" || !s.click(F1); }, 60000), qPrintable(s.mode()));
        QCOMPARE(s.mode(), QStringLiteral("1"));
        QVERIFY2(s.quit(), qPrintable(s.quitProblem()));
    }

    // A quit signal while the pipeline still waits on the stalled device:
    // the program ends at once and leaves a whole message behind.
    void quitWhileCaptureStalls_data() { programs(); }
    void quitWhileCaptureStalls()
    {
        RecorderSession s;
        QVERIFY(s.start());
        QVERIFY2(s.openRecorder(), qPrintable(s.mode()));
        QVERIFY(s.recordThenStall());
        QVERIFY2(s.quit(), qPrintable(s.quitProblem()));
        QCOMPARE(messageFileProblem(32000), QString());
    }

    // The device delivers nothing from the moment F1 starts the recording:
    // that is a stall as well, and the file the quit leaves is whole.
    void captureStalledBeforeRecording_data() { programs(); }
    void captureStalledBeforeRecording()
    {
        RecorderSession s;
        QVERIFY(s.start());
        QVERIFY2(s.openRecorder(), qPrintable(s.mode()));
        audiotest::writeControl(QStringLiteral("speed 1\ncapture.stall 1\n"));
        QVERIFY(s.record([&] { return s.logged("voice recorder: no audio for") >= 1; }));
        QVERIFY2(krtest::waitFor([&] { return s.mode() == "0"; }, 60000), qPrintable(s.mode()));
        QVERIFY2(s.quit(), qPrintable(s.quitProblem()));
        QCOMPARE(messageFileProblem(0), QString());
    }
};

KR_TEST_MAIN_CORE(TestVoiceRecorderSim)
#include "tst_voicerecorder_sim.moc"
