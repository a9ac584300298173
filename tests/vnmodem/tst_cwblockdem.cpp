// The older program's CW decoder: 88-sample blocks gathered across calls,
// the raw tone magnitude against a fixed threshold, durations in blocks.

#include "krtest.h"
#include "logcapture.h"
#include "modemsignals.h"
#include "vcwblockdecoder.h"
#include "vmodem_cwblock.h"

#include <QVector>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace modemsig;

namespace {

using Dem = std::unique_ptr<kr530::cw_dem_t, void (*)(kr530::cw_dem_t*)>;

Dem makeDem()
{
    return Dem(kr530::cw_dem_create(16000.0f, 800.0f), kr530::cw_dem_destroy);
}

// Feeds `sig` in calls of `call` samples (0: one call) and collects the text.
std::string decode(kr530::cw_dem_t* d, const std::vector<float>& sig, size_t call = 0)
{
    std::string got;
    if (call == 0)
        call = sig.size();
    for (size_t i = 0; i < sig.size(); i += call) {
        kr530::cw_dem_process(d, sig.data() + i, uint32_t(std::min(call, sig.size() - i)));
        char c;
        while (kr530::cw_dem_getchar(d, &c))
            got += c;
    }
    return got;
}

std::vector<float> tone(float hz, float amp, float seconds)
{
    std::vector<float> s(size_t(kRate * seconds));
    for (size_t n = 0; n < s.size(); ++n)
        s[n] = amp * std::sin(2.0f * float(M_PI) * hz * float(n) / kRate);
    return s;
}

// The ring's entries from `from` to the write index: +units for a mark,
// -units for a space.
std::vector<int> ringEntries(const kr530::cw_dem_t* d, int from = 0)
{
    std::vector<int> v;
    for (int i = from; i != d->ring_write; i = (i + 1) % 256) {
        const uint32_t e = d->elements[i];
        v.push_back((e & 1) ? int(e >> 1) : -int(e >> 1));
    }
    return v;
}

const std::string kPreamble = "PARIS PARIS PARIS PARIS PARIS ";
const std::string kSentence = "CQ CQ DE KR530 TEST 599 TU";

} // namespace

class TstCwBlockDem : public QObject
{
    Q_OBJECT
private slots:
    void creationValues();
    void decodesAcrossCallLengths_data();
    void decodesAcrossCallLengths();
    void speed_data();
    void speed();
    void steadyToneCapsTheRun();
    void rssi_data();
    void rssi();
    void thresholdSetter_data();
    void thresholdSetter();
    void spikeRule_data();
    void spikeRule();
    void clicksInGapsAreSpikesOnceLearned();
    void trackingDetectorKeysCleanTone();
    void wrapperTakesAnyLength();
};

void TstCwBlockDem::creationValues()
{
    LogCapture log;
    Dem dem = makeDem();
    kr530::cw_dem_t* d = dem.get();
    QCOMPARE(d->threshold.load(), 15000u);
    QCOMPARE(d->spike_mode, 2);
    QCOMPARE(d->atc_mode, 0);
    QCOMPARE(d->debounce, 1);
    QCOMPARE(d->wpm.load(), 20);
    QCOMPARE(d->tone_applied, -1.0f);
    QCOMPARE(d->run_limit, 545u);
    // The filter is tuned on the first call, to 88-sample blocks.
    kr530::cw_dem_process(d, nullptr, 0);
    QCOMPARE(d->tone_applied, 800.0f);
    QCOMPARE(d->goertzel.k, 4);
    // Whatever it decodes, it writes no log lines.
    decode(d, cwSignal(kPreamble + "TEST", 20));
    QVERIFY(d->flags & CW_FLAG_TRAINED);
    QCOMPARE(log.lines().size(), 0);
}

void TstCwBlockDem::decodesAcrossCallLengths_data()
{
    QTest::addColumn<int>("call");
    QTest::newRow("100") << 100;
    QTest::newRow("88") << 88;
    QTest::newRow("1024") << 1024;
    QTest::newRow("2048") << 2048;
    QTest::newRow("1 sample") << 1;
}

void TstCwBlockDem::decodesAcrossCallLengths()
{
    QFETCH(int, call);
    const std::vector<float> sig = cwSignal(kPreamble + kSentence, 20, 800.0f, 10000.0f);
    Dem whole = makeDem();
    const std::string once = decode(whole.get(), sig);
    QVERIFY2(once.find(kSentence) != std::string::npos, once.c_str());
    Dem parts = makeDem();
    QCOMPARE(decode(parts.get(), sig, size_t(call)), once);
    QCOMPARE(parts->ring_write, whole->ring_write);
    QCOMPARE(parts->block_index, whole->block_index);
}

void TstCwBlockDem::speed_data()
{
    QTest::addColumn<int>("wpm");
    QTest::addColumn<float>("amp");
    QTest::newRow("15 WPM") << 15 << 10000.0f;
    QTest::newRow("20 WPM") << 20 << 10000.0f;
    QTest::newRow("25 WPM") << 25 << 10000.0f;
    QTest::newRow("20 WPM weak") << 20 << 1500.0f;
}

void TstCwBlockDem::speed()
{
    QFETCH(int, wpm);
    QFETCH(float, amp);
    Dem dem = makeDem();
    // The last character ends after ten dashes of silence: 2.4 s at 15 WPM.
    const std::string got =
        decode(dem.get(), cwSignal(kPreamble + kSentence, wpm, 800.0f, amp, 5.0f, 0.5f, 3.0f), 1024);
    QVERIFY2(got.find(kSentence) != std::string::npos, got.c_str());
    const int speed = kr530::cw_dem_get_wpm(dem.get());
    QVERIFY2(speed >= wpm - 2 && speed <= wpm + 2, qPrintable(QString::number(speed)));
}

void TstCwBlockDem::steadyToneCapsTheRun()
{
    Dem dem = makeDem();
    kr530::cw_dem_t* d = dem.get();
    std::vector<float> sig(8000, 0.0f);
    const std::vector<float> t = tone(800.0f, 10000.0f, 3.5f);
    sig.insert(sig.end(), t.begin(), t.end());
    uint32_t most = 0;
    for (size_t i = 0; i + 88 <= sig.size(); i += 88) {
        kr530::cw_dem_process(d, sig.data() + i, 88);
        most = std::max(most, d->run);
    }
    QCOMPARE(most, 545u);
    QCOMPARE(d->run, 545u);
    QCOMPARE(d->prev_state, 1);
    // The tone's end writes the capped run as the mark's length.
    const std::vector<float> quiet(1000, 0.0f);
    kr530::cw_dem_process(d, quiet.data(), uint32_t(quiet.size()));
    const std::vector<int> ring = ringEntries(d);
    QCOMPARE(int(ring.size()), 2);
    QCOMPARE(ring[1], 545);
}

void TstCwBlockDem::rssi_data()
{
    QTest::addColumn<float>("magnitude");  // of the tone in one block
    QTest::addColumn<float>("rssi");
    QTest::newRow("silence") << 0.0f << 0.0f;
    QTest::newRow("half") << 25000.0f << 50.0f;
    QTest::newRow("limit") << 50000.0f << 100.0f;
    QTest::newRow("beyond") << 400000.0f << 100.0f;
}

void TstCwBlockDem::rssi()
{
    QFETCH(float, magnitude);
    QFETCH(float, rssi);
    Dem dem = makeDem();
    kr530::cw_dem_t* d = dem.get();
    // A tone in the middle of bin 4 (4 whole cycles a block): the magnitude
    // is 44 x the halved amplitude.
    kr530::cw_dem_set_cwtone(d, 4.0f * 16000.0f / 88.0f);
    const std::vector<float> t = tone(4.0f * 16000.0f / 88.0f, magnitude / 22.0f, 88.0f * 20 / kRate);
    kr530::cw_dem_process(d, t.data(), uint32_t(t.size()));
    QVERIFY2(std::fabs(kr530::cw_dem_get_rssi(d) - rssi) < 0.05f,
             qPrintable(QString::number(double(kr530::cw_dem_get_rssi(d)))));
    // The meter holds the peak and falls by 0.2 % of the distance a block.
    if (magnitude > 0) {
        const std::vector<float> quiet(88 * 10, 0.0f);
        const float before = d->display_level.load();
        kr530::cw_dem_process(d, quiet.data(), uint32_t(quiet.size()));
        QVERIFY(std::fabs(d->display_level.load() - before * std::pow(0.998f, 10.0f)) < before * 1e-4f);
    }
}

void TstCwBlockDem::thresholdSetter_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<unsigned>("threshold");
    QTest::newRow("-1") << -1 << 1000u;
    QTest::newRow("0") << 0 << 0u;
    QTest::newRow("30") << 30 << 15000u;
    QTest::newRow("100") << 100 << 50000u;
    QTest::newRow("101") << 101 << 50000u;
}

void TstCwBlockDem::thresholdSetter()
{
    QFETCH(int, value);
    Dem dem = makeDem();
    kr530::cw_dem_set_threshold(dem.get(), value);
    QTEST(dem->threshold.load(), "threshold");
}

void TstCwBlockDem::spikeRule_data()
{
    QTest::addColumn<bool>("learned");
    QTest::addColumn<float>("dit");
    QTest::addColumn<int>("run");
    QTest::addColumn<bool>("spike");
    QTest::newRow("not learned, short run") << false << 30.0f << 1 << false;
    QTest::newRow("learned, run of 9 under a 30 dit") << true << 30.0f << 9 << true;
    QTest::newRow("learned, exactly a third") << true << 30.0f << 10 << false;
    QTest::newRow("learned, 5 blocks at a 11 dit") << true << 11.0f << 5 << false;
    QTest::newRow("learned, 3 blocks at a 11 dit") << true << 11.0f << 3 << true;
}

void TstCwBlockDem::spikeRule()
{
    QFETCH(bool, learned);
    QFETCH(float, dit);
    QFETCH(int, run);
    Dem dem = makeDem();
    dem->dot_avg = dit;
    if (learned)
        dem->flags = uint8_t(dem->flags | CW_FLAG_TRAINED);
    QTEST(bool(cw_dem_isspike(dem.get(), run, 9)), "spike");
}

void TstCwBlockDem::clicksInGapsAreSpikesOnceLearned()
{
    // A click of about two blocks in the middle of every gap between the
    // letters of a word: learned at 20 WPM (dit about 11 blocks) each is a
    // spike, joined with the gap around it, so no stray E appears.
    Dem dem = makeDem();
    std::vector<float> sig = cwSignal(kPreamble, 20, 800.0f, 10000.0f, 5.0f, 0.5f, 0.0f);
    std::vector<float> text = cwSignal(kSentence, 20, 800.0f, 10000.0f, 5.0f, 0.0f, 2.0f);
    const size_t unit = size_t(kRate * 1.2f / 20.0f);
    size_t start = 0;
    int clicks = 0;
    for (size_t i = 1; i < text.size(); ++i) {
        const bool on = text[i] != 0.0f;
        const bool was = text[i - 1] != 0.0f;
        if (!on && was)
            start = i;
        if (on && !was && i - start > 2 * unit && i - start < 5 * unit) {
            const size_t mid = (start + i) / 2;
            for (size_t k = mid; k < mid + 150; ++k)
                text[k] = 10000.0f * std::sin(2.0f * float(M_PI) * 800.0f * float(k) / kRate);
            ++clicks;
        }
    }
    QVERIFY(clicks > 10);
    sig.insert(sig.end(), text.begin(), text.end());
    const std::string got = decode(dem.get(), sig, 1024);
    QVERIFY2(got.find(kSentence) != std::string::npos, got.c_str());
    // The same clicks before the decoder has learned are marks of their own.
    Dem fresh = makeDem();
    const std::string untrained = decode(fresh.get(), text, 1024);
    QVERIFY2(untrained.find(kSentence) == std::string::npos, untrained.c_str());
}

void TstCwBlockDem::trackingDetectorKeysCleanTone()
{
    // The tracking detector (nothing in the program switches it on) still
    // puts a clean keyed tone's marks and spaces in the ring.
    const std::string text = "PARIS PARIS";
    Dem dem = makeDem();
    kr530::cw_dem_t* d = dem.get();
    d->atc_mode = 1;
    decode(d, cwSignal(text, 20, 800.0f, 10000.0f), 1024);
    // Expected keying in units (1 dit = 1.2 / 20 s = 10.9 blocks).
    std::vector<int> want;
    for (char c : text) {
        if (c == ' ') {
            want.back() = -7;
            continue;
        }
        for (const char* p = morseOf(c); *p; ++p) {
            want.push_back(*p == '-' ? 3 : 1);
            want.push_back(-1);
        }
        want.back() = -3;
    }
    want.pop_back();
    // The silence before the first tone keys down as well (an empty span
    // is no evidence of silence to this detector) and joins the first dot:
    // compare from the space after that mark.
    std::vector<int> got = ringEntries(d);
    const auto firstMark = std::find_if(got.begin(), got.end(), [](int v) { return v > 0; });
    const auto firstSpace = std::find_if(firstMark, got.end(), [](int v) { return v < 0; });
    QVERIFY(firstSpace != got.end());
    got.erase(got.begin(), firstSpace);
    want.erase(want.begin(), want.begin() + 1);
    QString seen;
    for (int v : got)
        seen += QString::number(v) + " ";
    QVERIFY2(got.size() == want.size(), qPrintable(seen));
    const float unit = kRate * 1.2f / 20.0f / 88.0f;
    for (size_t i = 0; i < want.size(); ++i)
        QVERIFY2(std::fabs(float(got[i]) - float(want[i]) * unit) <= 3.0f,
                 qPrintable(QString("entry %1: %2 blocks, want %3 units").arg(i).arg(got[i]).arg(want[i])));
}

void TstCwBlockDem::wrapperTakesAnyLength()
{
    kr530::VCwBlockDecoder dec(16000.0f, 800.0f);
    QCOMPARE(dec.callLength(), 0u);
    const std::vector<float> sig = cwSignal(kPreamble + "TEST", 20, 800.0f, 10000.0f);
    std::string got;
    for (size_t i = 0; i < sig.size(); i += 1000) {
        dec.process(sig.data() + i, uint32_t(std::min<size_t>(1000, sig.size() - i)));
        char c;
        while (dec.getChar(&c))
            got += c;
    }
    QVERIFY2(got.find("TEST") != std::string::npos, got.c_str());
    QCOMPARE(dec.rssi(), 100.0f);
    QVERIFY(dec.level() > 50000.0f);
    QVERIFY(dec.wpm() >= 18 && dec.wpm() <= 22);
    // Training starts again on the next call after init.
    dec.init();
    dec.process(sig.data(), 1);
    QVERIFY(!(dec.record()->flags & CW_FLAG_TRAINED));
}

KR_TEST_MAIN_CORE(TstCwBlockDem)
#include "tst_cwblockdem.moc"
