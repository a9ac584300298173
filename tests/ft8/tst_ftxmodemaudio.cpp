// The FT8 decoder on the simulated capture device: the capture worker's
// sliding windows (DC-blocked first channel, a quarter window apart), one
// message decoded from a fixture through both workers, and a missing fixture.
// audiofixture.h names a member "signals": it goes before any Qt header.
#include "audiotestutil.h"
#include "ft8signal.h"

#include "krtest.h"

#include "ftxmodemaudio.h"
#include "ftxmodemworker.h"
#include "vftxmodem.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cstdio>
#include <memory>

namespace {

constexpr int kWindow = 240000;
constexpr int kAdvance = 60000;

// 300 000 frames (18.75 s, so the device starts at frame 0): one message at
// 1500 Hz from 0.5 s at -5 dB in 2500 Hz.
kraudio::FixtureSpec messageFixture()
{
    kraudio::FixtureSpec s;
    s.seconds = 300000.0 / 16000;
    bool ok = false;
    s.add(std::make_shared<ft8signal::Ft8Signal>(
        ft8signal::Ft8Signal::fromText("CQ K1ABC FN42", 1500, 0.5, 0.05, &ok)));
    s.snr(-5, 2500);
    s.seed = 11;
    return s;
}

// The DC blocker over the fixture's first channel, its state carried on.
struct DcBlocker {
    float in = 0, out = 0;
    QVector<float> run(const std::vector<int16_t>& stereo, int first, int count)
    {
        QVector<float> y(count);
        for (int i = 0; i < count; ++i) {
            const float x = stereo[size_t(first + i) * 2] * (1.0f / 32768.0f);
            y[i] = (x - in) + 0.995f * out;
            in = x;
            out = y[i];
        }
        return y;
    }
};

} // namespace

class TestFTxModemAudio : public QObject {
    Q_OBJECT

private slots:
    // The first window is frames 0 .. 239 999 after the DC blocker; the
    // second starts 60 000 frames later, the filter running on.
    void slidingWindows()
    {
        const kraudio::FixtureSpec spec = messageFixture();
        audiotest::layFixture(spec);
        audiotest::writeControl("speed 0\n");
        const std::vector<int16_t> frames = kraudio::renderFixture(spec);
        QVERIFY(frames.size() >= size_t(kWindow + kAdvance) * 2);

        QThread thread;
        auto* audio = new FTxModemAudio(nullptr);
        QCOMPARE(audio->init("mixcapture", SND_PCM_STREAM_CAPTURE, SND_PCM_FORMAT_S16_LE, 16000, 2, 1024), 0);
        audio->moveToThread(&thread);
        connect(&thread, &QThread::finished, audio, &QObject::deleteLater);
        QList<QVector<float>> windows;
        connect(audio, &FTxModemAudio::decoderDataSource, this, [&](const QVector<float>& w) {
            if (windows.size() < 2)
                windows.append(w);
            else
                audio->stop();
        });
        thread.start();
        QMetaObject::invokeMethod(audio, &FTxModemAudio::start, Qt::QueuedConnection);
        const bool two = krtest::waitFor([&] { return windows.size() >= 2; }, 60000);
        audio->stop();
        thread.quit();
        QVERIFY(thread.wait(60000));
        QVERIFY(two);

        DcBlocker dc;
        const QVector<float> first = dc.run(frames, 0, kWindow);
        const QVector<float> second = dc.run(frames, kAdvance, kWindow);
        QCOMPARE(windows[0].size(), kWindow);
        QCOMPARE(windows[1].size(), kWindow);
        for (int i = 0; i < kWindow; i += 997) {
            QVERIFY2(qAbs(windows[0][i] - first[i]) < 1e-5f, qPrintable(QString("first window, sample %1").arg(i)));
            QVERIFY2(qAbs(windows[1][i] - second[i]) < 1e-5f, qPrintable(QString("second window, sample %1").arg(i)));
        }
    }

    // Both workers: the first pass's line has the text, the time (to a half
    // symbol, measured at the analysis frame's start) and the frequency.
    void decodesFixtureMessage()
    {
        audiotest::layFixture(messageFixture());
        audiotest::writeControl("speed 4\n");
        VFTxModem modem;
        QStringList first;
        connect(modem.decoderWorker, &FTxModemWorker::decodeMessage, this, [&](const QStringList& lines) {
            if (first.isEmpty())
                first = lines;
        });
        QVERIFY(krtest::waitFor([&] { return !first.isEmpty(); }, 120000));
        QCOMPARE(first.size(), 1);
        char text[64] = {};
        int snr = 0;
        double time = 0, freq = 0;
        QCOMPARE(std::sscanf(first[0].toLatin1().constData() + 8, "%d %lf %lf ~  %63[^\n]", &snr, &time, &freq, text), 4);
        QCOMPARE(QString(text), QString("CQ K1ABC FN42"));
        QVERIFY2(qAbs(time - (0.5 - 0.4 / 6.25)) <= 0.08, qPrintable(first[0]));
        QVERIFY2(qAbs(freq - 1500) <= 3.125, qPrintable(first[0]));
    }

    // No fixture: the opening fails and is logged, the capture loop says it
    // has no device, and deleting the decoder wakes it at once.
    void missingFixture()
    {
        QFile::remove(QString::fromStdString(kraudio::captureFixturePath(audiotest::root())));
        audiotest::LogCapture log;
        auto* modem = new VFTxModem(nullptr);
        QVERIFY(krtest::waitFor([&] { return log.contains("no pcm record device"); }, 30000));
        QVERIFY(log.contains("[ERR] cannot open device (mixcapture)"));
        QElapsedTimer t;
        t.start();
        delete modem;
        QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
    }
};

KR_TEST_MAIN_CORE(TestFTxModemAudio)
#include "tst_ftxmodemaudio.moc"
