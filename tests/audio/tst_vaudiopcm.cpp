// vaudio_pcm_t against the simulated "mixcapture" and "mixplayback"
// devices: what it asks for and is granted, failed opens, and the recovery
// step through real ALSA calls with faults injected by the devices.

#include "audiotestutil.h"
#include "vaudiopcm.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace audiotest;

namespace {

std::unique_ptr<vaudio_pcm_t> openPcm(const char* name, snd_pcm_stream_t stream, unsigned rate = 16000,
                                      unsigned channels = 2, snd_pcm_uframes_t period = 2048)
{
    return std::make_unique<vaudio_pcm_t>(name, stream, SND_PCM_FORMAT_S16_LE, rate, channels, period, 8192);
}

snd_pcm_uframes_t ringSize(snd_pcm_t* h)
{
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_malloc(&hw);
    snd_pcm_uframes_t ring = 0;
    if (snd_pcm_hw_params_current(h, hw) == 0)
        snd_pcm_hw_params_get_buffer_size(hw, &ring);
    snd_pcm_hw_params_free(hw);
    return ring;
}

// A fixture whose frame i carries i in its two channels (low and high 15
// bits), so a read shows which fixture frames it got.
void layRamp(std::size_t frames)
{
    QFile f(QString::fromStdString(kraudio::captureFixturePath(root())));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    std::vector<int16_t> v(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        v[2 * i] = int16_t(i & 0x7fff);
        v[2 * i + 1] = int16_t(i >> 15);
    }
    f.write(reinterpret_cast<const char*>(v.data()), qint64(v.size() * 2));
}

// Runs a call that may block in a thread of its own. A call that has not
// returned by the deadline fails the row instead of holding the test until
// ctest's limit (as a std::async future's destructor would): it is handed
// `release`, waited for a little longer, and else left running with its own
// share of what it uses.
class GuardedCall
{
public:
    explicit GuardedCall(std::function<qlonglong()> call)
        : m_state(std::make_shared<State>())
    {
        m_thread = std::thread([state = m_state, call = std::move(call)] {
            const qlonglong n = call();
            std::lock_guard<std::mutex> lock(state->mutex);
            state->result = n;
            state->done = true;
            state->cv.notify_all();
        });
    }
    ~GuardedCall()
    {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        const bool done = m_state->done;
        lock.unlock();
        if (done)
            m_thread.join();
        else
            m_thread.detach();
    }

    // Whether the call returned within `deadline`.
    bool wait(std::chrono::seconds deadline, const std::function<void()>& release)
    {
        if (waitDone(deadline))
            return true;
        release();
        waitDone(std::chrono::seconds(30));
        return false;
    }
    qlonglong result() const
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->result;
    }

private:
    struct State
    {
        mutable std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
        qlonglong result = 0;
    };
    bool waitDone(std::chrono::seconds limit)
    {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        return m_state->cv.wait_for(lock, limit, [this] { return m_state->done; });
    }
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

std::size_t rampIndex(const char* buffer, std::size_t frame)
{
    const auto* s = reinterpret_cast<const int16_t*>(buffer);
    return std::size_t(uint16_t(s[2 * frame])) | (std::size_t(uint16_t(s[2 * frame + 1])) << 15);
}

} // namespace

class TestVAudioPcm : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QFile::remove(QString::fromStdString(kraudio::playbackOutputPath(root())));
        writeControl(QStringLiteral("speed 0\n"));
        layRamp(16000);
    }

    void grantsWhatTheRadioDeviceWould_data()
    {
        QTest::addColumn<bool>("capture");
        QTest::addColumn<unsigned>("rate");
        QTest::addColumn<qulonglong>("period");
        QTest::addColumn<qulonglong>("granted");
        QTest::addColumn<bool>("rateWarning");
        QTest::newRow("modem capture, period 2048") << true << 16000u << 2048ull << 8192ull << false;
        QTest::newRow("modem playback, period 2048") << false << 16000u << 2048ull << 8192ull << false;
        QTest::newRow("receive capture, period 1024") << true << 16000u << 1024ull << 4096ull << false;
        QTest::newRow("48 kHz asked, 16 kHz granted") << true << 48000u << 1024ull << 4096ull << true;
    }
    void grantsWhatTheRadioDeviceWould()
    {
        QFETCH(bool, capture);
        QFETCH(unsigned, rate);
        QFETCH(qulonglong, period);
        QFETCH(qulonglong, granted);
        QFETCH(bool, rateWarning);
        LogCapture log;
        auto pcm = openPcm(capture ? "mixcapture" : "mixplayback",
                           capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK, rate, 2, period);
        QVERIFY(pcm->opened());
        QCOMPARE(qulonglong(pcm->period_request), granted);
        QCOMPARE(qulonglong(pcm->period), granted);
        QCOMPARE(qulonglong(pcm->buffer_bytes), granted * 2 * 2);
        QCOMPARE(pcm->rate, 16000u);
        QCOMPARE(pcm->channels, 2u);
        QCOMPARE(QString::fromLatin1(pcm->name), QString::fromLatin1(capture ? "mixcapture" : "mixplayback"));
        // A ring of four periods, not the device's largest.
        QCOMPARE(qulonglong(ringSize(pcm->handle)), granted * vaudio_pcm_t::kRingPeriods);
        QVERIFY(std::all_of(pcm->buffer, pcm->buffer + pcm->buffer_bytes, [](char c) { return c == 0; }));
        QCOMPARE(log.contains(QStringLiteral("Warning!Rate doesn't match (requested 48000Hz, get 16000Hz)")),
                 rateWarning);
        QVERIFY(log.contains(QStringLiteral("created")));
    }

    void failedOpenIsLoggedAndSafe_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("removeFixture");
        QTest::addColumn<unsigned>("channels");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown device") << "nosuchpcm" << false << 2u << "cannot open device (nosuchpcm)";
        QTest::newRow("missing fixture") << "mixcapture" << true << 2u << "cannot open device (mixcapture)";
        QTest::newRow("mono refused") << "mixcapture" << false << 1u << "cannot set channel num for device (mixcapture)";
    }
    void failedOpenIsLoggedAndSafe()
    {
        QFETCH(QString, device);
        QFETCH(bool, removeFixture);
        QFETCH(unsigned, channels);
        QFETCH(QString, message);
        if (removeFixture)
            QVERIFY(QFile::remove(QString::fromStdString(kraudio::captureFixturePath(root()))));
        LogCapture log;
        auto pcm = openPcm(device.toLatin1().constData(), SND_PCM_STREAM_CAPTURE, 16000, channels);
        QVERIFY(!pcm->opened());
        QVERIFY(!pcm->buffer);
        QVERIFY2(log.contains(message), qPrintable(log.lines().join('\n')));
        QVERIFY(log.contains(QStringLiteral("cannot create")));
        pcm.reset();
        QVERIFY(log.contains(QStringLiteral("destroyed")));
    }

    void deviceGoesOneWay()
    {
        auto pcm = openPcm("mixcapture", SND_PCM_STREAM_PLAYBACK);
        QVERIFY(!pcm->opened());
    }

    void xrunRecoverLeavesOtherCodes_data()
    {
        QTest::addColumn<int>("err");
        QTest::newRow("EAGAIN") << -EAGAIN;
        QTest::newRow("EIO") << -EIO;
        QTest::newRow("EBADFD") << -EBADFD;
    }
    void xrunRecoverLeavesOtherCodes()
    {
        QFETCH(int, err);
        auto pcm = openPcm("mixcapture", SND_PCM_STREAM_CAPTURE);
        QVERIFY(pcm->opened());
        const snd_pcm_state_t before = snd_pcm_state(pcm->handle);
        QCOMPARE(vaudio_pcm_t::xrun_recover(pcm->handle, err), err);
        QCOMPARE(snd_pcm_state(pcm->handle), before);
    }

    // Capture hands out the fixture frame by frame, looped.
    void captureReadsTheFixtureLooped()
    {
        auto pcm = openPcm("mixcapture", SND_PCM_STREAM_CAPTURE);
        QVERIFY(pcm->opened());
        std::size_t expected = 0;
        for (int pass = 0; pass < 4; ++pass) {
            const snd_pcm_sframes_t n = snd_pcm_readi(pcm->handle, pcm->buffer, pcm->period_request);
            QCOMPARE(qlonglong(n), qlonglong(pcm->period_request));
            for (snd_pcm_sframes_t i = 0; i < n; ++i, expected = (expected + 1) % 16000)
                QCOMPARE(rampIndex(pcm->buffer, std::size_t(i)), expected);
        }
    }

    // Faults the device injects, seen and recovered through real ALSA calls.
    void faultsAreRecovered_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("capture");
        QTest::newRow("capture over-run") << "capture.xrun" << -EPIPE << true;
        QTest::newRow("capture suspend") << "capture.suspend" << -ESTRPIPE << true;
        QTest::newRow("playback under-run") << "playback.xrun" << -EPIPE << false;
        QTest::newRow("playback suspend") << "playback.suspend" << -ESTRPIPE << false;
    }
    void faultsAreRecovered()
    {
        QFETCH(QString, fault);
        QFETCH(int, error);
        QFETCH(bool, capture);
        auto pcm = openPcm(capture ? "mixcapture" : "mixplayback",
                           capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK);
        QVERIFY(pcm->opened());
        auto move = [&] {
            return capture ? snd_pcm_readi(pcm->handle, pcm->buffer, pcm->period_request)
                           : snd_pcm_writei(pcm->handle, pcm->buffer, pcm->period_request);
        };
        QCOMPARE(qlonglong(move()), qlonglong(pcm->period_request));
        QCOMPARE(qlonglong(move()), qlonglong(pcm->period_request));
        writeControl(QStringLiteral("speed 0\n%1 1\n").arg(fault));
        snd_pcm_sframes_t n = 0;
        for (int i = 0; i < 8 && n >= 0; ++i)
            n = move();
        QCOMPARE(int(n), error);
        QCOMPARE(vaudio_pcm_t::xrun_recover(pcm->handle, int(n)), 0);
        // Once recovered it moves whole periods again, and the fault is not
        // repeated.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(qlonglong(move()), qlonglong(pcm->period_request));
    }

    void failingReadReportsAnError()
    {
        auto pcm = openPcm("mixcapture", SND_PCM_STREAM_CAPTURE);
        QVERIFY(pcm->opened());
        QCOMPARE(qlonglong(snd_pcm_readi(pcm->handle, pcm->buffer, 1024)), 1024ll);
        writeControl(QStringLiteral("speed 0\ncapture.fail 2\n"));
        QCOMPARE(qlonglong(snd_pcm_readi(pcm->handle, pcm->buffer, 1024)), qlonglong(-EIO));
        QCOMPARE(qlonglong(snd_pcm_readi(pcm->handle, pcm->buffer, 1024)), qlonglong(-EIO));
        QCOMPARE(qlonglong(snd_pcm_readi(pcm->handle, pcm->buffer, 1024)), 1024ll);
    }

    // Faults counted before a device was opened belong to earlier opens.
    void oldFaultsAreNotReplayed()
    {
        writeControl(QStringLiteral("speed 0\ncapture.xrun 5\ncapture.fail 3\n"));
        auto pcm = openPcm("mixcapture", SND_PCM_STREAM_CAPTURE);
        QVERIFY(pcm->opened());
        for (int i = 0; i < 3; ++i)
            QCOMPARE(qlonglong(snd_pcm_readi(pcm->handle, pcm->buffer, pcm->period_request)),
                     qlonglong(pcm->period_request));
    }

    void playbackAppendsWhatIsWritten()
    {
        auto pcm = openPcm("mixplayback", SND_PCM_STREAM_PLAYBACK, 16000, 2, 256);
        QVERIFY(pcm->opened());
        QByteArray written;
        for (int pass = 0; pass < 3; ++pass) {
            for (unsigned long i = 0; i < pcm->buffer_bytes; ++i)
                pcm->buffer[i] = char(i * 7 + pass);
            QCOMPARE(qlonglong(snd_pcm_writei(pcm->handle, pcm->buffer, pcm->period_request)),
                     qlonglong(pcm->period_request));
            written.append(pcm->buffer, int(pcm->buffer_bytes));
        }
        QCOMPARE(snd_pcm_drain(pcm->handle), 0);
        QCOMPARE(playbackOutput(), written);
    }

    // In real time a period becomes readable only once its time has passed:
    // right after the start there is less than a period, and waiting brings
    // whole periods, frame-exact.
    void realTimeCaptureIsPaced()
    {
        writeControl(QStringLiteral("speed 1\n"));
        // Periods of 1024 frames (64 ms), a ring of 256 ms: room for a busy
        // machine to be late without an over-run.
        auto pcm = openPcm("mixcapture", SND_PCM_STREAM_CAPTURE, 16000, 2, 256);
        QVERIFY(pcm->opened());
        QCOMPARE(snd_pcm_start(pcm->handle), 0);
        QVERIFY(snd_pcm_avail(pcm->handle) < snd_pcm_sframes_t(pcm->period));
        std::size_t got = 0;
        std::size_t expected = 0;
        while (got < 4096) {
            const int w = snd_pcm_wait(pcm->handle, 5000);
            const snd_pcm_sframes_t avail = snd_pcm_avail(pcm->handle);
            if (avail == -EPIPE) {
                // A machine too busy to keep up over-ran the ring (the wait
                // may already have failed on it): the device goes on from
                // the frame after the last one taken.
                QCOMPARE(vaudio_pcm_t::xrun_recover(pcm->handle, int(avail)), 0);
                QCOMPARE(snd_pcm_start(pcm->handle), 0);
                continue;
            }
            QVERIFY2(w > 0, qPrintable(QString::number(w)));
            QVERIFY2(avail >= snd_pcm_sframes_t(pcm->period), qPrintable(QString::number(avail)));
            const snd_pcm_sframes_t n = snd_pcm_readi(pcm->handle, pcm->buffer, pcm->period);
            QCOMPARE(qlonglong(n), qlonglong(pcm->period));
            for (snd_pcm_sframes_t i = 0; i < n; ++i, ++expected)
                QCOMPARE(rampIndex(pcm->buffer, std::size_t(i)), expected % 16000);
            got += std::size_t(n);
        }
    }

    // A device that stops delivering: waits time out, nothing comes, and
    // it carries on once released.
    void stalledCaptureDeliversNothing()
    {
        writeControl(QStringLiteral("speed 1\n"));
        auto pcm = openPcm("mixcapture", SND_PCM_STREAM_CAPTURE, 16000, 2, 256);
        QVERIFY(pcm->opened());
        QCOMPARE(snd_pcm_start(pcm->handle), 0);
        QVERIFY(snd_pcm_wait(pcm->handle, 5000) > 0);
        writeControl(QStringLiteral("speed 1\ncapture.stall 1\n"));
        // Take what came before the stall was seen.
        auto takeAll = [&] {
            snd_pcm_sframes_t a;
            while ((a = snd_pcm_avail(pcm->handle)) > 0) {
                const auto n = std::min<snd_pcm_uframes_t>(snd_pcm_uframes_t(a), pcm->period);
                if (snd_pcm_readi(pcm->handle, pcm->buffer, n) != snd_pcm_sframes_t(n))
                    return false;
            }
            return a == 0;
        };
        for (int i = 0; i < 4; ++i) {
            QVERIFY(takeAll());
            snd_pcm_wait(pcm->handle, 50);
        }
        QVERIFY(takeAll());
        QCOMPARE(snd_pcm_wait(pcm->handle, 200), 0);
        QCOMPARE(qlonglong(snd_pcm_avail(pcm->handle)), 0ll);
        writeControl(QStringLiteral("speed 1\ncapture.stall 0\n"));
        // The release is seen when the reader next asks for the position, as
        // a reader does after its wait timed out, and nothing is made up for
        // the stall. Asked once: snd_pcm_avail asks twice, and the device may
        // rightly move on between the two on a loaded machine.
        QCOMPARE(qlonglong(snd_pcm_avail_update(pcm->handle)), 0ll);
        QVERIFY(snd_pcm_wait(pcm->handle, 5000) > 0);
        QVERIFY(snd_pcm_avail(pcm->handle) >= snd_pcm_sframes_t(pcm->period));
    }

    // A running device that moves no period for the kernel's limit (10 s)
    // fails the blocked call with -EIO, as a driver does, so a reader that
    // waits without a deadline of its own is not held for ever. Released,
    // the device moves frames again. The deadlines only guard against a
    // hang; the lower bound shows the limit is not cut short.
    void stalledDeviceFailsTheBlockedCall_data()
    {
        QTest::addColumn<bool>("capture");
        QTest::newRow("capture read") << true;
        QTest::newRow("playback write") << false;
    }
    void stalledDeviceFailsTheBlockedCall()
    {
        QFETCH(bool, capture);
        const QString stream = capture ? QStringLiteral("capture") : QStringLiteral("playback");
        writeControl(QStringLiteral("speed 1\n"));
        // Shared with the calls' threads, which may outlive a failed row.
        std::shared_ptr<vaudio_pcm_t> pcm = openPcm(capture ? "mixcapture" : "mixplayback",
                                                    capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK,
                                                    16000, 2, 256);
        QVERIFY(pcm->opened());
        auto move = [pcm, capture] {
            return capture ? snd_pcm_readi(pcm->handle, pcm->buffer, pcm->period)
                           : snd_pcm_writei(pcm->handle, pcm->buffer, pcm->period);
        };
        // Running: playback once its ring is full, capture once started.
        if (capture)
            QCOMPARE(snd_pcm_start(pcm->handle), 0);
        for (int i = 0; i < 8; ++i)
            QCOMPARE(qlonglong(move()), qlonglong(pcm->period));
        QCOMPARE(snd_pcm_state(pcm->handle), SND_PCM_STATE_RUNNING);
        writeControl(QStringLiteral("speed 1\n%1.stall 1\n").arg(stream));
        // A call still blocked at its deadline is let go by ending the stall.
        auto release = [stream] { writeControl(QStringLiteral("speed 1\n%1.stall 0\n").arg(stream)); };

        // Moves what the device still takes or holds, then blocks.
        auto blocked = std::make_shared<QElapsedTimer>();
        auto giveUp = std::make_shared<std::atomic<bool>>(false);
        GuardedCall call([move, blocked, giveUp] {
            snd_pcm_sframes_t n;
            blocked->start();
            while ((n = move()) > 0 && !giveUp->load())
                blocked->start();
            return qlonglong(n);
        });
        const bool returned = call.wait(std::chrono::seconds(120), [&] {
            giveUp->store(true);
            release();
        });
        QVERIFY2(returned, "never returned");
        QCOMPARE(call.result(), qlonglong(-EIO));
        QVERIFY2(blocked->elapsed() >= 9000, qPrintable(QString::number(blocked->elapsed())));

        release();
        GuardedCall again([move] { return qlonglong(move()); });
        QVERIFY2(again.wait(std::chrono::seconds(60), [] {}), "never returned");
        QCOMPARE(again.result(), qlonglong(pcm->period));
    }

    // A fixture of whole 15 s slots follows the wall clock, so a message in
    // it falls in its time slot.
    void slotFixtureFollowsTheWallClock()
    {
        const std::size_t frames = 15 * 16000;
        layRamp(frames);
        auto pcm = openPcm("mixcapture", SND_PCM_STREAM_CAPTURE);
        QVERIFY(pcm->opened());
        auto wallFrame = [&] {
            timespec ts;
            clock_gettime(CLOCK_REALTIME, &ts);
            const uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
            return std::size_t(ms * 16 % frames);
        };
        const std::size_t before = wallFrame();
        QCOMPARE(snd_pcm_start(pcm->handle), 0);
        const std::size_t after = wallFrame();
        QCOMPARE(qlonglong(snd_pcm_readi(pcm->handle, pcm->buffer, 16)), 16ll);
        const std::size_t first = rampIndex(pcm->buffer, 0);
        const std::size_t span = (after + frames - before) % frames;
        QVERIFY2((first + frames - before) % frames <= span,
                 qPrintable(QStringLiteral("first %1 not in [%2, %3]").arg(first).arg(before).arg(after)));
    }
};

KR_TEST_MAIN_CORE(TestVAudioPcm)
#include "tst_vaudiopcm.moc"
