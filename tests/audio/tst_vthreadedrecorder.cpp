// The recorder in its own thread against the simulated capture device: a
// recording's file is a whole message when it is stopped, when the device
// stalls and the pipeline does not let go, and when the device delivers
// nothing from the start; the owner never waits for the pipeline beyond its
// deadline, and a thread left behind finishes the file again and ends; what
// a pipeline left behind writes late never reaches the message.

#include "audiotestutil.h"
#include "vthreadedrecorder.h"

#include <QAudioEncoderSettings>
#include <QElapsedTimer>
#include <QtTest>

#include <memory>

#include <unistd.h>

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

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Records until a second of audio is in the file, then stalls the device
// and waits until the file stops growing: the pipeline holds on to the
// device. False (with the test failed) when it does not come to that.
bool recordUntilStalled(VThreadedRecorder* r)
{
    record(r);
    // Past the sink's buffer: a second of audio in the file.
    if (!krtest::waitFor([&] { return QFileInfo(messageFile()).size() > 44 + 32000 || r->error(); }, 60000)) {
        QTest::qFail("a second of audio reaches the file within 60 s", __FILE__, __LINE__);
        return false;
    }
    if (r->error()) {
        QTest::qFail(qPrintable(r->errorString()), __FILE__, __LINE__);
        return false;
    }
    writeControl(QStringLiteral("speed 2\ncapture.stall 1\n"));
    qint64 size = -1;
    QElapsedTimer still;
    still.start();
    if (!krtest::waitFor([&] {
            const qint64 now = QFileInfo(messageFile()).size();
            if (now != size) {
                size = now;
                still.restart();
            }
            return still.elapsed() > 1000;
        }, 60000)) {
        QTest::qFail("the stalled device's file stops growing within 60 s", __FILE__, __LINE__);
        return false;
    }
    return true;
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
        if (!recordUntilStalled(r.get()))
            return;
        r->stop();
        verifyWholeMessage(32000);
        r.reset();
        QVERIFY(log.contains(QStringLiteral("its thread ends alone")));
        QCOMPARE(VThreadedRecorder::liveThreads(), 1);
        verifyWholeMessage(32000);
        // Released, the device lets the pipeline go; the thread's own finish
        // keeps the file whole.
        writeControl(QStringLiteral("speed 2\ncapture.stall 0\n"));
        QVERIFY(krtest::waitFor([] { return VThreadedRecorder::liveThreads() == 0; }, 60000));
        verifyWholeMessage(32000);
    }

    // The owner goes while the pipeline holds the stalled device (the
    // program quits mid-recording) and the pipeline writes late, once the
    // device lets it go: the message stays as the owner left it, whole, and
    // what the pipeline writes late reaches only the file it opened.
    void pipelineWritingAfterItsOwnerLeavesTheMessageAlone()
    {
        auto r = std::make_unique<VThreadedRecorder>();
        if (!recordUntilStalled(r.get()))
            return;
        // A second name for the file the pipeline has open, to see it write.
        const QString pipelineFile = messageFile() + QStringLiteral(".pipeline");
        QFile::remove(pipelineFile);
        QCOMPARE(::link(QFile::encodeName(messageFile()).constData(), QFile::encodeName(pipelineFile).constData()), 0);
        // Taken while the owner is still there: the stop it leaves behind
        // may let the pipeline end its stream (and write) at once, before
        // its device lets go.
        const QByteArray pipelineBefore = contents(pipelineFile);
        r.reset();
        QCOMPARE(VThreadedRecorder::liveThreads(), 1);
        verifyWholeMessage(32000);
        const QByteArray left = contents(messageFile());

        // The device delivers again and the pipeline ends the stream it was
        // stopped in. Whether it still writes then is the media pipeline's
        // affair (it may have ended its stream at the stop, or drop what was
        // in flight), so a late write like its own (the header's sizes, more
        // data) is also made here through the file it opened.
        writeControl(QStringLiteral("speed 2\ncapture.stall 0\n"));
        QVERIFY2(krtest::waitFor([] { return VThreadedRecorder::liveThreads() == 0; }, 60000),
                 "the released pipeline lets its thread end within 60 s");
        const bool pipelineWrote = contents(pipelineFile) != pipelineBefore;
        {
            QFile late(pipelineFile);
            QVERIFY(late.open(QIODevice::ReadWrite));
            QVERIFY(late.seek(4));
            QCOMPARE(late.write(QByteArray(4, '\x7f')), qint64(4));
            QVERIFY(late.seek(late.size()));
            QCOMPARE(late.write(QByteArray(3200, '\x11')), qint64(3200));
        }
        verifyWholeMessage(32000);
        QVERIFY2(contents(messageFile()) == left,
                 pipelineWrote ? "the message changed after its owner had gone (the pipeline wrote too)"
                               : "the message changed after its owner had gone");
        QFile::remove(pipelineFile);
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
