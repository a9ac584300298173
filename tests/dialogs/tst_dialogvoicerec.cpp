// The voice-message recorder: what it shows before and while recording,
// its progress and 90 s limit (driven through the slot, not waited for), a
// real recording from the simulated capture device that the player then
// labels, playback, and a capture that stalls while recording.

#include "../audio/audiotestutil.h"
#include "dialogtest.h"
#include "dialogvoicecall.h"
#include "dialogvoicerec.h"
#include "vpaths.h"
#include "vthreadedrecorder.h"
#include "vvoicewavheader.h"

#include <QAudioOutput>
#include <QDataStream>
#include <QLabel>
#include <QProgressBar>
#include <QtTest>

using namespace audiotest;

namespace {

// The number lands behind a fixed 0, so n must be a single digit: voiceFile(2) ends in
// /voice/voice_msg02, the same name the tests give the panel as its voiceFile member. The arg()
// call applies to the literal alone, so a percent sign in the application directory stays
// untouched.
QString voiceFile(int n) { return VPaths::appDir() + QStringLiteral("/voice/voice_msg0%1").arg(n); }

// Takes the first QLabel that findChild reaches, so the title must stay the first label in the
// panel. A panel without a label would be a null dereference here.
QString titleOf(QDialog* d) { return d->findChild<QLabel*>()->text(); }

// Looks at the recorder's state only. Its status settles separately, which is why tests that read
// the file afterwards also wait for LoadedStatus or UnloadedStatus.
bool recording(DialogVoiceRec* d) { return d->audioRecorder()->state() == QMediaRecorder::RecordingState; }

// F1, then a second of audio; false, with the recorder's error, when it does
// not record.
bool recordASecond(DialogVoiceRec* p, QString* error)
{
    dlgtest::tapKey(p, Qt::Key_F1);
    // Either outcome ends the wait, and an error counts as failure even if a second of audio was
    // reached.
    if (krtest::waitFor([p] { return p->audioRecorder()->duration() >= 1000 || p->audioRecorder()->error(); }, 60000)
        && !p->audioRecorder()->error())
        return true;
    *error = p->audioRecorder()->errorString() + QStringLiteral(" (no recording)");
    return false;
}

} // namespace

// Each panel test sets up its file and device, then hands the panel to dlgtest::run with a lambda
// that presses keys and closes it. What the lambda sees is copied into locals and compared after
// run returns, when the panel is no longer touched. Tests share the voice directory and the
// simulated device's control text, so each test that needs a message file has its own number, and
// one that stalls the device must put the control text back.
class TestDialogVoiceRec : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        parent = new QWidget;
        parent->resize(800, 480);
        parent->show();
        // A steady carrier to record, and the devices faster than real time.
        kraudio::FixtureSpec spec;
        // The tests rely on the 0.5 amplitude: the recording test expects an input level between
        // 0.3 and 0.7.
        spec.seconds = 2.0;
        spec.carrier(1000.0, 0.5);
        layFixture(spec);
        // This is the resting control text. The stall tests repeat the speed line beside
        // capture.stall and write this text again when they are done.
        writeControl(QStringLiteral("speed 4\n"));
    }
    void cleanupTestCase() { delete parent; }

    void opensIdleForItsMessage()
    {
        auto* d = new DialogVoiceRec(parent, nullptr, 0, 0, 800, 480);
        // The name is assigned after construction, so the title expected below can only be right
        // if the panel composes it later than its constructor.
        d->voiceFile = QStringLiteral("voice_msg03");
        QString title;
        QString time;
        dlgtest::run<DialogVoiceRec>(d, [&](DialogVoiceRec* p) {
            title = titleOf(p);
            time = p->timeLabel()->text();
            p->reject();
        });
        QCOMPARE(title, QStringLiteral(" VOICE RECORDER (voice_msg03): Idle"));
        // The idle clock shows the whole 90 s allowance as minutes and seconds.
        QCOMPARE(time, QStringLiteral("01:30"));
        // playsTheMessageBack opens its file before it makes a panel, so it needs this directory
        // to be there already.
        QVERIFY(QFileInfo(VPaths::appDir() + QStringLiteral("/voice")).isDir());
    }

    void progress_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("status");   // empty: the title does not change
        QTest::addColumn<int>("value");
        // One millisecond under the threshold: the title keeps its old text and the bar stays at
        // 0, not 1.
        QTest::newRow("below two seconds") << qint64(1999) << QString() << 0;
        QTest::newRow("two seconds") << qint64(2000) << "Recorded 2 sec" << 2;
        // Part seconds are cut off, not rounded: 45999 ms gives 45, although 46 is only 1 ms away.
        QTest::newRow("whole seconds") << qint64(45999) << "Recorded 45 sec" << 45;
        QTest::newRow("the limit") << qint64(90000) << "Recorded 90 sec" << 90;
    }
    // The panel is never run and nothing is recorded; the slot is called directly, so each row
    // checks only what one duration does to the title and the bar.
    void progress()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, status);
        QFETCH(int, value);
        DialogVoiceRec d(parent, nullptr, 0, 0, 800, 480);
        d.voiceFile = QStringLiteral("voice_msg01");
        // Gives the title a known text, which the row with an empty status expects to find
        // unchanged.
        d.showStatusBarMsg(QStringLiteral("Idle"));
        d.updateProgress(ms);
        QCOMPARE(titleOf(&d),
                 QStringLiteral(" VOICE RECORDER (voice_msg01): ") + (status.isEmpty() ? QStringLiteral("Idle") : status));
        QCOMPARE(d.progressBar()->value(), value);
    }

    void recordsThenThePlayerLabelsIt()
    {
        // An old file would let the header checks below pass without a new recording.
        QFile::remove(voiceFile(2));
        auto* d = new DialogVoiceRec(parent, nullptr, 0, 0, 800, 480);
        d->voiceFile = QStringLiteral("voice_msg02");
        QList<bool> enabledWhileRecording;
        QString indicatorWhileRecording;
        bool stoppedAtLimit = false;
        QString titleAfter;
        float levelSeen = 0.0f;
        QString error;
        dlgtest::run<DialogVoiceRec>(d, [&](DialogVoiceRec* p) {
            dlgtest::tapKey(p, Qt::Key_F1);
            if (!krtest::waitFor([p] { return recording(p) || p->audioRecorder()->error(); }, 60000)
                || p->audioRecorder()->error()) {
                error = p->audioRecorder()->errorString();
                p->reject();
                return;
            }
            enabledWhileRecording = {p->functionButton(0)->isEnabled(), p->functionButton(1)->isEnabled()};
            indicatorWhileRecording = p->recordIndicator()->text();
            // A little audio; the meter follows its level.
            QVERIFY(krtest::waitFor([p] { return p->audioRecorder()->duration() >= 1500; }, 60000));
            // Read while the recording still runs and has 1.5 s behind it, so the meter has had
            // audio to follow.
            levelSeen = p->inputLevel();
            // The limit stops the recording by itself.
            p->updateProgress(90000);
            stoppedAtLimit = krtest::waitFor([p] { return !recording(p); }, 30000);
            // The state can leave RecordingState before the file is finished. Waiting for the
            // status to settle makes sure the title and the header are read in their final form.
            QVERIFY(krtest::waitFor(
                [p] { return p->audioRecorder()->status() == QMediaRecorder::LoadedStatus
                             || p->audioRecorder()->status() == QMediaRecorder::UnloadedStatus; },
                30000));
            titleAfter = titleOf(p);
            p->reject();
        });
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(enabledWhileRecording, QList<bool>({false, false}));
        QVERIFY(indicatorWhileRecording.contains(QStringLiteral("color:red;")));
        QVERIFY(stoppedAtLimit);
        QCOMPARE(titleAfter, QStringLiteral(" VOICE RECORDER (voice_msg02): Stopped"));
        // The carrier is at half scale.
        QVERIFY2(levelSeen > 0.3f && levelSeen < 0.7f, qPrintable(QString::number(levelSeen)));

        QFile f(voiceFile(2));
        QVERIFY(f.open(QIODevice::ReadOnly));
        VVoiceWavHeader h;
        QVERIFY(h.read(&f));
        QCOMPARE(h.chunkId, QByteArray("RIFF"));
        QCOMPARE(h.waveId, QByteArray("WAVE"));
        QCOMPARE(h.dataId, QByteArray("data"));
        QCOMPARE(int(h.channels), 1);
        QCOMPARE(h.sampleRate, 16000u);
        QCOMPARE(int(h.bitsPerSample), 16);
        // The header takes 44 bytes and the samples fill the rest, so a data size left over from
        // the start of the recording would not match.
        QCOMPARE(qint64(h.dataSize), f.size() - 44);
        // At 16000 samples of 2 bytes, one second is 32000 bytes. The recording was stopped after
        // 1.5 s, which leaves half a second for audio lost in the pipeline.
        QVERIFY(h.dataSize >= 2 * 16000);   // at least a second was kept

        // Made only now, when the message is complete on disk, because its label is expected to
        // show that message's length.
        auto* player = new DialogVoiceCall(parent, nullptr, 0, 380, 800, 100);
        QString label;
        bool enabled = false;
        dlgtest::run<DialogVoiceCall>(player, [&](DialogVoiceCall* p) {
            // The player's buttons count from 0, so index 1 belongs to voice_msg02.
            label = p->buttonLabel(1);
            enabled = p->functionButton(1)->isEnabled();
            p->reject();
        });
        QVERIFY(enabled);
        // The expected seconds come from the header just read, since the length of a real
        // recording differs from run to run.
        QVERIFY2(label.contains(QStringLiteral(">%1 s</span>").arg(h.lengthSeconds())), qPrintable(label));
    }

    void playsTheMessageBack()
    {
        // A 3-second message of the player's format.
        QByteArray wav;
        {
            QDataStream out(&wav, QIODevice::WriteOnly);
            // QDataStream writes big-endian by default, while WAV numbers are little-endian. This
            // affects the << writes only; writeRawData copies bytes as they are.
            out.setByteOrder(QDataStream::LittleEndian);
            // 16000 mono samples of 2 bytes make 32000 bytes a second, so three seconds are 96000
            // bytes.
            const int bytes = 3 * 32000;
            out.writeRawData("RIFF", 4);
            // The RIFF size leaves out the first 8 bytes of the file: 44 - 8 = 36 header bytes
            // plus the data, here 96036.
            out << quint32(36 + bytes);
            out.writeRawData("WAVEfmt ", 8);
            // In order: format chunk length, PCM, one channel, sample rate, bytes per second,
            // bytes per sample frame and bits per sample. The rates must agree: 16000 * 2 = 32000.
            out << quint32(16) << quint16(1) << quint16(1) << quint32(16000) << quint32(32000) << quint16(2)
                << quint16(16);
            out.writeRawData("data", 4);
            out << quint32(bytes);
            out.writeRawData(QByteArray(bytes, '\x01').constData(), bytes);
        }
        QFile f(voiceFile(4));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(wav);
        f.close();
        auto* d = new DialogVoiceRec(parent, nullptr, 0, 0, 800, 480);
        d->voiceFile = QStringLiteral("voice_msg04");
        QString time;
        QList<bool> enabledWhilePlaying;
        QString indicator;
        int range = -1;
        QList<bool> enabledAfter;
        bool recordRefused = false;
        int bufferSizeLines = 0;
        // Has to exist before F2 is pressed, or the line about the buffer size would be missed.
        LogCapture log;
        dlgtest::run<DialogVoiceRec>(d, [&](DialogVoiceRec* p) {
            QVERIFY(p->audioOutput());
            dlgtest::tapKey(p, Qt::Key_F2);
            bufferSizeLines = log.count(QStringLiteral("Actual QAudioOutput bufferSize:"));
            time = p->timeLabel()->text();
            // For playback the bar's range is the length of the message, 3, in place of the
            // recording limit.
            range = p->progressBar()->maximum();
            enabledWhilePlaying = {p->functionButton(0)->isEnabled(), p->functionButton(1)->isEnabled()};
            indicator = p->recordIndicator()->text();
            // Recording is refused while the message plays.
            p->setRecorder(true);
            recordRefused = p->audioRecorder()->state() == QMediaRecorder::StoppedState;
            QVERIFY(krtest::waitFor([p] { return p->audioOutput()->state() == QAudio::StoppedState; }, 60000));
            // Read only after the output has stopped, as the end of playback is what enables the
            // buttons again.
            enabledAfter = {p->functionButton(0)->isEnabled(), p->functionButton(1)->isEnabled()};
            p->reject();
        });
        QCOMPARE(time, QStringLiteral("00:03"));
        QCOMPARE(range, 3);
        QCOMPARE(bufferSizeLines, 1);
        QCOMPARE(enabledWhilePlaying, QList<bool>({false, false}));
        QVERIFY(indicator.contains(QStringLiteral("color:white;")));
        QVERIFY(recordRefused);
        QCOMPARE(enabledAfter, QList<bool>({true, true}));
    }

    // The capture device stops delivering while recording: the panel says
    // so, ends the recording, leaves recording mode, and STOP and EXIT still
    // answer; once the pipeline lets go, the file's header declares the data
    // it holds. Released, the next recording turns recording mode on again.
    void stalledCaptureEndsTheRecording()
    {
        QFile::remove(voiceFile(3));
        auto* d = new DialogVoiceRec(parent, nullptr, 0, 0, 800, 480);
        d->voiceFile = QStringLiteral("voice_msg03");
        // Connected before the panel runs, so no mode change is missed. The order of the signals
        // is part of what is tested.
        QSignalSpy mode(d, &DialogVoiceRec::sig_recordingMode);
        QString error;
        QString title;
        QString indicator;
        bool stopped = false;
        QList<QVariant> modeAfterStall;
        dlgtest::run<DialogVoiceRec>(d, [&](DialogVoiceRec* p) {
            if (!recordASecond(p, &error)) {
                p->reject();
                return;
            }
            // Switched on only after a second of audio, so this is a device that fails midway, not
            // one that never delivered.
            writeControl(QStringLiteral("speed 4\ncapture.stall 1\n"));
            const QString report = QStringLiteral(" VOICE RECORDER (voice_msg03): No audio, recording stopped");
            QVERIFY(krtest::waitFor([&] { return titleOf(p) == report; }, 60000));
            indicator = p->recordIndicator()->text();
            // Takes the oldest signal out of the spy. It must be false, which also shows that the
            // first F1 sent no signal, and the spy is then empty for the second recording.
            modeAfterStall = mode.isEmpty() ? QList<QVariant>() : mode.takeFirst();
            // STOP comes after the panel has already ended the recording itself; it must not
            // replace the stall report in the title with "Stopped".
            dlgtest::tapKey(p, Qt::Key_F3);
            // The pipeline lets go once the device gives up on the stall.
            stopped = krtest::waitFor([p] { return !recording(p); }, 60000);
            QVERIFY(krtest::waitFor(
                [p] { return p->audioRecorder()->status() == QMediaRecorder::LoadedStatus
                             || p->audioRecorder()->status() == QMediaRecorder::UnloadedStatus; },
                60000));
            title = titleOf(p);
            QFile f(voiceFile(3));
            QVERIFY(f.open(QIODevice::ReadOnly));
            VVoiceWavHeader h;
            QVERIFY(h.read(&f));
            QVERIFY2(h.formatProblem().isEmpty(), qPrintable(h.formatProblem()));
            // Both sizes must match the real length. A file of 32044 bytes, for example, has to
            // declare 32000 data bytes and a RIFF size of 32036.
            QCOMPARE(qint64(h.dataSize), f.size() - 44);
            QCOMPARE(qint64(h.chunkSize), f.size() - 8);
            f.close();
            // The device must be released before F1, or the second recording would stall like the
            // first.
            writeControl(QStringLiteral("speed 4\ncapture.stall 0\n"));
            dlgtest::tapKey(p, Qt::Key_F1);
            QVERIFY(krtest::waitFor([p] { return recording(p) || p->audioRecorder()->error(); }, 60000));
            dlgtest::tapKey(p, Qt::Key_F3);
            QVERIFY(krtest::waitFor([p] { return !recording(p); }, 60000));
            p->reject();
        });
        writeControl(QStringLiteral("speed 4\n"));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(modeAfterStall, QList<QVariant>({false}));
        QCOMPARE(indicator, QString());
        QVERIFY(stopped);
        QCOMPARE(title, QStringLiteral(" VOICE RECORDER (voice_msg03): No audio, recording stopped"));
        // Only the second F1 may have added a signal since takeFirst; stopping that recording
        // normally sends none.
        QCOMPARE(mode.size(), 1);
        QCOMPARE(mode.first(), QList<QVariant>({true}));
        // The second recording's file is finished as well.
        QFile f(voiceFile(3));
        QVERIFY(f.open(QIODevice::ReadOnly));
        VVoiceWavHeader h;
        QVERIFY(h.read(&f));
        QCOMPARE(qint64(h.dataSize), f.size() - 44);
    }

    // EXIT while the stalled device still holds the pipeline: the panel
    // leaves the pipeline behind after its deadline, and the message file is
    // whole at once. A device that delivers nothing from the start counts as
    // stalled too.
    void exitWhileCaptureStalls_data()
    {
        QTest::addColumn<bool>("fromTheStart");
        QTest::newRow("after some audio") << false;
        QTest::newRow("from the start") << true;
    }
    void exitWhileCaptureStalls()
    {
        QFETCH(bool, fromTheStart);
        QFile::remove(voiceFile(1));
        // Set before the recording starts, so that not even the first buffer is delivered.
        if (fromTheStart)
            writeControl(QStringLiteral("speed 4\ncapture.stall 1\n"));
        auto* d = new DialogVoiceRec(parent, nullptr, 0, 0, 800, 480);
        d->voiceFile = QStringLiteral("voice_msg01");
        QSignalSpy mode(d, &DialogVoiceRec::sig_recordingMode);
        QString error;
        QString title;
        dlgtest::run<DialogVoiceRec>(d, [&](DialogVoiceRec* p) {
            if (fromTheStart) {
                dlgtest::tapKey(p, Qt::Key_F1);
            } else {
                if (!recordASecond(p, &error)) {
                    p->reject();
                    return;
                }
                // Audio still inside the pipeline's buffers when it hangs
                // never reaches the file: stall once some is on disk.
                if (!krtest::waitFor([] { return QFileInfo(voiceFile(1)).size() > VVoiceWavHeader::kSize; }, 60000)) {
                    error = QStringLiteral("no audio reached the file");
                    p->reject();
                    return;
                }
                writeControl(QStringLiteral("speed 4\ncapture.stall 1\n"));
            }
            const QString report = QStringLiteral(" VOICE RECORDER (voice_msg01): No audio, recording stopped");
            // An error also ends the wait, so a recorder that fails outright does not use up the
            // whole timeout.
            krtest::waitFor([&] { return titleOf(p) == report || p->audioRecorder()->error(); }, 60000);
            title = titleOf(p);
            error = p->audioRecorder()->errorString();
            // Pressed without waiting for the recorder to stop, because leaving while the device
            // still holds the pipeline is the case under test.
            dlgtest::tapKey(p, Qt::Key_F5);
        });
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(title, QStringLiteral(" VOICE RECORDER (voice_msg01): No audio, recording stopped"));
        QCOMPARE(mode.size(), 1);
        QCOMPARE(mode.first(), QList<QVariant>({false}));
        // Checked before the stall is lifted below, so the file has to be whole while the pipeline
        // is still stuck.
        QCOMPARE(voiceMessageProblem(voiceFile(1), fromTheStart ? 0 : 2), QString());
        // The recorder's thread gives up with the device and ends alone.
        writeControl(QStringLiteral("speed 4\n"));
        // Waits for the abandoned thread to end, so that it does not run on into the next test.
        QVERIFY(krtest::waitFor([] { return VThreadedRecorder::liveThreads() == 0; }, 60000));
    }

    void recordsWithoutAPlaybackDevice()
    {
        QFile::remove(voiceFile(5));
        // The playback device is looked up once, when the panel is made.
        const QString conf = krtest::sysroot() + QStringLiteral("/tmp/empty-asound.conf");
        QFile c(conf);
        QVERIFY(c.open(QIODevice::WriteOnly));
        // A configuration with only a comment defines no ALSA devices, so the panel finds nothing
        // to play on.
        c.write("# nothing\n");
        c.close();
        const QByteArray saved = qgetenv("ALSA_CONFIG_PATH");
        // Changed only around the constructor, where the playback device is looked up. It is
        // restored at once, so later ALSA lookups in this process do not see the empty
        // configuration.
        qputenv("ALSA_CONFIG_PATH", QFile::encodeName(conf));
        auto* d = new DialogVoiceRec(parent, nullptr, 0, 0, 800, 480);
        qputenv("ALSA_CONFIG_PATH", saved);
        d->voiceFile = QStringLiteral("voice_msg05");
        QVERIFY(!d->audioOutput());
        QString error;
        dlgtest::run<DialogVoiceRec>(d, [&](DialogVoiceRec* p) {
            // With no output object F2 has to do nothing, and above all must not keep the
            // following F1 from recording.
            dlgtest::tapKey(p, Qt::Key_F2);   // nothing to play with
            dlgtest::tapKey(p, Qt::Key_F1);
            if (!krtest::waitFor([p] { return p->audioRecorder()->duration() >= 1000 || p->audioRecorder()->error(); },
                                 60000)
                || p->audioRecorder()->error())
                error = p->audioRecorder()->errorString() + QStringLiteral(" (no recording)");
            dlgtest::tapKey(p, Qt::Key_F3);
            QVERIFY(krtest::waitFor([p] { return !recording(p); }, 30000));
            p->reject();
        });
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // More than the 44 header bytes, so at least some audio was stored.
        QVERIFY(QFileInfo(voiceFile(5)).size() > 44);
    }

private:
    // Made in initTestCase and deleted in cleanupTestCase; every panel in between is given it as
    // parent.
    QWidget* parent = nullptr;
};

KR_TEST_MAIN_GUI(TestDialogVoiceRec)
#include "tst_dialogvoicerec.moc"
