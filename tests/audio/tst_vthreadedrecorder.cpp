// The recorder in its own thread against the simulated capture device: a
// recording's file is a whole message when it is stopped, when the device
// stalls and the pipeline does not let go, and when the device delivers
// nothing from the start; the owner never waits for the pipeline beyond its
// deadline, and a thread left behind finishes the file again and ends.

#include "audiotestutil.h"
#include "vthreadedrecorder.h"

#include <QAudioEncoderSettings>
#include <QElapsedTimer>
#include <QtTest>

#include <memory>

using namespace audiotest;

namespace {

QString messageFile() { return krtest::sysroot() + QStringLiteral("/tmp/voice_msg01"); }

QAudioEncoderSettings voiceSettings()
{
    QAudioEncoderSettings s;
    s.setCodec(QStringLiteral("audio/x-raw"));
    s.setSampleRate(16000);
    s.setChannelCount(1);
    s.setQuality(QMultimedia::NormalQuality);
    s.setEncodingMode(QMultimedia::ConstantQualityEncoding);
    return s;
}

void record(VThreadedRecorder* r)
{
    r->record(QStringLiteral("alsa:mixcapture"), voiceSettings(), QStringLiteral("audio/x-wav"),
              QUrl::fromLocalFile(messageFile()));
}

// The file's header is the radio's format and declares every byte after it.
void verifyWholeMessage(qint64 atLeast)
{
    QCOMPARE(voiceMessageProblem(messageFile(), atLeast), QString());
}

bool idle(const VThreadedRecorder& r)
{
    return r.status() == QMediaRecorder::LoadedStatus || r.status() == QMediaRecorder::UnloadedStatus;
}

} // namespace

class TestVThreadedRecorder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        layCarrier();
    }
    void init()
    {
        writeControl(QStringLiteral("speed 2\n"));
        QFile::remove(messageFile());
    }
    void cleanup()
    {
        writeControl(QStringLiteral("speed 2\n"));
        // A thread left to end alone gives up with its device, finishes the
        // file and frees itself; none outlives its test.
        QVERIFY(krtest::waitFor([] { return VThreadedRecorder::liveThreads() == 0; }, 60000));
    }

    void stoppedRecordingIsWhole()
    {
        VThreadedRecorder r;
        record(&r);
        QVERIFY(krtest::waitFor([&] { return r.duration() >= 1000 || r.error(); }, 60000));
        QVERIFY2(!r.error(), qPrintable(r.errorString()));
        r.stop();
        QVERIFY(krtest::waitFor([&] { return r.state() == QMediaRecorder::StoppedState && idle(r); }, 60000));
        verifyWholeMessage(16000);
    }

    // The device stops delivering and the pipeline holds on to it: STOP and
    // the owner's end each leave a whole file behind at once, the owner's end
    // within its deadline.
    void stalledPipelineLeavesAWholeFile()
    {
        LogCapture log;
        auto r = std::make_unique<VThreadedRecorder>();
        record(r.get());
        // Past the sink's buffer: a second of audio in the file.
        QVERIFY(krtest::waitFor([&] { return QFileInfo(messageFile()).size() > 44 + 32000 || r->error(); }, 60000));
        QVERIFY2(!r->error(), qPrintable(r->errorString()));
        writeControl(QStringLiteral("speed 2\ncapture.stall 1\n"));
        // The file stops growing.
        qint64 size = -1;
        QElapsedTimer still;
        still.start();
        QVERIFY(krtest::waitFor([&] {
            const qint64 now = QFileInfo(messageFile()).size();
            if (now != size) {
                size = now;
                still.restart();
            }
            return still.elapsed() > 1000;
        }, 60000));
        r->stop();
        verifyWholeMessage(32000);
        r.reset();
        QVERIFY(log.contains(QStringLiteral("its thread ends alone")));
        QCOMPARE(VThreadedRecorder::liveThreads(), 1);
        verifyWholeMessage(32000);
        // Released, the device lets the pipeline go; the thread's own finish
        // keeps the file whole.
        writeControl(QStringLiteral("speed 2\n"));
        QVERIFY(krtest::waitFor([] { return VThreadedRecorder::liveThreads() == 0; }, 60000));
        verifyWholeMessage(32000);
    }

    // Nothing comes from the device from the start: the pipeline opens the
    // file and writes nothing, and the stop leaves an empty message (a
    // header declaring no data) at once, without the pipeline.
    void deviceSilentFromTheStart()
    {
        writeControl(QStringLiteral("speed 2\ncapture.stall 1\n"));
        auto r = std::make_unique<VThreadedRecorder>();
        record(r.get());
        QVERIFY(krtest::waitFor([&] { return r->status() == QMediaRecorder::StartingStatus || r->error(); }, 60000));
        QVERIFY2(!r->error(), qPrintable(r->errorString()));
        QVERIFY(krtest::waitFor([&] { return QFileInfo::exists(messageFile()); }, 60000));
        r->stop();
        verifyWholeMessage(0);
        r.reset();
        verifyWholeMessage(0);
    }
};

KR_TEST_MAIN_CORE(TestVThreadedRecorder)
#include "tst_vthreadedrecorder.moc"
