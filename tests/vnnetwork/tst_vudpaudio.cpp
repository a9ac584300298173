// The UDP audio server against the simulated "mixcapture" device, whose
// fixture carries one tone on the left channel and another on the right,
// and a client socket on 127.0.0.1: nothing sent before a client is heard,
// Speex frames of the left tone after it, exactly 101 frames after the
// client's last datagram, a missing device ending the loop at once, and the
// server built and destroyed while its audio loop runs.
#include "audiofixture.h"
#include "audioworker.h"
#include "udppeer.h"
#include "vudpaudio.h"

#include <QRegularExpression>
#include <QSaveFile>
#include <QSignalSpy>
#include <QThread>

#include <alsa/asoundlib.h>
#include <speex/speex.h>

#include <atomic>

#include <cmath>
#include <memory>

using namespace udptest;

namespace {

constexpr double LeftHz = 1000.0;
constexpr double RightHz = 2500.0;
constexpr int FrameSamples = 320;

// One second, looped by the device: whole cycles of both tones, small
// enough that the server's gain of 50 keeps them within 16 bits.
bool layStereoFixture()
{
    QByteArray raw;
    raw.reserve(16000 * 4);
    for (int i = 0; i < 16000; ++i) {
        const double t = i / 16000.0;
        const qint16 left = qint16(std::lround(200.0 * std::sin(2 * M_PI * LeftHz * t)));
        const qint16 right = qint16(std::lround(200.0 * std::sin(2 * M_PI * RightHz * t)));
        for (qint16 v : {left, right}) {
            raw.append(char(v & 0xFF));
            raw.append(char((v >> 8) & 0xFF));
        }
    }
    QSaveFile f(QString::fromStdString(kraudio::captureFixturePath(krtest::sysroot().toStdString())));
    return f.open(QIODevice::WriteOnly) && f.write(raw) == raw.size() && f.commit();
}

// The device's control file. Faster than real time: the test counts
// frames, not seconds.
bool writeControl(const QByteArray& extra = QByteArray())
{
    QSaveFile f(QString::fromStdString(kraudio::controlFilePath(krtest::sysroot().toStdString())));
    return f.open(QIODevice::WriteOnly) && f.write(QByteArray("speed 8\n") + extra) > 0 && f.commit();
}

double power(const QVector<float>& samples, double hz)
{
    double re = 0;
    double im = 0;
    for (int i = 0; i < samples.size(); ++i) {
        const double w = 2 * M_PI * hz * i / 16000.0;
        re += samples[i] * std::cos(w);
        im += samples[i] * std::sin(w);
    }
    return re * re + im * im;
}

// Decodes Speex wide-band frames into one stream of samples.
class Decoder
{
public:
    Decoder()
    {
        m_state = speex_decoder_init(&speex_wb_mode);
        speex_bits_init(&m_bits);
    }
    ~Decoder()
    {
        speex_bits_destroy(&m_bits);
        speex_decoder_destroy(m_state);
    }
    int frameSize() const
    {
        int n = 0;
        speex_decoder_ctl(m_state, SPEEX_GET_FRAME_SIZE, &n);
        return n;
    }
    bool decode(const QByteArray& frame, QVector<float>& out)
    {
        speex_bits_read_from(&m_bits, const_cast<char*>(frame.constData()), frame.size());
        QVector<float> pcm(FrameSamples);
        if (speex_decode(m_state, &m_bits, pcm.data()) != 0)
            return false;
        out += pcm;
        return true;
    }

private:
    void* m_state = nullptr;
    SpeexBits m_bits;
};

// The worker's every-tenth-block line: the object, the capture bytes
// waiting, the queue's samples, connected, the client and the block count.
struct BlockLine
{
    int capture = 0;
    int queue = 0;
    bool connected = false;
    int block = 0;
};

QList<BlockLine> blockLines()
{
    static const QRegularExpression re(
        QStringLiteral("^AudioWorker\\(0x[0-9a-f]+\\) (\\d+) (\\d+) (true|false) (\\S*) ?(\\d+)$"));
    QList<BlockLine> lines;
    for (const QString& text : LogCapture::texts()) {
        const QRegularExpressionMatch m = re.match(text);
        if (m.hasMatch())
            lines.append({m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3) == QLatin1String("true"),
                          m.captured(6).toInt()});
    }
    return lines;
}

// One worker in a thread of its own, on a free port of 127.0.0.1.
struct RunningWorker
{
    QThread thread;
    AudioWorker* worker = new AudioWorker;
    std::atomic<bool> finished{false};

    bool start()
    {
        worker->setBindAddress(QHostAddress::LocalHost);
        worker->moveToThread(&thread);
        QObject::connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
        QObject::connect(worker, &AudioWorker::sig_finishWork, worker, [this] { finished = true; },
                         Qt::DirectConnection);
        thread.start();
        QMetaObject::invokeMethod(worker, "doWork", Qt::QueuedConnection, Q_ARG(int, 0));
        return krtest::waitFor([this] { return worker->boundPort() != 0 || finished; });
    }

    ~RunningWorker()
    {
        worker->stop();
        thread.quit();
        thread.wait(30000);
    }
};

} // namespace

class TestVUdpAudio : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { LogCapture::clear(); }
    void nothingSentWithoutClient();
    void clientReceivesLeftToneThenConnectionCloses();
    void overrunRecoveredAndStallStillStops();
    void missingDeviceEndsAtOnce();
    void serverBuiltAndDestroyedWhileLooping();
};

void TestVUdpAudio::initTestCase()
{
    LogCapture::install();
    QVERIFY(layStereoFixture());
    QVERIFY(writeControl());
}

void TestVUdpAudio::nothingSentWithoutClient()
{
    RunningWorker w;
    QVERIFY(w.start());
    QVERIFY2(!w.finished, qPrintable(LogCapture::texts().join('\n')));
    // Thirty blocks converted: about 96 frames' worth of audio, none sent.
    QVERIFY2(krtest::waitFor([] { return blockLines().size() >= 3; }, 60000),
             qPrintable(LogCapture::texts().join('\n')));
    for (const BlockLine& l : blockLines()) {
        QVERIFY(!l.connected);
        // Drained frame by frame: less than a frame waits when a block comes.
        QVERIFY2(l.queue < FrameSamples, qPrintable(QString::number(l.queue)));
        QVERIFY(l.capture < int(2 * AudioWorker::Period * 4));
    }
    QCOMPARE(LogCapture::count(QStringLiteral("Connection Closed")), 0);
}

void TestVUdpAudio::clientReceivesLeftToneThenConnectionCloses()
{
    RunningWorker w;
    QVERIFY(w.start());
    Peer client;
    QVERIFY(client.bind());
    client.target = w.worker->boundPort();
    client.send(QByteArray("hello"));

    Decoder decoder;
    QCOMPARE(decoder.frameSize(), FrameSamples);
    // The 101st frame after the datagram is sent before "Connection Closed"
    // is logged, and loopback delivers it before the send returns.
    QVERIFY2(krtest::waitFor([] { return LogCapture::count(QStringLiteral("Connection Closed")) == 1; }, 60000),
             qPrintable(LogCapture::texts().join('\n')));
    QCOMPARE(LogCapture::find(QStringLiteral("Connection Closed")), QStringLiteral("default: Connection Closed"));
    QVector<float> audio;
    int frames = 0;
    while (client.socket.hasPendingDatagrams() && frames < 1000) {
        const QByteArray frame = client.receive(0);
        QVERIFY(frame.size() > 0 && frame.size() <= 200);
        QVERIFY(decoder.decode(frame, audio));
        ++frames;
    }
    QCOMPARE(frames, 101);

    // The left tone, not the right one, after the decoder's first frames.
    const QVector<float> settled = audio.mid(10 * FrameSamples);
    const double left = power(settled, LeftHz);
    const double right = power(settled, RightHz);
    double strongest = 0;
    double strongestHz = 0;
    for (double hz = 100; hz < 7900; hz += 50) {
        const double p = power(settled, hz);
        if (p > strongest) {
            strongest = p;
            strongestHz = hz;
        }
    }
    QCOMPARE(strongestHz, LeftHz);
    QVERIFY2(right < left / 10000, qPrintable(QStringLiteral("left %1 right %2").arg(left).arg(right)));

    // Silent until the client speaks again: two more logged blocks (twenty
    // periods, over sixty frames' worth) pass without a datagram.
    const int blocks = blockLines().size();
    QVERIFY(krtest::waitFor([&] { return blockLines().size() >= blocks + 2; }, 60000));
    QVERIFY(!client.socket.hasPendingDatagrams());
    client.send(QByteArray("again"));
    QVERIFY(!client.receive(30000).isNull());
    QVERIFY(krtest::waitFor([] { return LogCapture::count(QStringLiteral("Connection Closed")) == 2; }, 60000));
}

void TestVUdpAudio::overrunRecoveredAndStallStillStops()
{
    RunningWorker w;
    QVERIFY(w.start());
    QVERIFY(krtest::waitFor([] { return blockLines().size() >= 1; }, 60000));

    // An overrun: the device is prepared again and blocks keep coming.
    QVERIFY(writeControl("capture.xrun 1\n"));
    const int before = blockLines().size();
    QVERIFY(krtest::waitFor([&] { return blockLines().size() >= before + 2; }, 60000));
    QCOMPARE(LogCapture::count(QStringLiteral("Can't recovery from underrun")), 0);

    // The device delivers nothing more; stop() is still seen.
    QVERIFY(writeControl("capture.xrun 1\ncapture.stall 1\n"));
    const int stalledAt = blockLines().size();
    QVERIFY(krtest::waitFor([&] {
        const int now = blockLines().size();
        QThread::msleep(200);
        return now == blockLines().size() && now <= stalledAt + 1;
    }, 60000));
    w.worker->stop();
    QVERIFY(krtest::waitFor([&] { return w.finished.load(); }, 30000));
    QVERIFY(writeControl());
}

void TestVUdpAudio::missingDeviceEndsAtOnce()
{
    // A configuration that defines no "mixcapture".
    const QString conf = krtest::sysroot() + QStringLiteral("/etc/asound-empty.conf");
    QFile f(conf);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("# no devices\n");
    f.close();
    const QByteArray previous = qgetenv("ALSA_CONFIG_PATH");
    qputenv("ALSA_CONFIG_PATH", conf.toLocal8Bit());
    snd_config_update_free_global();

    AudioWorker worker;
    worker.setBindAddress(QHostAddress::LocalHost);
    QSignalSpy finished(&worker, &AudioWorker::sig_finishWork);
    worker.doWork(0);   // returns instead of looping
    QCOMPARE(finished.size(), 1);
    QVERIFY2(LogCapture::count(QStringLiteral("PCM Capture cannot be opened")) == 1,
             qPrintable(LogCapture::texts().join('\n')));
    QVERIFY(!LogCapture::find(QStringLiteral("cannot open device (mixcapture)")).isEmpty());

    qputenv("ALSA_CONFIG_PATH", previous);
    snd_config_update_free_global();
}

void TestVUdpAudio::serverBuiltAndDestroyedWhileLooping()
{
    for (int port : {VUdpAudio::AudioPort, VUdpAudio::CivPort}) {
        QUdpSocket probe;
        if (!probe.bind(QHostAddress(QHostAddress::LocalHost), quint16(port)))
            QSKIP(qPrintable(QStringLiteral("UDP port %1 is taken on this machine").arg(port)));
    }
    auto server = std::make_unique<VUdpAudio>(nullptr, QHostAddress::LocalHost);
    QVERIFY2(krtest::waitFor([] { return !blockLines().isEmpty(); }, 60000),
             qPrintable(LogCapture::texts().join('\n')));

    Peer civ;
    QVERIFY(civ.bind());
    civ.target = VUdpAudio::CivPort;
    civ.send(QByteArray::fromHex("fefea4e003fd"));
    const QString line = QStringLiteral("UDP CIV: 6 127.0.0.1 %1").arg(civ.port());
    QVERIFY(krtest::waitFor([&] { return LogCapture::count(line) == 1; }, 30000));

    // Returns (a hang would stop the test here), and within its limit.
    server.reset();
    QCOMPARE(LogCapture::count(QStringLiteral("did not end")), 0);
}

KR_TEST_MAIN_CORE(TestVUdpAudio)
#include "tst_vudpaudio.moc"
