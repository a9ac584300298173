#include "functionthread.h"
#include "krtest.h"
#include "spectrumproc.h"

#include <QThread>

#include <atomic>
#include <cmath>
#include <complex>
#include <vector>

using namespace kr530;
using cfloat = std::complex<float>;

namespace {

constexpr uint32_t N0 = 512;
constexpr float Rate = 100000.0f;
const float SilenceDb = 20.0f * std::log10(5.9604645e-8f);

struct Proc
{
    spectrum_proc_t* p = spectrum_proc_create(N0, Rate);
    ~Proc() { spectrum_proc_destroy(p); }
    spectrum_proc_t* operator->() const { return p; }
};

// A tone at a whole number of FFT bins (of the unzoomed 512-point plan),
// phase-continuous over successive blocks.
struct Tone
{
    float bins = 0.0f;
    float amplitude = 0.0f;
    uint64_t n = 0;
    std::vector<cfloat> block(uint32_t count = N0)
    {
        std::vector<cfloat> b(count);
        for (auto& s : b) {
            const double ph = 2.0 * M_PI * double(bins) * double(n++) / double(N0);
            s = cfloat(float(amplitude * std::cos(ph)), float(amplitude * std::sin(ph)));
        }
        return b;
    }
};

struct Taken
{
    std::vector<float> values;
    float level = 0.0f;
    bool ok = false;
};

Taken take(spectrum_proc_t* p)
{
    Taken t;
    t.values.resize(N0);
    uint32_t n = 0;
    t.ok = spectrum_proc_take(p, t.values.data(), N0, &n, &t.level);
    t.values.resize(t.ok ? n : 0);
    return t;
}

// Feeds blocks of the tone, taking each spectrum; returns the last.
Taken settle(spectrum_proc_t* p, Tone& tone, int blocks)
{
    Taken t;
    for (int i = 0; i < blocks; ++i) {
        const auto b = tone.block();
        spectrum_proc_process(p, b.data(), uint32_t(b.size()));
        t = take(p);
    }
    return t;
}

int argmax(const std::vector<float>& v)
{
    return int(std::max_element(v.begin(), v.end()) - v.begin());
}

} // namespace

class TestSpectrumProc : public QObject
{
    Q_OBJECT
private slots:
    void silenceIsTheEpsilonFloor()
    {
        Proc p;
        QVERIFY(p.p);
        std::vector<cfloat> zero(N0);
        spectrum_proc_process(p.p, zero.data(), N0);
        const Taken t = take(p.p);
        QVERIFY(t.ok);
        QCOMPARE(int(t.values.size()), int(N0));
        for (uint32_t k = 0; k + 1 < N0; ++k)
            QVERIFY2(std::fabs(t.values[k] - SilenceDb) < 1e-3f, qPrintable(QString::number(k)));
        QCOMPARE(t.values[N0 - 1], -145.0f);
        QVERIFY(std::fabs(SilenceDb - (-144.4944f)) < 1e-3f);
    }

    // The board's spectrum runs from the highest frequency down: +1 bin left
    // of the middle, -1 bin right of it.
    void toneLandsAtItsDisplayIndex_data()
    {
        QTest::addColumn<float>("bins");
        QTest::addColumn<int>("index");
        QTest::newRow("+1 bin") << 1.0f << int(N0 / 2 - 1);
        QTest::newRow("-1 bin") << -1.0f << int(N0 / 2);
        QTest::newRow("+40 bins") << 40.0f << int(N0 / 2 - 40);
        QTest::newRow("-100 bins") << -100.0f << int(N0 / 2 + 99);
        QTest::newRow("+N/2 bins: index 0") << 256.0f << 0;
    }
    void toneLandsAtItsDisplayIndex()
    {
        QFETCH(float, bins);
        QFETCH(int, index);
        Proc p;
        Tone tone{bins, 0.1f};
        const Taken t = settle(p.p, tone, 20);
        QVERIFY(t.ok);
        QCOMPARE(argmax(t.values), index);
    }

    // Level: the tone's amplitude A reads 20 log10(A / 4) (Hann's gain 1/2,
    // scale 1/(2N)), smoothed by 0.35 towards it.
    void levelIsThePassbandPeakSmoothed()
    {
        Proc p;
        QCOMPARE(p->lowBin, 257u);
        QCOMPARE(p->highBin, 271u);
        Tone tone{-10.0f, 0.01f};   // display index 266, inside 257..271
        Taken t = settle(p.p, tone, 1);
        const float expected = 20.0f * std::log10(0.01f / 4.0f);
        // First block: 0.35 of the way from the floor, the average at half.
        QVERIFY(t.level < expected - 20.0f);
        t = settle(p.p, tone, 60);
        QVERIFY2(std::fabs(t.level - expected) < 0.3f, qPrintable(QString::number(t.level)));
        // A loud tone outside the passband reads only as its window's
        // far leakage, 100 dB below itself.
        Proc q;
        Tone outside{+30.0f, 0.5f};
        t = settle(q.p, outside, 60);
        QVERIFY2(t.level < 20.0f * std::log10(0.5f / 4.0f) - 100.0f, qPrintable(QString::number(t.level)));
    }

    void passbandBins_data()
    {
        QTest::addColumn<float>("low");
        QTest::addColumn<float>("high");
        QTest::addColumn<int>("zoom");
        QTest::addColumn<uint>("lowBin");
        QTest::addColumn<uint>("highBin");
        QTest::newRow("USB zoom 1") << 300.0f << 3000.0f << 1 << 257u << 271u;
        QTest::newRow("LSB mirrored zoom 1") << -3000.0f << -300.0f << 1 << 240u << 254u;
        QTest::newRow("USB zoom 2") << 300.0f << 3000.0f << 2 << 129u << 143u;
        QTest::newRow("USB zoom 8") << 300.0f << 3000.0f << 8 << 33u << 47u;
        QTest::newRow("far below: 0") << -80000.0f << -60000.0f << 1 << 0u << 0u;
    }
    void passbandBins()
    {
        QFETCH(float, low);
        QFETCH(float, high);
        QFETCH(int, zoom);
        QFETCH(uint, lowBin);
        QFETCH(uint, highBin);
        Proc p;
        spectrum_proc_set_passband(p.p, low, high, Rate);
        spectrum_proc_set_zoom(p.p, zoom);
        // Nothing changes before the reader's next block.
        QCOMPARE(p->lowBin, 257u);
        std::vector<cfloat> zero(N0);
        spectrum_proc_process(p.p, zero.data(), N0);
        QCOMPARE(p->lowBin, lowBin);
        QCOMPARE(p->highBin, highBin);
    }

    void zoomTakesEffectOnTheNextBlock()
    {
        Proc p;
        Tone tone{-10.0f, 0.1f};
        QCOMPARE(int(settle(p.p, tone, 1).values.size()), 512);
        spectrum_proc_set_zoom(p.p, 2);
        spectrum_proc_set_zoom(p.p, 3);   // no such zoom: ignored
        Taken t = settle(p.p, tone, 1);
        QVERIFY(t.ok);
        QCOMPARE(int(t.values.size()), 256);
        QCOMPARE(p->points, 256u);
        QCOMPARE(p->lowBin, 129u);
        QCOMPARE(p->highBin, 143u);
        // Decimated by 2 the tone at -10 of 512 bins is -10 of 256 bins of
        // half the width: it still sits 10 right of the middle.
        t = settle(p.p, tone, 10);
        QCOMPARE(argmax(t.values), 128 + 9);
        spectrum_proc_set_zoom(p.p, 1);
        QCOMPARE(int(settle(p.p, tone, 1).values.size()), 512);
    }

    void blocksAreDroppedWhileASpectrumWaits()
    {
        Proc p;
        Tone tone{+20.0f, 0.1f};
        const auto b = tone.block();
        spectrum_proc_process(p.p, b.data(), N0);
        QVERIFY(p->ready.load());
        // A loud tone elsewhere, and a zoom request: neither touches the
        // waiting spectrum.
        Tone other{-50.0f, 1.0f};
        spectrum_proc_set_zoom(p.p, 4);
        for (int i = 0; i < 5; ++i) {
            const auto o = other.block();
            spectrum_proc_process(p.p, o.data(), N0);
        }
        Taken t = take(p.p);
        QVERIFY(t.ok);
        QCOMPARE(int(t.values.size()), 512);
        QCOMPARE(argmax(t.values), 256 - 20);
        QVERIFY(!take(p.p).ok);   // taken once
        // The zoom waited for the next block.
        const auto o = other.block();
        spectrum_proc_process(p.p, o.data(), N0);
        QCOMPARE(int(take(p.p).values.size()), 128);
    }

    // Non-finite samples count as 0: without that one NaN would stay in the
    // DC blocker and the averages for good.
    void nonFiniteFrameThenToneShowsTheTone_data()
    {
        QTest::addColumn<float>("bad");
        QTest::newRow("NaN") << std::nanf("");
        QTest::newRow("+inf") << INFINITY;
        QTest::newRow("-inf") << -INFINITY;
        QTest::newRow("far beyond full scale") << 3.0e30f;
    }
    void nonFiniteFrameThenToneShowsTheTone()
    {
        QFETCH(float, bad);
        Proc p;
        std::vector<cfloat> frame(N0, cfloat(0.01f, 0.0f));
        frame[7] = cfloat(bad, 0.0f);
        frame[300] = cfloat(0.0f, bad);
        spectrum_proc_process(p.p, frame.data(), N0);
        Taken t = take(p.p);
        QVERIFY(t.ok);
        for (float v : t.values)
            QVERIFY(std::isfinite(v));
        QCOMPARE(p->badSamples, uint64_t(2));
        Tone tone{-8.0f, 0.05f};
        t = settle(p.p, tone, 20);
        QCOMPARE(argmax(t.values), 256 + 7);
        QVERIFY(std::isfinite(t.level));
        QVERIFY(t.level > -40.0f);
    }

    void oddCallsCollectWholeBlocks()
    {
        Proc p;
        Tone tone{+5.0f, 0.1f};
        auto a = tone.block(300);
        spectrum_proc_process(p.p, a.data(), 300);
        QVERIFY(!p->ready.load());
        a = tone.block(300);
        spectrum_proc_process(p.p, a.data(), 300);   // the block completes inside
        QVERIFY(p->ready.load());
        QCOMPARE(p->inputIndex, 88u);
        spectrum_proc_process(p.p, nullptr, 10);
        spectrum_proc_process(p.p, a.data(), 0);
        QVERIFY(take(p.p).ok);
        // More than N0 samples in one call: only the first N0 are used.
        std::vector<cfloat> big(3 * N0);
        spectrum_proc_process(p.p, big.data(), uint32_t(big.size()));
        QCOMPARE(p->inputIndex, 88u);
    }

    void badCreationAndNullRecords()
    {
        QVERIFY(!spectrum_proc_create(0, Rate));
        QVERIFY(!spectrum_proc_create(100, Rate));
        spectrum_proc_destroy(nullptr);
        spectrum_proc_set_zoom(nullptr, 2);
        spectrum_proc_set_passband(nullptr, 1, 2, 3);
        float out[4];
        QVERIFY(!spectrum_proc_take(nullptr, out, 4, nullptr, nullptr));
        // A buffer too small for the spectrum is refused and keeps it ready.
        Proc p;
        std::vector<cfloat> zero(N0);
        spectrum_proc_process(p.p, zero.data(), N0);
        uint32_t n = 7;
        QVERIFY(!spectrum_proc_take(p.p, out, 4, &n, nullptr));
        QCOMPARE(n, 7u);
        QVERIFY(p->ready.load());
    }

    // The reader thread runs blocks while the GUI thread changes zoom and
    // passband and takes spectra: every spectrum taken is whole and of a
    // size the zooms give.
    void readerAndGuiThreads()
    {
        Proc p;
        std::atomic<bool> stop{false};
        QThread* reader = krtest::functionThread([&] {
            Tone tone{-12.0f, 0.2f};
            while (!stop.load()) {
                const auto b = tone.block();
                spectrum_proc_process(p.p, b.data(), N0);
            }
        });
        reader->start();
        const int zooms[] = {1, 2, 4, 8, 16};
        int taken = 0;
        std::vector<float> out(N0);
        QElapsedTimer deadline;
        deadline.start();
        for (int i = 0; taken < 300 && deadline.elapsed() < 120000; ++i) {
            spectrum_proc_set_zoom(p.p, zooms[(i / 7) % 5]);
            spectrum_proc_set_passband(p.p, (i % 2) ? -3000.0f : 300.0f, (i % 2) ? -300.0f : 3000.0f, Rate);
            uint32_t n = 0;
            float level = 0;
            if (spectrum_proc_take(p.p, out.data(), N0, &n, &level)) {
                ++taken;
                QVERIFY(n == 512 || n == 256 || n == 128 || n == 64 || n == 32);
                QCOMPARE(out[n - 1], -145.0f);
                for (uint32_t k = 0; k < n; ++k)
                    QVERIFY(std::isfinite(out[k]));
                QVERIFY(std::isfinite(level));
            } else {
                QThread::yieldCurrentThread();
            }
        }
        stop.store(true);
        reader->wait();
        delete reader;
        QCOMPARE(taken, 300);
    }
};

KR_TEST_MAIN_CORE(TestSpectrumProc)
#include "tst_spectrumproc.moc"
