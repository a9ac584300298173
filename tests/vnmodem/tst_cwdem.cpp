#include "goertzel.h"
#include "krtest.h"
#include "logcapture.h"
#include "modemsignals.h"
#include "morse_table.h"
#include "vmodem_cw.h"

#include <string>
#include <vector>

using namespace modemsig;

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
};

namespace {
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
    QCOMPARE(int(uint8_t(morse_to_char(morse_code_of(elements.toLatin1().constData())))), ch);
    QCOMPARE(morse_code_of(".-"), 0b1011u);
    QCOMPARE(int(uint8_t(morse_to_char(0))), 0xFE);
}

void TstCwDem::rssiLimits_data()
{
    QTest::addColumn<float>("level");
    QTest::addColumn<float>("rssi");
    QTest::newRow("negative") << -5.0f << 0.0f;
    QTest::newRow("zero") << 0.0f << 0.0f;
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
    d->threshold = threshold;
    const std::string got = decode(d, cwSignal(preamble + sentence, wpm, 800.0f, amp));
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
    LogCapture log;
    cw_dem_init(d);
    // Untrained again: a short text is not decoded before a new preamble.
    const std::string got = decode(d, cwSignal("TEST", 20, 800.0f, 10000.0f, 5.0f, 0.1f, 0.5f));
    QVERIFY(!(d->flags & CW_FLAG_TRAINED));
    QCOMPARE(log.count("cw decoder initializing called"), 1);
    QVERIFY2(got.find("TEST") == std::string::npos, got.c_str());
    cw_dem_destroy(d);
}

KR_TEST_MAIN_CORE(TstCwDem)
#include "tst_cwdem.moc"
