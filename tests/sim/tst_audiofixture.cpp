// The receive-audio fixture writer: signal and noise levels, seeding,
// format and the atomic write the simulated capture device relies on.

#include "audiofixture.h"
#include "krtest.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <cmath>

namespace {
double power(const std::vector<double>& v)
{
    // Mean square, so a sine of amplitude A gives A²/2. An empty vector gives 0 rather than
    // dividing by zero.
    double p = 0;
    for (double x : v)
        p += x * x;
    return v.empty() ? 0 : p / double(v.size());
}
}

class TestAudioFixture : public QObject
{
    Q_OBJECT

private slots:
    void noiseFollowsTheStatedSnr_data()
    {
        QTest::addColumn<double>("snr");
        QTest::addColumn<double>("bandwidth");
        QTest::addColumn<double>("expectedNoiseDb"); // relative to the carrier's power
        QTest::newRow("20 dB, whole band") << 20.0 << 0.0 << -20.0;
        QTest::newRow("0 dB, whole band") << 0.0 << 0.0 << 0.0;
        // -10 dB in 2500 Hz is 10*log10(8000/2500) = 5.05 dB more over 8 kHz.
        QTest::newRow("-10 dB in 2500 Hz") << -10.0 << 2500.0 << 15.05;
    }
    void noiseFollowsTheStatedSnr()
    {
        QFETCH(double, snr);
        QFETCH(double, bandwidth);
        QFETCH(double, expectedNoiseDb);
        kraudio::FixtureSpec clean;
        clean.seconds = 4;
        clean.carrier(1000, 0.1);
        kraudio::FixtureSpec noisy = clean;
        noisy.snr(snr, bandwidth);
        const auto a = kraudio::renderMono(clean);
        const auto b = kraudio::renderMono(noisy);
        // Four seconds at 16000 samples a second. The noise column relies on the same rate, whose
        // band is 8000 Hz wide.
        QCOMPARE(a.size(), std::size_t(64000));
        std::vector<double> noise(a.size());
        // Both renderings hold the same carrier, so their difference is the noise alone.
        for (std::size_t i = 0; i < a.size(); ++i)
            noise[i] = b[i] - a[i];
        QVERIFY(std::abs(power(a) - 0.005) < 1e-4); // 0.1² / 2
        const double db = 10 * std::log10(power(noise) / power(a));
        // Noise power is measured from random samples, so it is compared within 0.2 dB and not
        // exactly.
        QVERIFY2(std::abs(db - expectedNoiseDb) < 0.2, qPrintable(QString::number(db)));
    }

    void seedDecidesTheNoise()
    {
        kraudio::FixtureSpec s;
        s.noiseOnly(-30);
        const auto a = kraudio::renderFixture(s);
        const auto b = kraudio::renderFixture(s);
        // Nothing but the seed changes, so a different result can come from the seed alone.
        s.seed = 2;
        const auto c = kraudio::renderFixture(s);
        QVERIFY(a == b);
        QVERIFY(a != c);
        // The level is relative to a power of 1.0, so noise at -30 dB plus 30 must come out near
        // 0.
        QVERIFY(std::abs(10 * std::log10(power(kraudio::renderMono(s))) + 30) < 0.2);
    }

    void stereoFramesClampedToFullScale()
    {
        kraudio::FixtureSpec s;
        s.seconds = 0.01;
        s.carrier(1000, 2.0); // overdriven
        const auto out = kraudio::renderFixture(s);
        // 0.01 s is 160 frames, each holding a left and a right sample.
        QCOMPARE(out.size(), std::size_t(160 * 2));
        int16_t lo = 0, hi = 0;
        for (std::size_t i = 0; i < out.size(); i += 2) {
            QCOMPARE(out[i], out[i + 1]);
            lo = std::min(lo, out[i]);
            hi = std::max(hi, out[i]);
        }
        // The 16-bit range is not symmetric, so each side has its own limit. Wrapping instead of
        // clamping would turn the peaks into values of the opposite sign.
        QCOMPARE(hi, int16_t(32767));
        QCOMPARE(lo, int16_t(-32768));
    }

    void writesAtomicallyIntoNewFolders()
    {
        const std::string path = krtest::sysroot().toStdString() + "/var/lib/sim/new/dir/capture.raw";
        kraudio::FixtureSpec s;
        s.seconds = 0.5;
        s.carrier(440, 0.5);
        std::string err;
        QVERIFY2(kraudio::writeFixture(path, s, &err), err.c_str());
        // 0.5 s is 8000 frames of two 16-bit samples, 4 bytes a frame.
        QCOMPARE(QFile(QString::fromStdString(path)).size(), qint64(8000 * 4));
        QVERIFY(!QFile::exists(QString::fromStdString(path + ".tmp")));
        // Folders cannot be created beneath /proc, even by root, so this write must fail and fill
        // in the error text.
        QVERIFY(!kraudio::writeFixture("/proc/no/such/dir/x.raw", s, &err));
        QVERIFY(!err.empty());
    }
};

KR_TEST_MAIN_CORE(TestAudioFixture)
#include "tst_audiofixture.moc"
