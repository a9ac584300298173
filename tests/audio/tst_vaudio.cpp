// The receive-audio capture: spectrum and waveform from the simulated
// "mixcapture", the ready-flag handshake, the accumulator, the watchdog,
// and recovery from faults the device injects.

#include "audiotestutil.h"
#include "vaudio.h"
#include "vaudiocapture.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace audiotest;

namespace {

// Exercises the receive capture at two levels. Some tests build a vaudio_t and push known frames
// through accept_frames, so blocks, flags and the failure count can be checked against computed
// values. The others run a whole VAudio against the simulated device, steer it with fixtures and
// control text, and wait for signals, which collect copies into a Taken. Expected sample values
// come from filtered, a second implementation of the DC blocker that the capture's output must
// match.
struct Taken
{
    std::vector<float> spectrum;
    std::vector<float> samples;
    int spectra = 0;
    int sampleBlocks = 0;
    int fatal = 0;
};

// The connections name no context object, so Qt runs each lambda directly in the thread that
// emits. A Taken keeps only the latest block of each kind, while its counters keep the total.
void collect(VAudio* a, Taken* t)
{
    // The values are copied out during the emission, so nothing here depends on the pointer
    // staying valid afterwards.
    QObject::connect(a, &VAudio::sig_fftReady, [t](float* d, int32_t n) {
        t->spectrum.assign(d, d + n);
        ++t->spectra;
    });
    QObject::connect(a, &VAudio::sig_samReady, [t](float* d, int32_t n) {
        t->samples.assign(d, d + n);
        ++t->sampleBlocks;
    });
    QObject::connect(a, &VAudio::sig_pcmFatalError, [t](int32_t code) {
        // On a mismatch QCOMPARE fails the test and returns from this lambda, so a nonzero code is
        // not counted in fatal.
        QCOMPARE(code, 0);
        ++t->fatal;
    });
}

// Interleaved stereo frames whose first channel is the given samples.
std::vector<qint16> frames(const std::vector<qint16>& left)
{
    std::vector<qint16> v(left.size() * 2);
    for (std::size_t i = 0; i < left.size(); ++i) {
        v[2 * i] = left[i];
        // The second channel is the negated first, so reading the wrong channel flips every sign
        // and mixing the two cancels to zero.
        v[2 * i + 1] = qint16(-left[i]);
    }
    return v;
}

// Gives a sawtooth from -10000 to 9999 for a start of zero or more: ramp(3, 0) is -10000, -9963,
// -9926.
std::vector<qint16> ramp(int n, int start)
{
    std::vector<qint16> v(std::size_t(n), 0);
    for (int i = 0; i < n; ++i)
        v[std::size_t(i)] = qint16((start + i * 37) % 20000 - 10000);
    return v;
}

void feed(vaudio_t* r, const std::vector<qint16>& left)
{
    const auto f = frames(left);
    // The length is counted in frames, not bytes: 700 samples in left become 2800 bytes but are
    // passed as 700.
    r->accept_frames(reinterpret_cast<const char*>(f.data()), long(left.size()));
}

// The DC blocker applied from rest to the first channel.
std::vector<float> filtered(const std::vector<qint16>& left)
{
    std::vector<float> y;
    float pin = 0, pout = 0;
    for (qint16 s : left) {
        // Dividing by 327680 maps a sample of -32768 to -0.1. For ramp(2, 0) the outputs are about
        // -0.03052 and then 0.00011 + 0.995 * -0.03052, about -0.03025.
        const float x = float(s) / 327680.0f;
        const float o = (x - pin) + 0.995f * pout;
        pin = x;
        pout = o;
        y.push_back(o);
    }
    return y;
}

} // namespace

class TestVAudio : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test and data row, so a speed or fault set by the previous row does not
    // carry over.
    void init() { writeControl(QStringLiteral("speed 0\n")); }

    void carrierPeaksAtItsBin()
    {
        kraudio::FixtureSpec spec;
        spec.carrier(1000, 0.5);
        layFixture(spec);
        VAudio audio;
        Taken t;
        collect(&audio, &t);
        QVERIFY(krtest::waitFor([&] { return t.spectra >= 3 && t.sampleBlocks >= 1; }, 20000));
        // With bins 15.625 Hz apart, 512 of them reach 8000 Hz, half the 16000 Hz rate.
        QCOMPARE(t.spectrum.size(), std::size_t(512));
        QCOMPARE(t.samples.size(), std::size_t(800));
        const auto peak = std::max_element(t.spectrum.begin(), t.spectrum.end()) - t.spectrum.begin();
        QCOMPARE(int(peak), 64); // 1000 Hz / 15.625 Hz
        // Bin 100 lies 36 bins from the carrier. The margin of 40 rejects a nearly flat spectrum
        // whose largest value merely happens to be at bin 64.
        QVERIFY(t.spectrum[64] > t.spectrum[100] + 40);
        QCOMPARE(VAudio::instanceCount, 1);
    }

    void silenceReadsTheFloor()
    {
        layFixture(kraudio::FixtureSpec()); // one second of zeros
        VAudio audio;
        Taken t;
        collect(&audio, &t);
        QVERIFY(krtest::waitFor([&] { return t.spectra >= 2; }, 20000));
        // The comparison is exact, so silence must give this one value in each bin and not
        // something close to it.
        QVERIFY(std::all_of(t.spectrum.begin(), t.spectrum.end(), [](float v) { return v == -100.0f; }));
        QVERIFY(std::all_of(t.samples.begin(), t.samples.end(), [](float v) { return v == 0.0f; }));
    }

    // Two reads that together bring more than a block: the first 1024
    // frames are processed, the rest dropped.
    void accumulatorProcessesOneBlockAndDropsTheRest()
    {
        vaudio_t r(16000, 1024);
        const auto a = ramp(700, 0);
        // Starting at 700 * 37 continues the first ramp where it stopped, so the two reads form
        // one unbroken signal.
        const auto b = ramp(1024, 700 * 37);
        feed(&r, a);
        // 700 frames of 4 bytes are held back, because a block needs 1024.
        QCOMPARE(r.accumulator.size(), 700 * 4);
        QVERIFY(!r.spectrum_ready.load());
        feed(&r, b);
        QVERIFY(r.spectrum_ready.load());
        QCOMPARE(r.accumulator.size(), 0);
        std::vector<qint16> first(a);
        // 700 + 324 makes the 1024 frames of the block. The other 700 frames of b must leave no
        // trace in the accumulator.
        first.insert(first.end(), b.begin(), b.begin() + 324);
        const auto y = filtered(first);
        for (int i = 0; i < 1024; ++i)
            QCOMPARE(r.left_block[i], y[std::size_t(i)]);
        // A read larger than the accumulator's limit leaves nothing behind.
        feed(&r, ramp(2600, 5));
        QCOMPARE(r.accumulator.size(), 0);
    }

    // The waveform block is the first 800 filtered samples after the
    // previous delivery; a spectrum not yet taken is not replaced.
    void readyFlagsHoldUntilTaken()
    {
        vaudio_t r(16000, 1024);
        const auto one = ramp(1024, 11);
        const auto two = ramp(1024, 5000);
        feed(&r, one);
        const auto y = filtered(one);
        QVERIFY(r.samples_ready.load());
        for (int i = 0; i < 800; ++i)
            QCOMPARE(r.sample_block[i], y[std::size_t(i)]);
        // A copy is needed, since r.published is the object's own storage and is compared again
        // after later blocks.
        std::vector<float> firstSpectrum(r.published, r.published + 1024);
        // Both flags are still set here, so this block must leave the spectrum and the samples of
        // the first one in place.
        feed(&r, two);
        QVERIFY(std::equal(firstSpectrum.begin(), firstSpectrum.end(), r.published));
        QCOMPARE(r.sample_block[0], y[0]);
        // Taken: the next block publishes again, from sample 0.
        r.spectrum_ready.store(false);
        r.samples_ready.store(false);
        const auto three = ramp(1024, 9000);
        feed(&r, three);
        QVERIFY(!std::equal(firstSpectrum.begin(), firstSpectrum.end(), r.published));
        // The DC blocker keeps running through the block that was not published. The expected
        // value therefore comes from filtering all three blocks in one go, and index 2048 is the
        // first sample of the third.
        std::vector<qint16> all(one);
        all.insert(all.end(), two.begin(), two.end());
        all.insert(all.end(), three.begin(), three.end());
        QCOMPARE(r.sample_block[0], filtered(all)[2048]);
    }

    void watchdogCountsConsecutiveFailures_data()
    {
        QTest::addColumn<int>("passes");
        QTest::addColumn<int>("failuresPerPass");
        QTest::addColumn<bool>("successFirst");
        QTest::addColumn<bool>("dead");
        // Ten failures in a row are tolerated and the eleventh is fatal. Five double failures make
        // 10 and pass, six make 12 and do not.
        QTest::newRow("10 failed passes") << 10 << 1 << false << false;
        QTest::newRow("11 failed passes") << 11 << 1 << false << true;
        QTest::newRow("5 double failures") << 5 << 2 << false << false;
        QTest::newRow("6 double failures") << 6 << 2 << false << true;
        QTest::newRow("read between resets") << 11 << 1 << true << false;
    }
    void watchdogCountsConsecutiveFailures()
    {
        QFETCH(int, passes);
        QFETCH(int, failuresPerPass);
        QFETCH(bool, successFirst);
        QFETCH(bool, dead);
        vaudio_t r(16000, 1024);
        for (int p = 0; p < passes; ++p) {
            for (int f = 0; f < failuresPerPass; ++f)
                r.count_failure();
            // By now six failures are counted. The read clears them, and passes 6 to 10 add only
            // five more. Its 16 frames are far less than a block, so a read need not complete one
            // to count as a success.
            if (successFirst && p == 5)
                feed(&r, ramp(16, 0));
        }
        QCOMPARE(r.capture_dead.load(), dead);
    }

    void fatalSignalIsRaisedOnce()
    {
        VAudio audio;
        Taken t;
        collect(&audio, &t);
        // Setting the flag by hand skips the failures that would normally lead to it, leaving only
        // the signalling under test.
        audio.record()->capture_dead.store(true);
        for (int i = 0; i < 5; ++i)
            audio.slot_timeOut();
        // Keeps the event loop running, so a late repeat of the signal would be counted too.
        QTest::qWait(200);
        QCOMPARE(t.fatal, 1);
    }

    // No device: the open is retried once a second and logged, the watchdog
    // trips once, and a device that appears is used.
    void missingDeviceIsRetriedAndTripsTheWatchdog()
    {
        // Must come before the VAudio is built, so that its first open already fails.
        QVERIFY(QFile::remove(QString::fromStdString(kraudio::captureFixturePath(root()))));
        LogCapture log;
        VAudio audio;
        Taken t;
        collect(&audio, &t);
        // At one attempt a second, the eleven failures the watchdog needs take over ten seconds,
        // well inside this limit.
        QVERIFY(krtest::waitFor([&] { return t.fatal == 1; }, 40000));
        QVERIFY(log.count(QStringLiteral("pcm capture device not opened")) >= 11);
        QVERIFY(log.contains(QStringLiteral("Warning: PCM capture is dead, app is going to reset...")));
        kraudio::FixtureSpec spec;
        spec.carrier(2000, 0.5);
        layFixture(spec);
        QVERIFY(krtest::waitFor([&] { return t.spectra >= 2; }, 20000));
        const auto peak = std::max_element(t.spectrum.begin(), t.spectrum.end()) - t.spectrum.begin();
        // 2000 Hz / 15.625 Hz is bin 128, so the spectrum comes from the new fixture.
        QCOMPARE(int(peak), 128);
        QCOMPARE(t.fatal, 1);
    }

    void injectedFaultsAreRecovered_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("logged");
        QTest::newRow("over-run") << "capture.xrun 1" << "receive audio: capture over-run, restarted";
        QTest::newRow("suspend") << "capture.suspend 1" << "receive audio: capture suspended, resumed";
        // Three failures stay below the watchdog's eleven, so the capture must survive them.
        QTest::newRow("failing reads") << "capture.fail 3" << "pcm capture error, count =";
    }
    void injectedFaultsAreRecovered()
    {
        QFETCH(QString, fault);
        QFETCH(QString, logged);
        kraudio::FixtureSpec spec;
        spec.carrier(1000, 0.5);
        layFixture(spec);
        writeControl(QStringLiteral("speed 4\n"));
        LogCapture log;
        VAudio audio;
        Taken t;
        collect(&audio, &t);
        // The device has to be open and delivering before the fault is written, because it ignores
        // faults counted before its open.
        QVERIFY(krtest::waitFor([&] { return t.spectra >= 2; }, 20000));
        writeControl(QStringLiteral("speed 4\n%1\n").arg(fault));
        QVERIFY(krtest::waitFor([&] { return log.contains(logged); }, 20000));
        // Taken after the log line appeared, so the three further spectra show that capture went
        // on after the fault.
        const int before = t.spectra;
        QVERIFY(krtest::waitFor([&] { return t.spectra >= before + 3; }, 20000));
        QCOMPARE(t.fatal, 0);
        QVERIFY(!audio.record()->capture_dead.load());
    }

    // A device that stops delivering is restarted, logged once for the
    // stall, and delivers again once released; a stall is no failure.
    void stalledDeviceIsRestarted()
    {
        LogCapture log;
        VAudio audio;
        Taken t;
        collect(&audio, &t);
        // Waits for a first delivery, so the stall hits a device that was working.
        QVERIFY(krtest::waitFor([&] { return t.spectra >= 1; }, 20000));
        writeControl(QStringLiteral("speed 0\ncapture.stall 1\n"));
        QVERIFY(krtest::waitFor([&] { return log.contains("capture delivered nothing"); }, 20000));
        // Stalled over several restarts: still one line, the same device.
        const int before = log.count("vaudio_pcm");
        QElapsedTimer stalled;
        stalled.start();
        QVERIFY(krtest::waitFor([&] { return stalled.elapsed() > 3000; }, 20000));
        writeControl(QStringLiteral("speed 0\ncapture.stall 0\n"));
        const int spectra = t.spectra;
        QVERIFY(krtest::waitFor([&] { return t.spectra >= spectra + 3; }, 20000));
        QCOMPARE(log.count("capture delivered nothing"), 1);
        QCOMPARE(log.count("vaudio_pcm"), before);
        QCOMPARE(t.fatal, 0);
        QVERIFY(!audio.record()->capture_dead.load());
    }
};

// The test class is declared in a source file, so its moc output has to be included here for the
// meta-object code to be built.
KR_TEST_MAIN_CORE(TestVAudio)
#include "tst_vaudio.moc"
