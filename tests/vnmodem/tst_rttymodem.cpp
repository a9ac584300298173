/*
 * Checks the RTTY modulator and demodulator separately and through synthetic audio. On the sending
 * side, runModulator() records the keyed bit behind every sample and codesOf() cuts that record
 * back into five-bit codes, so timing and code order can be compared exactly. On the receiving
 * side, codes are put straight into the decoder, or demodulate() feeds it audio in blocks and
 * drains the characters after each one. The handles are plain C objects: speed and shift requests
 * are set first and checked as applied after a process call.
 */
#include "krtest.h"
#include "logcapture.h"
#include "modemsignals.h"
#include "rtty_dem.h"
#include "rtty_mod.h"
#include "rtty_tables.h"

#include <cmath>
#include <string>
#include <vector>

using namespace modemsig;

class TstRttyModem : public QObject
{
    Q_OBJECT
private slots:
    void tables();
    void sequence_data();
    void sequence();
    void clamps_data();
    void clamps();
    void receiveCodes_data();
    void receiveCodes();
    void bitLength_data();
    void bitLength();
    void everyPrintableCharacter_data();
    void everyPrintableCharacter();
    void brokenStopBitLosesOnlyItsCharacter();
    void messageWhileSendingAppends();
    void forceStopSendsTrailer();
};

namespace {
// One transmission as the modulator keyed it. There is one entry per sample, so bits.size() is
// also its length in samples.
struct Trace
{
    std::vector<float> bits;  // bit value per sample
    int sent = 0;
};

// Runs the modulator one sample per call until it finishes.
Trace runModulator(const std::string& text, float baud = 45.45f, float shift = 170.0f)
{
    rtty_mod_t* m = rtty_mod_create(16000.0f, 1000.0f, 2048);
    rtty_mod_set_speed(m, baud);
    rtty_mod_set_shift(m, shift);
    rtty_mod_post_message(m, text.data(), int(text.size()));
    Trace t;
    float x;
    // The cap of 2,000,000 samples, 125 s at 16 kHz, ends the run if the modulator never reports a
    // finish.
    for (int i = 0; i < 2000000; ++i) {
        rtty_mod_process_block(m, &x, 1);
        // Tested before the push, so the call that reports the finish adds no sample. The exact
        // length check in sequence() relies on this.
        if (rtty_mod_is_finish(m))
            break;
        t.bits.push_back(m->bit_value);
    }
    // The counter lives in the modulator, so it has to be read before the destroy.
    t.sent = rtty_mod_get_sent_counter(m);
    rtty_mod_destroy(m);
    return t;
}

// The codes of a trace: 32 preamble bits, then start, five bits, 1.5 stop.
std::vector<int> codesOf(const Trace& t, int bit = 352)
{
    std::vector<int> codes;
    const int stop = bit * 3 / 2;
    const size_t preamble = size_t(32 * bit);
    // At 352 samples per bit the stop is 528 and a character 6 * 352 + 528 = 2640 samples, the
    // first one starting at 11264. A character cut short at the end of the trace is left out.
    for (size_t n = preamble; n + size_t(6 * bit + stop) <= t.bits.size(); n += size_t(6 * bit + stop)) {
        if (t.bits[n + size_t(bit / 2)] != 0.0f)
            return {-1};  // no start bit
        int code = 0;
        // Data bits come least significant first and are read at mid-bit, away from the edges: 0,
        // 1, 0, 1, 0 on the line gives 0x0A.
        for (int k = 0; k < 5; ++k)
            if (t.bits[n + size_t(bit + k * bit + bit / 2)] != 0.0f)
                code |= 1 << k;
        // Every sample of the stop is checked, not just its middle, so a stop that is too short
        // shows up as -2.
        for (size_t s = n + size_t(6 * bit); s < n + size_t(6 * bit + stop); ++s)
            if (t.bits[s] != 1.0f)
                return {-2};  // broken stop bit
        codes.push_back(code);
    }
    return codes;
}

// What the demodulator makes of a signal at 1000 Hz, block by block.
std::string demodulate(const std::vector<float>& sig, float baud, float shift)
{
    rtty_dem_t* d = rtty_dem_create(kRate, 1000.0f, 2048);
    rtty_dem_set_rate(d, baud);
    rtty_dem_set_shift(d, shift);
    std::vector<float> block(2048);
    std::string got;
    // Only whole blocks are fed; up to 2047 samples at the end are dropped, so callers pad the
    // signal with silence.
    for (size_t i = 0; i + 2048 <= sig.size(); i += 2048) {
        std::copy(sig.begin() + long(i), sig.begin() + long(i + 2048), block.begin());
        rtty_dem_process_block(d, block.data(), 2048);
        char c;
        while (rtty_getchar(d, &c))
            got += c;
    }
    rtty_dem_destroy(d);
    return got;
}

// What the receiver should print for a character that was sent: the transmit entry's flag picks
// the letters or figures table and its low five bits are the index. Lower case therefore comes
// back as upper case.
char expectedReceive(unsigned char c)
{
    const uint8_t e = rtty_tx_entry(c);
    return (e & RTTY_LETTERS_FLAG) ? rtty_letters[e & 0x1F] : rtty_figures[e & 0x1F];
}
} // namespace

void TstRttyModem::tables()
{
    QCOMPARE(int(strlen(rtty_letters)), 32);
    QCOMPARE(int(strlen(rtty_figures)), 32);
    // What is sent in the figures shift comes back as itself.
    for (unsigned char c : std::string("0123456789'()+,-./:=?"))
        QCOMPARE(expectedReceive(c), char(c));
    for (char c = 'A'; c <= 'Z'; ++c) {
        QCOMPARE(expectedReceive(uint8_t(c)), c);
        QCOMPARE(expectedReceive(uint8_t(c + 32)), c);
    }
    // A character outside ASCII has no transmit code and yields the entry 0.
    QCOMPARE(rtty_tx_entry(0xE9), uint8_t(0));
}

void TstRttyModem::sequence_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<int>("sent");
    // Each message ends with these ten codes, sent in whatever shift the text left behind: "A1"
    // ends in figures and no 0x1F comes before them.
    const QList<int> trailer = {0x08, 0x08, 0x08, 0x08, 0x08, 0x04, 0x04, 0x04, 0x04, 0x00};
    QTest::newRow("RY") << "RY" << (QList<int>{0x0A, 0x15} + trailer) << 2;
    QTest::newRow("A1") << "A1" << (QList<int>{0x03, 0x1B, 0x17} + trailer) << 2;
    // A shift code goes out only when the shift changes. Sending starts in letters, so "A1" needs
    // one shift code and "1A" needs two; neither these nor the trailer count as sent characters.
    QTest::newRow("1A") << "1A" << (QList<int>{0x1B, 0x17, 0x1F, 0x03} + trailer) << 2;
}

void TstRttyModem::sequence()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, codes);
    QFETCH(int, sent);
    const Trace t = runModulator(text.toStdString());
    // Preamble: 32 mark bits.
    for (size_t n = 0; n < 32 * 352; ++n)
        QCOMPARE(t.bits[n], 1.0f);
    const std::vector<int> got = codesOf(t);
    QCOMPARE(QList<int>(got.begin(), got.end()), codes);
    // Nothing after the last stop bit.
    QCOMPARE(t.bits.size(), size_t(32 * 352 + codes.size() * (6 * 352 + 528)));
    QCOMPARE(t.sent, sent);
}

void TstRttyModem::clamps_data()
{
    QTest::addColumn<float>("fc");
    QTest::addColumn<float>("speed");
    QTest::addColumn<float>("shift");
    QTest::addColumn<float>("fcApplied");
    QTest::addColumn<float>("speedApplied");
    QTest::addColumn<float>("shiftApplied");
    QTest::newRow("shift 23") << 1000.f << 45.45f << 23.f << 1000.f << 45.45f << 85.f;
    QTest::newRow("speed 400") << 1000.f << 400.f << 170.f << 1000.f << 300.f << 170.f;
    QTest::newRow("centre 50") << 50.f << 45.45f << 170.f << 100.f << 45.45f << 170.f;
    // Each row puts at least one request outside its range; this one tests the lower speed limit
    // and the upper shift limit together.
    QTest::newRow("shift 2000") << 1500.f << 10.f << 2000.f << 1500.f << 45.f << 850.f;
}

void TstRttyModem::clamps()
{
    QFETCH(float, fc);
    QFETCH(float, speed);
    QFETCH(float, shift);
    rtty_mod_t* m = rtty_mod_create(16000.0f, 1000.0f, 2048);
    rtty_mod_set_fc(m, fc);
    rtty_mod_set_speed(m, speed);
    rtty_mod_set_shift(m, shift);
    rtty_mod_post_message(m, "RY", 2);
    std::vector<float> block(2048);
    // The setters only leave a request; the applied values are read after a block has been
    // processed.
    rtty_mod_process_block(m, block.data(), 2048);
    QTEST(m->fc_applied, "fcApplied");
    QTEST(m->speed_applied, "speedApplied");
    QTEST(m->shift_applied, "shiftApplied");
    QCOMPARE(m->samples_per_bit, 16000.0f / m->speed_applied);
    // A clamped request is applied once, not at every block: the bit in
    // progress keeps its count.
    const int left = m->samples_left;
    rtty_mod_process_block(m, block.data(), 1);
    // One more sample takes one from the count. If the bit had just run out, the call starts the
    // next bit and uses its first sample.
    QCOMPARE(m->samples_left, left > 0 ? left - 1 : int(m->bit_samples) - 1);
    rtty_mod_destroy(m);
}

void TstRttyModem::receiveCodes_data()
{
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<QString>("text");
    QTest::newRow("figures 4") << QList<int>{0x1B, 0x0A} << "4";
    QTest::newRow("letters R") << QList<int>{0x1F, 0x0A} << "R";
    QTest::newRow("CR in letters") << QList<int>{0x08} << "\n";
    QTest::newRow("CR in figures") << QList<int>{0x1B, 0x08} << "\n";
    QTest::newRow("LF in figures") << QList<int>{0x1B, 0x02} << "\n";
    QTest::newRow("question mark") << QList<int>{0x1B, 0x19} << "?";
    QTest::newRow("apostrophe") << QList<int>{0x1B, 0x05} << "'";
    QTest::newRow("seven stays") << QList<int>{0x1B, 0x07} << "7";
    // The code 0 is not swallowed: it prints as "<", which makes it visible in received text.
    QTest::newRow("code 0") << QList<int>{0x00} << "<";
}

void TstRttyModem::receiveCodes()
{
    QFETCH(QList<int>, codes);
    QFETCH(QString, text);
    // A new demodulator starts in letters, so the rows without a shift code are read from the
    // letters table. A fresh one for each row keeps a FIGS from leaking into the next.
    rtty_dem_t* d = rtty_dem_create(16000.0f, 1000.0f, 2048);
    for (int c : codes)
        rtty_dem_put_code(d, uint8_t(c));
    QString got;
    char c;
    while (rtty_getchar(d, &c))
        got += QChar::fromLatin1(c);
    QCOMPARE(got, text);
    rtty_dem_destroy(d);
}

void TstRttyModem::bitLength_data()
{
    QTest::addColumn<float>("rate");
    QTest::addColumn<int>("len");
    QTest::newRow("45.45") << 45.45f << 352;
    QTest::newRow("50") << 50.0f << 320;
    // The length is cut to whole samples: 16000 / 75 = 213.33 becomes 213, and 16000 / 45.45 =
    // 352.04 becomes 352.
    QTest::newRow("75") << 75.0f << 213;
}

void TstRttyModem::bitLength()
{
    QFETCH(float, rate);
    QFETCH(int, len);
    // Must exist before the demodulator, since creating it already logs the bit length.
    LogCapture log;
    rtty_dem_t* d = rtty_dem_create(16000.0f, 1000.0f, 2048);
    QCOMPARE(d->bit_len, 352);
    QCOMPARE(log.count("rtty one_bit_sam_count: 352"), 1);
    rtty_dem_set_rate(d, rate);
    // An empty block is enough to apply the new rate; with a count of 0 there are no samples to
    // read from the null pointer.
    rtty_dem_process_block(d, nullptr, 0);
    QCOMPARE(d->bit_len, len);
    QCOMPARE(d->rate_applied, rate);
    rtty_dem_destroy(d);
}

void TstRttyModem::everyPrintableCharacter_data()
{
    QTest::addColumn<float>("baud");
    QTest::addColumn<float>("shift");
    QTest::newRow("45.45/170") << 45.45f << 170.0f;
    QTest::newRow("75/850") << 75.0f << 850.0f;
}

void TstRttyModem::everyPrintableCharacter()
{
    QFETCH(float, baud);
    QFETCH(float, shift);
    std::string text, want;
    for (int c = 0x20; c < 0x7F; ++c) {
        text += char(c);
        want += expectedReceive(uint8_t(c));
    }
    std::vector<float> sig = rttySignal(text, baud, shift);
    scale(sig, 5000.0f);
    addNoise(sig, power(sig), 25.0, 5u);
    // A second of silence follows the noisy signal, so the partial block that demodulate() drops
    // holds no text.
    sig.resize(sig.size() + 16000, 0.0f);

    const std::string got = demodulate(sig, baud, shift);
    // The text, then the trailer's line feeds and spaces.
    QVERIFY2(got.rfind(want, 0) == 0, got.c_str());
    // The trailer's five 0x08 codes print as line feeds and its four 0x04 codes as spaces.
    // Whatever follows them is not compared.
    QVERIFY2(got.substr(want.size()).rfind("\n\n\n\n\n    ", 0) == 0, got.c_str());
}

void TstRttyModem::brokenStopBitLosesOnlyItsCharacter()
{
    // Keyed by hand at 45.45 Bd / 170 Hz: "R", then FIGS whose stop bit is
    // space, a short mark, then "Y". Taken, the FIGS would turn the Y into 6.
    const float baud = 45.45f, shift = 170.0f, fc = 1000.0f;   // fc: where demodulate() listens
    std::vector<std::pair<int, float>> keying;   // (mark, length in bits)
    // Queues one character as tones: a start bit of space, five data bits from the lowest up, then
    // 1.5 bits of stop.
    auto character = [&](int code, bool stopIsSpace) {
        keying.push_back({0, 1.0f});
        for (int k = 0; k < 5; ++k)
            keying.push_back({(code >> k) & 1, 1.0f});
        keying.push_back({stopIsSpace ? 0 : 1, 1.5f});
    };
    keying.push_back({1, 32.0f});
    character(0x0A, false);   // R
    character(0x1B, true);    // FIGS, broken
    // The line returns to mark here, so the start bit of the Y has an edge from mark to space to
    // be found by.
    keying.push_back({1, 2.0f});
    character(0x15, false);   // Y (6 in figures)
    keying.push_back({1, 32.0f});

    std::vector<float> sig;
    double phase = 0;
    const double bit = double(kRate) / double(baud);
    double due = 0;
    for (const auto& k : keying) {
        // The end of each tone is summed in fractions of a sample, so rounding a bit of 352.04
        // samples never adds up to a drift. The phase runs on across tones, which avoids clicks.
        due += bit * double(k.second);
        const double step = 2.0 * M_PI * (fc + (k.first ? shift : -shift) / 2) / double(kRate);
        while (double(sig.size()) < due) {
            sig.push_back(5000.0f * float(std::sin(phase)));
            phase += step;
        }
    }
    // Rounds up past the last sample to whole blocks, so demodulate() drops none of the signal.
    sig.resize((sig.size() / 2048 + 1) * 2048, 0.0f);

    QCOMPARE(QString::fromStdString(demodulate(sig, baud, shift)), QStringLiteral("RY"));
}

void TstRttyModem::messageWhileSendingAppends()
{
    rtty_mod_t* m = rtty_mod_create(16000.0f, 1000.0f, 2048);
    rtty_mod_post_message(m, "AB", 2);
    // Forty lengths of 352 samples outlast the 32 preamble bits at 45.45 Bd, so the second post
    // arrives while text is going out.
    std::vector<float> block(352 * 40);
    rtty_mod_process_block(m, block.data(), uint32_t(block.size()));  // into "A"
    const uint8_t state = m->bit_state;
    const int left = m->samples_left;
    rtty_mod_post_message(m, "CD", 2);
    // Nothing of the character on the air was reset.
    QCOMPARE(m->bit_state, state);
    QCOMPARE(m->samples_left, left);
    QCOMPARE(int(m->preamble), 0);
    while (!rtty_mod_is_finish(m))
        rtty_mod_process_block(m, block.data(), uint32_t(block.size()));
    // Both messages count, so the second post neither restarted the counter nor replaced the first
    // text.
    QCOMPARE(rtty_mod_get_sent_counter(m), 4);
    rtty_mod_destroy(m);
}

void TstRttyModem::forceStopSendsTrailer()
{
    rtty_mod_t* m = rtty_mod_create(16000.0f, 1000.0f, 2048);
    const std::string text(200, 'X');
    rtty_mod_post_message(m, text.data(), int(text.size()));
    std::vector<float> block(2048);
    // At 45.45 Bd these 24576 samples cover the preamble and about five characters, leaving most
    // of the 200 still queued.
    for (int i = 0; i < 12; ++i)
        rtty_mod_process_block(m, block.data(), 2048);
    rtty_mod_force_stop(m);
    int blocks = 0;
    while (!rtty_mod_is_finish(m) && blocks < 1000) {
        rtty_mod_process_block(m, block.data(), 2048);
        ++blocks;
    }
    QVERIFY(rtty_mod_is_finish(m));
    QVERIFY(rtty_mod_get_sent_counter(m) < 10);
    // The trailer is about 10 characters of 7.5 bits.
    QVERIFY(blocks < 20);
    rtty_mod_destroy(m);
}

KR_TEST_MAIN_CORE(TstRttyModem)
#include "tst_rttymodem.moc"
