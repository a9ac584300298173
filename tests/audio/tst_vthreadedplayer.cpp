// The player's end hook against the simulated playback device: a clip that
// plays out, whose device stops taking audio, or that reaches its limit by
// the wall clock or the device's clock runs the hook once, in a thread of
// the player's, while the owner's thread processes no event; a key-on asked
// for after the end runs nothing.

#include "audiotestutil.h"
#include "vmediathread.h"
#include "vthreadedplayer.h"

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

using namespace audiotest;

namespace {

// The voice messages' device and format.
bool voiceDevice(QAudioDeviceInfo* device, QAudioFormat* format)
{
    const auto devices = QAudioDeviceInfo::availableDevices(QAudio::AudioOutput);
    for (const QAudioDeviceInfo& info : devices) {
        if (!info.deviceName().contains(QLatin1String("mixplayback")))
            continue;
        *device = info;
        format->setCodec(QStringLiteral("audio/pcm"));
        format->setSampleRate(16000);
        format->setSampleSize(16);
        format->setChannelCount(1);
        format->setSampleType(QAudioFormat::SignedInt);
        format->setByteOrder(QAudioFormat::LittleEndian);
        return true;
    }
    return false;
}

// `seconds` of a quiet tone, 16 kHz mono.
QByteArray clip(double seconds)
{
    QByteArray pcm(int(seconds * 16000) * 2, Qt::Uninitialized);
    auto* s = reinterpret_cast<qint16*>(pcm.data());
    for (int i = 0; i < pcm.size() / 2; ++i)
        s[i] = qint16((i % 16 < 8) ? 1000 : -1000);
    return pcm;
}

// Without processing events: until `pred` holds or `ms` have passed.
template <typename Pred>
bool holdUntil(Pred pred, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(5);
    }
    return true;
}

} // namespace

class TestVThreadedPlayer : public QObject
{
    Q_OBJECT
private slots:
    void init() { writeControl(QStringLiteral("speed 1\n")); }
    void cleanup()
    {
        writeControl(QStringLiteral("speed 1\nplayback.stall 0\n"));
        // A thread left to its device ends once the device moves again.
        QVERIFY(krtest::waitFor([] { return VMediaThread::liveThreads() == 0; }, 60000));
    }

    void endHookRunsInThePlayersThread_data()
    {
        QTest::addColumn<QString>("speed");
        QTest::addColumn<double>("seconds");   // the clip
        QTest::addColumn<int>("limitMs");      // 0: none
        QTest::addColumn<bool>("stall");       // the device stops taking audio once keyed
        QTest::addColumn<int>("why");
        QTest::newRow("played out") << "speed 4" << 2.0 << 0 << false << int(VThreadedPlayer::End::PlayedOut);
        QTest::newRow("device stalled") << "speed 1" << 30.0 << 0 << true << int(VThreadedPlayer::End::Stalled);
        // A device running behind: only the wall clock reaches the limit.
        QTest::newRow("limit, wall clock") << "speed 0.25" << 30.0 << 1500 << false << int(VThreadedPlayer::End::Limit);
        QTest::newRow("limit, device clock") << "speed 8" << 30.0 << 1500 << false << int(VThreadedPlayer::End::Limit);
    }
    void endHookRunsInThePlayersThread()
    {
        QFETCH(QString, speed);
        QFETCH(double, seconds);
        QFETCH(int, limitMs);
        QFETCH(bool, stall);
        QFETCH(int, why);
        writeControl(speed + QLatin1Char('\n'));
        QAudioDeviceInfo device;
        QAudioFormat format;
        QVERIFY2(voiceDevice(&device, &format), "no simulated playback device");
        auto player = std::make_unique<VThreadedPlayer>(device, format);
        int ended = 0;
        connect(player.get(), &VThreadedPlayer::ended, this, [&ended] { ++ended; });
        QSemaphore ran;
        std::atomic<int> runs{0};
        std::atomic<bool> ownersThread{false};
        QThread* const owner = QThread::currentThread();
        player->setEndHook([&] {
            ownersThread = QThread::currentThread() == owner;
            ++runs;
            ran.release();
        });
        player->setLimits(limitMs);
        player->play(clip(seconds));

        // From here on this thread processes no event until the hook ran.
        bool keyed = false;
        QVERIFY2(holdUntil([&] { return player->keyWhilePlaying([&] { keyed = true; }); }, 30000),
                 "the clip never went on the air");
        if (stall)
            writeControl(QStringLiteral("speed 1\nplayback.stall 1\n"));
        QVERIFY2(ran.tryAcquire(1, 60000), "the end hook never ran while the owner's thread was held");
        QVERIFY(keyed);
        QVERIFY2(!ownersThread, "the end hook ran in the owner's thread");
        // Once ended, a key-on runs nothing.
        bool lateKey = false;
        QVERIFY(!player->keyWhilePlaying([&] { lateKey = true; }));
        QVERIFY(!lateKey);

        // The owner hears of the end afterwards, and why.
        QVERIFY(krtest::waitFor([&] { return ended >= 1; }, 30000));
        QCOMPARE(int(player->end()), why);
        if (stall)
            QVERIFY2(player->quietMs() >= VPlaybackWatch::kStallMs, qPrintable(QString::number(player->quietMs())));
        writeControl(QStringLiteral("speed 8\nplayback.stall 0\n"));
        QVERIFY(krtest::waitFor([&] { return player->stopped(); }, 60000));
        QCOMPARE(runs.load(), 1);
        QCOMPARE(ended, 1);
        player.reset();
        QCOMPARE(runs.load(), 1);
    }

    // Stopped by its owner, a clip on the air ends there too, once.
    void stopEndsTheClipOnce()
    {
        QAudioDeviceInfo device;
        QAudioFormat format;
        QVERIFY(voiceDevice(&device, &format));
        VThreadedPlayer player(device, format);
        std::atomic<int> runs{0};
        player.setEndHook([&] { ++runs; });
        player.play(clip(30));
        QVERIFY(holdUntil([&] { return player.keyWhilePlaying([] {}); }, 30000));
        player.stop();
        QVERIFY(krtest::waitFor([&] { return player.stopped(); }, 30000));
        QCOMPARE(runs.load(), 1);
        QCOMPARE(int(player.end()), int(VThreadedPlayer::End::Stopped));
        QVERIFY(!player.keyWhilePlaying([] {}));
    }

    // The owner keys without a pause while the clip ends in the player's
    // thread (stopped, played out) or the guard's (the device stalled): the
    // end and the key-on meet under the air's lock, so no key-on runs after
    // the end, and the thread checker finds the two threads ordered. The
    // owner keeps keying until the player's thread has reported again, past
    // the moment an end taken outside the lock would show.
    void keyingWhileTheClipEnds_data()
    {
        QTest::addColumn<QString>("speed");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("how"); // stop, out, stall
        QTest::newRow("stopped") << "speed 1" << 30.0 << "stop";
        QTest::newRow("played out") << "speed 4" << 2.0 << "out";
        QTest::newRow("device stalled") << "speed 1" << 30.0 << "stall";
    }
    void keyingWhileTheClipEnds()
    {
        QFETCH(QString, speed);
        QFETCH(double, seconds);
        QFETCH(QString, how);
        writeControl(speed + QLatin1Char('\n'));
        QAudioDeviceInfo device;
        QAudioFormat format;
        QVERIFY2(voiceDevice(&device, &format), "no simulated playback device");
        VThreadedPlayer player(device, format);
        std::atomic<int> runs{0};
        player.setEndHook([&] { ++runs; });
        player.play(clip(seconds));
        QVERIFY2(holdUntil([&] { return player.keyWhilePlaying([] {}); }, 30000), "the clip never went on the air");
        if (how == QLatin1String("stop"))
            player.stop();
        else if (how == QLatin1String("stall"))
            writeControl(QStringLiteral("playback.stall 1\n"));

        int keyedAfterEnd = 0;
        QElapsedTimer t;
        t.start();
        bool onAir = true;
        while (onAir && t.elapsed() < 60000 * KR_TEST_TIME_FACTOR)
            onAir = player.keyWhilePlaying([&] { keyedAfterEnd += runs.load() > 0 ? 1 : 0; });
        QVERIFY2(!onAir, "the clip never ended");
        QElapsedTimer after;
        after.start();
        while (after.elapsed() < 4 * VThreadedPlayer::kReportMs)
            player.keyWhilePlaying([&] { ++keyedAfterEnd; });
        QCOMPARE(keyedAfterEnd, 0);
        QCOMPARE(runs.load(), 1);
        writeControl(QStringLiteral("speed 8\nplayback.stall 0\n"));
        QVERIFY(krtest::waitFor([&] { return player.stopped(); }, 60000));
        QCOMPARE(runs.load(), 1);
    }
};

KR_TEST_MAIN_CORE(TestVThreadedPlayer)

#include "tst_vthreadedplayer.moc"
