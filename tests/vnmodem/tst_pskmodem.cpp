#include "krtest.h"
#include "logcapture.h"
#include "modemsignals.h"
#include "varicode.h"
#include "vmodempskdem.h"
#include "vmodempskmod.h"

#include <cmath>
#include <memory>

using namespace modemsig;

class TstPskModem : public QObject
{
    Q_OBJECT
private slots:
    void revTableFindsEveryCode();
    void letterEWaveform();
    void roundTrip_data();
    void roundTrip();
    void qualityFollowsSignal();
    void silenceBeforeSignal_data();
    void silenceBeforeSignal();
    void rateChangeDropsOneBlock_data();
    void rateChangeDropsOneBlock();
    void messageWhileSendingAppends();
    void stopSkipsTextKeepsTail();
};

namespace {
QString feed(VModemPSKDem& dem, std::vector<float> sig, int block = 2048, bool pad = true)
{
    if (pad)
        sig.resize(sig.size() + size_t(block) * 4, 0.0f);
    QString got;
    for (size_t i = 0; i + size_t(block) <= sig.size(); i += size_t(block)) {
        dem.exec(sig.data() + i, block);
        char c;
        while (dem.getSingleChar(&c))
            got += QChar::fromLatin1(c);
    }
    return got;
}
} // namespace

void TstPskModem::revTableFindsEveryCode()
{
    VModemPSKDem dem(nullptr, 16000.0f, 1000.0f);
    for (int i = 1; i < VARICODE_TABLE_SIZE; ++i) {
        const uint32_t code = varicode_table_code(VARICODE_TABLE[i]);
        QCOMPARE(dem.revLookup(code >> 1), i);
    }
    // Space (code 1) is the empty pattern.
    QCOMPARE(dem.revLookup(0), int(' '));
}

void TstPskModem::letterEWaveform()
{
    // One sample per call, so the sample that ends the tail is exact.
    VModemPSKMod mod(nullptr, 16000.0f, 1000.0f);
    QVERIFY(mod.finished.load());
    mod.slot_modMsgReceiver("e");
    std::vector<float> out;
    float x;
    while (out.size() < 200000) {
        mod.exec(&x, 1);
        out.push_back(x);
        if (mod.finished.load())
            break;
    }
    QVERIFY(mod.finished.load());
    QCOMPARE(mod.sent_count.load(), 1);
    const size_t symbols = 80 + 4;
    QCOMPARE(out.size(), symbols * 512 + 24000);

    // Envelope per carrier cycle (16 samples at 1000 Hz), by correlation.
    auto env = [&](size_t cycle) {
        double s = 0;
        for (size_t i = 0; i < 16; ++i) {
            const size_t n = cycle * 16 + i;
            s += double(out[n]) * std::sin(2 * M_PI * 1000.0 * double(n) / 16000.0);
        }
        return s / 8.0;
    };
    QString bits;
    for (size_t k = 0; k < symbols; ++k) {
        const double first = env(k * 32), last = env(k * 32 + 31);
        bits += first * last < 0 ? '0' : '1';
    }
    QCOMPARE(bits, QString(80, '0') + "1100");
    // The tail is steady carrier at full amplitude.
    const size_t tail0 = symbols * 512 / 16;
    const double ref = env(tail0);
    QVERIFY(std::fabs(std::fabs(ref) - 1.0) < 0.05);
    for (size_t c = tail0; c < out.size() / 16; c += 50)
        QVERIFY(std::fabs(env(c) - ref) < 0.05);
    // Idle again: the next block is cleared once.
    std::vector<float> block(64, 7.0f);
    mod.exec(block.data(), 64);
    for (float v : block)
        QCOMPARE(v, 0.0f);
}

void TstPskModem::roundTrip_data()
{
    QTest::addColumn<int>("rate");
    QTest::newRow("BPSK31") << 0;
    QTest::newRow("BPSK63") << 1;
    QTest::newRow("BPSK125") << 2;
}

void TstPskModem::roundTrip()
{
    QFETCH(int, rate);
    const QString text = "CQ CQ de KR570 test, the quick brown fox 0123456789 73!";
    std::vector<float> sig = pskSignal(text, rate);
    scale(sig, 5000.0f);
    addNoise(sig, power(sig), 20.0, 17u + uint32_t(rate));

    VModemPSKDem dem(nullptr, 16000.0f, 1000.0f);
    dem.rate_index = rate;
    std::vector<float> lead(2048, 0.0f);
    dem.exec(lead.data(), 2048);  // takes the rate
    QCOMPARE(dem.rateApplied(), rate);
    const QString got = feed(dem, sig);
    QVERIFY2(got.contains(text), qPrintable(got));
}

void TstPskModem::qualityFollowsSignal()
{
    VModemPSKDem dem(nullptr, 16000.0f, 1000.0f);
    // Steady reversals (idle signal) hold the quality at 75 and deliver.
    std::vector<float> idle = pskSignal(QString(8, QChar(129)), 0);
    idle.resize((80 + 64) * 512);  // without the carrier tail
    scale(idle, 5000.0f);
    feed(dem, idle, 512, false);
    QCOMPARE(dem.getQuality(), 75);
    QVERIFY(dem.qualityOk());

    // A steady carrier drives it to 0 and stops delivery.
    std::vector<float> carrier(16000 * 2);
    for (size_t n = 0; n < carrier.size(); ++n)
        carrier[n] = 5000.0f * float(std::sin(2 * M_PI * 1000.0 * double(n) / 16000.0));
    feed(dem, carrier, 512, false);
    QCOMPARE(dem.getQuality(), 0);
    QVERIFY(!dem.qualityOk());
}

// The gain control divides by its level only once the level has reached 1:
// over silence the level is 0, and dividing by it would fill the symbol
// path with NaN that no later signal could clear.
void TstPskModem::silenceBeforeSignal_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<float>("floor");   // amplitude of the stretch before the signal
    QTest::newRow("exact silence") << 2.0 << 0.0f;
    QTest::newRow("faint hum, level below 1") << 2.0 << 0.0001f;
}

void TstPskModem::silenceBeforeSignal()
{
    QFETCH(double, seconds);
    QFETCH(float, floor);
    const QString text = "DE KR570 KR570 PSE K";
    std::vector<float> sig(size_t(16000 * seconds));
    for (size_t n = 0; n < sig.size(); ++n)
        sig[n] = floor * float(std::sin(2 * M_PI * 1000.0 * double(n) / 16000.0));
    std::vector<float> message = pskSignal(text, 0);
    scale(message, 5000.0f);
    sig.insert(sig.end(), message.begin(), message.end());

    VModemPSKDem dem(nullptr, 16000.0f, 1000.0f);
    std::vector<float> lead(2048, 0.0f);
    dem.exec(lead.data(), 2048); // takes the rate
    const QString got = feed(dem, sig);
    QVERIFY2(got.contains(text), qPrintable(got));
}

void TstPskModem::rateChangeDropsOneBlock_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<QString>("line");
    QTest::newRow("BPSK63") << 1 << "BPSK63,fs_dem= 1000";
    QTest::newRow("BPSK125") << 2 << "BPSK125,fs_dem= 2000";
    QTest::newRow("BPSK31 back") << 0 << "BPSK31,fs_dem= 500";
    QTest::newRow("unknown") << 7 << "Error Baudrate! 7";
}

void TstPskModem::rateChangeDropsOneBlock()
{
    QFETCH(int, rate);
    QFETCH(QString, line);
    VModemPSKDem dem(nullptr, 16000.0f, 1000.0f);
    std::vector<float> sig = pskSignal(QString(8, QChar(129)), 0);
    scale(sig, 5000.0f);
    // Run the detector up first (to another rate for the way back).
    if (rate == 0) {
        dem.rate_index = 1;
        dem.exec(sig.data(), 2048);
    }
    for (int i = 0; i < 20; ++i)
        dem.exec(sig.data() + 2048 * i, 2048);
    QVERIFY(dem.getQuality() != 10);

    LogCapture log;
    dem.rate_index = rate;
    dem.exec(sig.data() + 2048 * 20, 2048);
    // The block was not used: the detector is as reset.
    QCOMPARE(dem.getQuality(), 10);
    QCOMPARE(dem.rateApplied(), rate);
    dem.exec(sig.data() + 2048 * 21, 2048);
    QCOMPARE(log.count(line), 1);
}

void TstPskModem::messageWhileSendingAppends()
{
    VModemPSKMod mod(nullptr, 16000.0f, 1000.0f);
    mod.slot_modMsgReceiver("ab");
    std::vector<float> block(512 * 90);
    mod.exec(block.data(), int(block.size()));  // into the text
    QVERIFY(mod.sent_count.load() >= 1);
    mod.slot_modMsgReceiver("cd");
    mod.slot_modMsgReceiver("");
    while (!mod.finished.load())
        mod.exec(block.data(), int(block.size()));
    QCOMPARE(mod.sent_count.load(), 4);
}

void TstPskModem::stopSkipsTextKeepsTail()
{
    VModemPSKMod mod(nullptr, 16000.0f, 1000.0f);
    mod.slot_modMsgReceiver("a long text that is not sent");
    std::vector<float> block(1024);
    mod.exec(block.data(), int(block.size()));
    mod.slot_modStop();
    size_t n = 1024;
    while (!mod.finished.load()) {
        mod.exec(block.data(), int(block.size()));
        n += block.size();
    }
    QCOMPARE(mod.sent_count.load(), 0);
    // Preamble, then the tail only.
    QVERIFY(n >= 80 * 512 + 24000);
    QVERIFY(n < 80 * 512 + 24000 + 2048);
}

KR_TEST_MAIN_CORE(TstPskModem)
#include "tst_pskmodem.moc"
