/*
 * Tests the CW demodulator from its parts up to whole texts. The tone filter, the Morse table, the
 * level and threshold scales and the gain control are checked alone, by calling them directly or
 * by setting fields of the demodulator. The decoding tests then synthesize a keyed tone, with or
 * without noise, feed it in blocks and search the printed text for a sentence. A PARIS preamble
 * comes first, because the decoder has to learn the keying speed before its text counts.
 */
#include "goertzel.h"
#include "krtest.h"
#include "logcapture.h"
#include "modemsignals.h"
#include "morse_table.h"
#include "vmodem_cw.h"

#include <QVector>

#include <memory>
#include <string>
#include <vector>

using namespace modemsig;

// Qt Test runs a slot once for each row its _data partner adds, and QFETCH finds a column by name
// and type, so both must match the addColumn calls.
class TstCwDem : public QObject
{
    Q_OBJECT
private slots:
    void goertzelBin_data();
    void goertzelBin();
    void morseToChar_data();
    void morseToChar();
    void rssiLimits_data();
    void rssiLimits();
    void thresholdSetter_data();
    void thresholdSetter();
    void otherBlockLengthsOnlyApplyTone();
    void decodesKeyedTone_data();
    void decodesKeyedTone();
    void initRestartsTraining();
    void gainControl_data();
    void gainControl();
    void decodesKeyedToneInNoise_data();
    void decodesKeyedToneInNoise();
};

namespace {
// Feeds whole blocks only, so up to CW_DEM_BLOCK - 1 samples at the end are dropped and a shorter
// signal gives an empty text. Reading out after each block keeps the output from piling up in the
// demodulator.
std::string decode(cw_dem_t* d, const std::vector<float>& sig)
{
    std::string got;
    for (size_t i = 0; i + CW_DEM_BLOCK <= sig.size(); i += CW_DEM_BLOCK) {
        cw_dem_process(d, sig.data() + i, CW_DEM_BLOCK);
        char c;
        while (cw_dem_getchar(d, &c))
            got += c;
    }
    return got;
}
} // namespace

void TstCwDem::goertzelBin_data()
{
    QTest::addColumn<float>("fc");
    QTest::addColumn<int>("k");
    QTest::newRow("800 Hz") << 800.0f << 1;
    QTest::newRow("1000 Hz") << 1000.0f << 1;
    // A bin is 16000 / 21 = 761.9 Hz wide. 1200 Hz lies at 1.575 bins and must round to 2, where
    // cutting off the fraction would give 1; 1000 Hz lies at 1.31 and stays in bin 1.
    QTest::newRow("1200 Hz") << 1200.0f << 2;
}

void TstCwDem::goertzelBin()
{
    QFETCH(float, fc);
    QFETCH(int, k);
    Goertzel g;
    Goertzel_SetFc(&g, fc, 21, 1.0f, 16000.0f);
    QCOMPARE(g.k, k);
    // A tone in the bin gives about N/2 times its amplitude, and the state
    // is cleared by the read.
    for (int n = 0; n < 21; ++n)
        Goertzel_Sampling(&g, std::sin(2.0f * float(M_PI) * float(k) * float(n) / 21.0f));
    // The test tone makes exactly k cycles in 21 samples, so amplitude 1 gives 21 / 2 = 10.5.
    QVERIFY(std::fabs(Goertzel_GetEnergy(&g) - 10.5f) < 0.1f);
    QCOMPARE(g.s1, 0.0f);
    QCOMPARE(Goertzel_GetEnergy(&g), 0.0f);
}

void TstCwDem::morseToChar_data()
{
    QTest::addColumn<QString>("elements");
    QTest::addColumn<int>("ch");
    QTest::newRow("A") << ".-" << int('A');
    QTest::newRow("space") << "" << int(' ');
    QTest::newRow("0") << "-----" << int('0');
    QTest::newRow("at") << ".--.-." << int('@');
    QTest::newRow("equals before its prosign") << "-...-" << int('=');
    QTest::newRow("AR") << ".-.-." << int('+');
    QTest::newRow("error") << "........" << 0x7F;
    QTest::newRow("KN") << "-.--." << int('(');
    QTest::newRow("SK") << "...-.-" << int('>');
    QTest::newRow("unknown") << "......." << 0xFF;
}

void TstCwDem::morseToChar()
{
    QFETCH(QString, elements);
    QFETCH(int, ch);
    // The result passes through uint8_t because 0xFF and 0xFE would be negative where char is
    // signed, and would then not equal the expected int.
    QCOMPARE(int(uint8_t(morse_to_char(morse_code_of(elements.toLatin1().constData())))), ch);
    QCOMPARE(morse_code_of(".-"), 0b1011u);
    // Code 0 has its own result, distinct from the 0xFF of an unknown pattern.
    QCOMPARE(int(uint8_t(morse_to_char(0))), 0xFE);
}

void TstCwDem::rssiLimits_data()
{
    QTest::addColumn<float>("level");
    QTest::addColumn<float>("rssi");
    QTest::newRow("negative") << -5.0f << 0.0f;
    QTest::newRow("zero") << 0.0f << 0.0f;
    // The scale is level / 500, held between 0 and 100: 25000 gives 50.
    QTest::newRow("half") << 25000.0f << 50.0f;
    QTest::newRow("limit") << 50000.0f << 100.0f;
    QTest::newRow("beyond") << 1.0e9f << 100.0f;
}

void TstCwDem::rssiLimits()
{
    QFETCH(float, level);
    QFETCH(float, rssi);
    cw_dem_t* d = cw_dem_create(16000.0f, 800.0f);
    d->display_level = level;
    QCOMPARE(cw_dem_get_rssi(d), rssi);
    cw_dem_destroy(d);
}

void TstCwDem::thresholdSetter_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<unsigned>("threshold");
    // In range a step is worth 500, so 30 gives 15000, and values over 100 are held at 50000. A
    // negative value is not held at 0: -1 gives 500.
    QTest::newRow("-1") << -1 << 500u;
    QTest::newRow("0") << 0 << 0u;
    QTest::newRow("30") << 30 << 15000u;
    QTest::newRow("100") << 100 << 50000u;
    QTest::newRow("101") << 101 << 50000u;
}

void TstCwDem::thresholdSetter()
{
    QFETCH(int, value);
    cw_dem_t* d = cw_dem_create(16000.0f, 800.0f);
    QCOMPARE(d->threshold.load(), 15000u);
    cw_dem_set_threshold(d, value);
    QTEST(d->threshold.load(), "threshold");
    cw_dem_destroy(d);
}

void TstCwDem::otherBlockLengthsOnlyApplyTone()
{
    LogCapture log;
    cw_dem_t* d = cw_dem_create(16000.0f, 800.0f);
    const std::vector<float> sig = cwSignal("EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE", 20);
    cw_dem_set_cwtone(d, 1000.0f);
    // Calls of 2048 samples must still take over the new tone, and log it once however many calls
    // follow, but must leave the window count and the element ring untouched.
    for (size_t i = 0; i + 2048 <= sig.size(); i += 2048)
        cw_dem_process(d, sig.data() + i, 2048);
    QCOMPARE(d->tone_applied, 1000.0f);
    QCOMPARE(log.count("[DEBUG] Update CW Tone 1000"), 1);
    QCOMPARE(d->window_count, 0u);
    QCOMPARE(d->ring_write, 0);
    char c;
    QCOMPARE(cw_dem_getchar(d, &c), 0);
    cw_dem_destroy(d);
}

void TstCwDem::decodesKeyedTone_data()
{
    QTest::addColumn<float>("amp");
    QTest::addColumn<int>("wpm");
    QTest::addColumn<unsigned>("threshold");
    // The gain control holds a tone at a level of 15000: the panel's
    // threshold of 10000 takes medium and strong signals, a lower one weak.
    QTest::newRow("20 WPM, panel threshold") << 10000.0f << 20 << 10000u;
    QTest::newRow("20 WPM strong") << 30000.0f << 20 << 10000u;
    QTest::newRow("20 WPM weak, low threshold") << 1000.0f << 20 << 5000u;
    QTest::newRow("25 WPM, low threshold") << 10000.0f << 25 << 5000u;
}

void TstCwDem::decodesKeyedTone()
{
    QFETCH(float, amp);
    QFETCH(int, wpm);
    QFETCH(unsigned, threshold);
    const std::string preamble = "PARIS PARIS PARIS PARIS ";
    const std::string sentence = "CQ CQ DE KR570 TEST 599 TU";
    cw_dem_t* d = cw_dem_create(16000.0f, 800.0f);
    // Written straight to the field in raw level units; the setter would multiply by 500, so 10000
    // here equals a setting of 20.
    d->threshold = threshold;
    const std::string got = decode(d, cwSignal(preamble + sentence, wpm, 800.0f, amp));
    // Searches instead of comparing the whole text, since what is printed during training may be
    // wrong.
    QVERIFY2(got.find(sentence) != std::string::npos, got.c_str());
    QVERIFY2(d->flags & CW_FLAG_TRAINED, got.c_str());
    const int speed = cw_dem_get_wpm(d);
    QVERIFY2(speed >= wpm - 2 && speed <= wpm + 2, qPrintable(QString::number(speed)));
    QVERIFY(cw_dem_get_rssi(d) > 0);
    cw_dem_destroy(d);
}

void TstCwDem::initRestartsTraining()
{
    cw_dem_t* d = cw_dem_create(16000.0f, 800.0f);
    d->threshold = 10000;
    decode(d, cwSignal("PARIS PARIS PARIS PARIS PARIS", 20));
    QVERIFY(d->flags & CW_FLAG_TRAINED);
    // Created after the first decoding, so that only messages from the reset onwards are counted.
    LogCapture log;
    cw_dem_init(d);
    // Untrained again: a short text is not decoded before a new preamble.
    const std::string got = decode(d, cwSignal("TEST", 20, 800.0f, 10000.0f, 5.0f, 0.1f, 0.5f));
    QVERIFY(!(d->flags & CW_FLAG_TRAINED));
    QCOMPARE(log.count("cw decoder initializing called"), 1);
    QVERIFY2(got.find("TEST") == std::string::npos, got.c_str());
    cw_dem_destroy(d);
}

void TstCwDem::gainControl_data()
{
    QTest::addColumn<QVector<float>>("magnitudes");  // pairs: magnitude, windows
    QTest::addColumn<unsigned>("threshold");
    QTest::addColumn<float>("level");  // magnitude x gain after the last window
    // Without noise a tone is limited to 15000 and silence brings the gain
    // back to 1.0 within two windows, as a clean signal needs.
    QTest::newRow("tone") << QVector<float>{0, 64, 105000, 200} << 10000u << 15000.0f;
    QTest::newRow("silence after a tone") << QVector<float>{0, 64, 105000, 200, 0, 2} << 10000u << 0.0f;
    // With the gain back at 1.0 after the silence, a single window of 8000 must come through
    // unchanged.
    QTest::newRow("weak tone after silence") << QVector<float>{0, 500, 8000, 1} << 10000u << 8000.0f;
    // A steady noise floor is lifted to 0.45 of the threshold, no further,
    // and a tone over it still reaches 15000.
    QTest::newRow("floor, panel threshold") << QVector<float>{10000, 3000} << 10000u << 4500.0f;
    // Half the threshold gives half the floor: 0.45 x 5000 = 2250, a gain of 0.225 for a magnitude
    // of 10000.
    QTest::newRow("floor, low threshold") << QVector<float>{10000, 3000} << 5000u << 2250.0f;
    // The gain has to fall from 0.45 to about 15000 / 105000 = 0.143 within five windows.
    QTest::newRow("tone over the floor") << QVector<float>{10000, 3000, 105000, 5} << 10000u << 15000.0f;
    // A carrier of more than a second is no Morse: it is held as a floor.
    QTest::newRow("steady carrier") << QVector<float>{105000, 1000} << 10000u << 4500.0f;
    // The floor forgets a burst as soon as a stretch without it has passed.
    QTest::newRow("silence after a burst") << QVector<float>{1.0e7f, 100, 0, 64, 8000, 1} << 10000u << 8000.0f;
}

void TstCwDem::gainControl()
{
    QFETCH(QVector<float>, magnitudes);
    QFETCH(unsigned, threshold);
    QFETCH(float, level);
    // A failed QVERIFY2 returns from the method at once; the deleter frees the demodulator on that
    // path too.
    std::unique_ptr<cw_dem_t, void (*)(cw_dem_t*)> dem(cw_dem_create(16000.0f, 800.0f), cw_dem_destroy);
    cw_dem_t* d = dem.get();
    d->threshold = threshold;
    float m = 0;
    // Walks the list in pairs and applies each magnitude for its number of windows. The gain
    // carries over from pair to pair, and m keeps the last magnitude for the check.
    for (int i = 0; i + 1 < magnitudes.size(); i += 2) {
        m = magnitudes[i];
        for (int n = 0; n < int(magnitudes[i + 1]); ++n)
            cw_dem_gain_control(d, m);
    }
    // The tolerance is 2 % plus 1, about 301 at a level of 15000; the added 1 leaves some room
    // when the expected level is 0.
    QVERIFY2(std::fabs(m * d->gain - level) <= 0.02f * level + 1.0f,
             qPrintable(QString("%1 (gain %2)").arg(double(m * d->gain)).arg(double(d->gain))));
}

void TstCwDem::decodesKeyedToneInNoise_data()
{
    QTest::addColumn<double>("snr");  // signal over the noise in 2500 Hz
    QTest::addColumn<unsigned>("threshold");
    QTest::addColumn<uint32_t>("seed");
    QTest::addColumn<float>("carrier_s");  // a steady carrier before the text
    // The panel's threshold decodes down to about +5 dB, the operator's
    // lower one to about +2.5 dB.
    QTest::newRow("+10 dB, panel threshold") << 10.0 << 10000u << 1u << 0.0f;
    QTest::newRow("+5 dB, panel threshold") << 5.0 << 10000u << 2u << 0.0f;
    QTest::newRow("+10 dB, low threshold") << 10.0 << 5000u << 3u << 0.0f;
    QTest::newRow("+5 dB, low threshold") << 5.0 << 5000u << 4u << 0.0f;
    QTest::newRow("+2.5 dB, low threshold") << 2.5 << 5000u << 5u << 0.0f;
    QTest::newRow("+10 dB after a carrier") << 10.0 << 10000u << 8u << 3.0f;
}

void TstCwDem::decodesKeyedToneInNoise()
{
    QFETCH(double, snr);
    QFETCH(unsigned, threshold);
    QFETCH(uint32_t, seed);
    QFETCH(float, carrier_s);
    const float amp = 10000.0f;
    const std::string preamble = "PARIS PARIS PARIS PARIS ";
    const std::string sentence = "CQ CQ DE KR570 TEST 599 TU";
    std::vector<float> sig;
    // Three seconds are 48000 samples of unbroken tone. The gain control has to treat them as a
    // floor and still let the text after them through.
    for (int n = 0; n < int(kRate * carrier_s); ++n)
        sig.push_back(amp * std::sin(2.0f * float(M_PI) * 800.0f * float(n) / kRate));
    const std::vector<float> text = cwSignal(preamble + sentence, 20, 800.0f, amp);
    sig.insert(sig.end(), text.begin(), text.end());
    // The power given is that of the tone while the key is down, amp squared / 2 = 5e7, not the
    // mean over the pauses. At +10 dB the noise deviation is sqrt(5e7 / 10 x 3.2) = 4000; at +2.5
    // dB it is about 9500, nearly the tone's amplitude. Noise also covers the silence and the
    // carrier.
    addNoise(sig, 0.5 * double(amp) * amp, snr, seed);
    std::unique_ptr<cw_dem_t, void (*)(cw_dem_t*)> dem(cw_dem_create(16000.0f, 800.0f), cw_dem_destroy);
    cw_dem_t* d = dem.get();
    d->threshold = threshold;
    std::string got = decode(d, sig);
    // Spaces printed in the silence after the text would each count as an edit, so they are
    // removed first.
    while (!got.empty() && got.back() == ' ')
        got.pop_back();
    // What came before the sentence is the training preamble.
    QVERIFY2(editDistance(got, sentence, true) <= 2, got.c_str());
    QVERIFY2(d->flags & CW_FLAG_TRAINED, got.c_str());
    const int speed = cw_dem_get_wpm(d);
    QVERIFY2(speed >= 18 && speed <= 22, qPrintable(QString::number(speed)));
}

KR_TEST_MAIN_CORE(TstCwDem)
#include "tst_cwdem.moc"
