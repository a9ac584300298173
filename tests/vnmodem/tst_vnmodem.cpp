// The modem engine against the simulated "mixcapture" and "mixplayback"
// devices: receive in the three modes from fixtures made by the project's
// own modulators, the level, squelch and AFC step, the receive pass, the
// transmit loop written to the playback file, a playback device that stops
// taking audio or fails while a message goes out, and shut-down.

#include "audiotestutil.h"
#include "krtest.h"
#include "modemsignals.h"
#include "rtty_dem.h"
#include "rtty_mod.h"
#include "textmodesignals.h"
#include "vmodempskdem.h"
#include "vmodempskmod.h"
#include "vaudiopcm.h"
#include "vnmodem.h"

#include <QFile>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace audiotest;

namespace {

// A CW decoder that only counts what the engine asks of it.
class CountingCw : public VCwDecoder
{
public:
    std::atomic<int>* inits;
    std::atomic<long>* samples;
    CountingCw(std::atomic<int>* i, std::atomic<long>* s) : inits(i), samples(s) {}
    void setTone(float) override {}
    void process(const float*, uint32_t count) override { *samples += long(count); }
    void init() override { ++*inits; }
    int getChar(char*) override { return 0; }
    int wpm() override { return 0; }
    float rssi() override { return 0; }
    float level() override { return 0; }
    void setThresholdLevel(unsigned) override {}
    uint32_t callLength() const override { return 0; }
};

// Passes everything to a real decoder and notes the call lengths the
// engine's receive thread uses.
class RecordingCw : public VCwDecoder
{
public:
    explicit RecordingCw(std::unique_ptr<VCwDecoder> d) : inner(std::move(d)) {}
    std::unique_ptr<VCwDecoder> inner;
    std::atomic<long> calls{0};
    std::atomic<uint32_t> shortest{UINT32_MAX}, longest{0};
    void setTone(float t) override { inner->setTone(t); }
    void process(const float* s, uint32_t count) override
    {
        inner->process(s, count);
        shortest = std::min(shortest.load(), count);
        longest = std::max(longest.load(), count);
        ++calls;
    }
    void init() override { inner->init(); }
    int getChar(char* out) override { return inner->getChar(out); }
    int wpm() override { return inner->wpm(); }
    float rssi() override { return inner->rssi(); }
    float level() override { return inner->level(); }
    void setThresholdLevel(unsigned l) override { inner->setThresholdLevel(l); }
    uint32_t callLength() const override { return inner->callLength(); }
};

// The fixture: `samples` (engine scale, ±32768) from 0.5 s, then silence.
void layFixture(std::vector<float> samples, double seconds)
{
    for (float& x : samples)
        x /= 32767.0f;
    kraudio::FixtureSpec spec;
    spec.seconds = seconds;
    spec.add(std::make_shared<kraudio::SampledSignal>(std::move(samples), 0.5));
    audiotest::layFixture(spec);
}

std::vector<int16_t> playbackFrames()
{
    const QByteArray b = playbackOutput();
    std::vector<int16_t> v(size_t(b.size()) / 2);
    if (!v.empty())
        memcpy(v.data(), b.constData(), v.size() * 2);
    return v;
}

// What the engine's end hook saw: how often it ran, whether it ran in the
// test's own thread (it must not: the transmit thread ends a message) and
// whether the transmitting flag was still set when it ran.
struct EndHook
{
    std::atomic<int> runs{0};
    std::atomic<bool> inCaller{false};
    std::atomic<bool> flagStillSet{false};
    const std::thread::id caller = std::this_thread::get_id();

    // Declared before the engine, so it outlives the transmit thread.
    void attach(VNModem& m)
    {
        m.setTransmitEndHook([this, &m] {
            if (std::this_thread::get_id() == caller)
                inCaller = true;
            if (m.transmitting.load())
                flagStillSet = true;
            ++runs;
        });
    }
    bool ranInTheTransmitThread() const { return runs.load() > 0 && !inCaller.load() && !flagStillSet.load(); }
};

bool pskIdle(VNModem& m) { return m.psk_mod->finished.load() && !m.psk_mod->isActive(); }

QString drainPsk(VNModem& m)
{
    QString s;
    char c;
    while (m.psk_dem->getSingleChar(&c))
        s += QChar::fromLatin1(c);
    return s;
}

} // namespace

class TstVNModem : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void receivesEachMode_data();
    void receivesEachMode();
    void levelSquelchAfc_data();
    void levelSquelchAfc();
    void afcPullsTowardCarrier();
    void receivePass();
    void transmitsMessage_data();
    void transmitsMessage();
    void playbackTroubleEndsTransmission_data();
    void playbackTroubleEndsTransmission();
    void aKeyOnNeverFollowsTheEnd();
    void grantedPeriodSizesTransmit();
    void olderProfileDecodesCwInWholeBlocks();
    void shutDownJoinsThreads();
    void missingFixtureLeavesNoReceiveThread();
};

void TstVNModem::init()
{
    QFile::remove(QString::fromStdString(kraudio::playbackOutputPath(root())));
    writeControl("speed 8\n");
}

void TstVNModem::receivesEachMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");
    QTest::newRow("BPSK31") << 0 << "CQ CQ de KR570 psk test";
    QTest::newRow("RTTY") << 1 << "RYRY CQ DE KR570 RTTY TEST";
    QTest::newRow("CW") << 2 << "CQ DE KR570 CW TEST";
}

void TstVNModem::receivesEachMode()
{
    QFETCH(int, mode);
    QFETCH(QString, text);
    kraudio::FixtureSpec spec;
    if (mode == 0) {
        auto s = kraudio::makePskSignal(text.toStdString(), 1000.0, 0.15, 0.5);
        spec.seconds = double(s->length()) / 16000.0 + 3.0;
        spec.add(s);
    } else if (mode == 1) {
        auto s = kraudio::makeRttySignal(text.toStdString(), 1000.0, 45.45, 170.0, 0.15, 0.5);
        spec.seconds = double(s->length()) / 16000.0 + 3.0;
        spec.add(s);
    } else {
        std::vector<float> cw = modemsig::cwSignal("PARIS PARIS PARIS PARIS " + text.toStdString(), 20, 800.0f,
                                                   0.3f);
        spec.seconds = double(cw.size()) / 16000.0 + 3.0;
        spec.add(std::make_shared<kraudio::SampledSignal>(std::move(cw), 0.5));
    }
    // Quiet noise, so the receive path sees a real band.
    spec.snr(30.0, 2500.0);
    layFixture(spec);
    writeControl("speed 8\n");

    VNModem m(16000.0f, 2048, 1000);
    m.mode = mode;
    if (mode == 2) {
        // As the panel does: its threshold, and the engine's tone for CW.
        m.cwDecoder()->setThresholdLevel(10000);
    }
    m.start();
    QVERIFY(m.demRunning());
    QString got;
    const bool ok = krtest::waitFor(
        [&] {
            char c;
            if (mode == 0)
                got += drainPsk(m);
            else if (mode == 1)
                while (rtty_getchar(m.rtty_dem, &c))
                    got += QChar::fromLatin1(c);
            else
                while (m.cwDecoder()->getChar(&c))
                    got += QChar::fromLatin1(c);
            return got.contains(text);
        },
        60000);
    QVERIFY2(ok, qPrintable(got));
}

void TstVNModem::levelSquelchAfc_data()
{
    QTest::addColumn<float>("magnitude");
    QTest::addColumn<int>("steps");
    QTest::addColumn<bool>("closedBefore");
    QTest::addColumn<bool>("closedAfter");
    // Threshold 20 with hysteresis 5; |v| x 0.1 is the level input.
    QTest::newRow("starts open, stays open at 16") << 160.0f << 2000 << false << false;
    QTest::newRow("closes at 15") << 100.0f << 20000 << false << true;
    QTest::newRow("closed stays closed at 24") << 240.0f << 2000 << true << true;
    QTest::newRow("opens at 25") << 400.0f << 2000 << true << false;
}

void TstVNModem::levelSquelchAfc()
{
    QFETCH(float, magnitude);
    QFETCH(int, steps);
    QFETCH(bool, closedBefore);
    QFETCH(bool, closedAfter);
    VNModem m(16000.0f, 2048, 1000);
    QVERIFY(!m.squelch_closed.load());
    if (closedBefore) {
        for (int i = 0; i < 30000; ++i)
            m.narrowStep({0.0f, 0.0f});
        QVERIFY(m.squelch_closed.load());
        m.level = 19.0f;
    } else {
        m.level = 18.0f;
    }
    // A carrier turning 10 Hz a step (the phase error), at the magnitude.
    float phase = 0;
    for (int i = 0; i < steps; ++i) {
        phase += 2.0f * float(M_PI) * 10.0f / 1000.0f;
        m.narrowStep(std::polar(magnitude, phase));
        QVERIFY(std::fabs(m.afcOffset()) <= 50.0f);
        if (m.squelch_closed.load())
            QCOMPARE(m.afcIntegrator(), 0.0f);
        QCOMPARE(m.tone.load(), 1000.0f);  // AFC off: the tone is fc
    }
    QCOMPARE(m.squelch_closed.load(), closedAfter);
    QVERIFY(m.level.load() <= 100.0f);
    // Level saturates at 100 for any larger input.
    m.narrowStep({1.0e9f, 0.0f});
    QVERIFY(m.level.load() <= 100.0f);
}

void TstVNModem::afcPullsTowardCarrier()
{
    VNModem m(16000.0f, 2048, 1000);
    m.afc_enabled = true;
    // Blocks of a carrier 20 Hz above the tone, through the whole receive
    // path (mixer, decimator, narrow filter).
    std::vector<int16_t> block(2048 * 2);
    double ph = 0;
    float sum = 0;
    int n = 0;
    for (int b = 0; b < 200; ++b) {
        for (size_t i = 0; i < 2048; ++i) {
            ph += 2 * M_PI * 1020.0 / 16000.0;
            block[2 * i] = block[2 * i + 1] = int16_t(8000 * std::sin(ph));
        }
        m.receive(reinterpret_cast<const char*>(block.data()), 2048);
        QVERIFY(std::fabs(m.afcOffset()) <= 50.0f);
        if (b >= 150) {
            sum += m.afcOffset();
            ++n;
        }
    }
    const float mean = sum / float(n);
    QVERIFY2(mean > 14.0f && mean < 26.0f, qPrintable(QString::number(mean)));
    QCOMPARE(m.tone.load(), 1000.0f + m.afcOffset());
}

void TstVNModem::receivePass()
{
    std::atomic<int> inits{0};
    std::atomic<long> samples{0};
    VNModemProfile p = VNModemProfile::standard();
    p.cw_decoder = [&](float, float) { return std::make_unique<CountingCw>(&inits, &samples); };
    LogCapture log;
    VNModem m(16000.0f, 2048, 1000, p);
    std::vector<int16_t> block(2048 * 2 * 3);
    for (size_t i = 0; i < block.size(); i += 2)
        block[i] = block[i + 1] = int16_t(8000 * std::sin(2 * M_PI * 1000.0 * double(i / 2) / 16000.0));

    // While transmitting, a read is dropped: nothing reaches a decoder.
    m.mode = 2;
    m.transmitting = true;
    m.receive(reinterpret_cast<const char*>(block.data()), 2048 * 3);
    QCOMPARE(samples.load(), 0L);
    QCOMPARE(inits.load(), 0);
    m.transmitting = false;

    // Three blocks in one read: all processed; the first shows the mode.
    m.receive(reinterpret_cast<const char*>(block.data()), 2048 * 3);
    QCOMPARE(samples.load(), 3L * 2048);
    QCOMPARE(inits.load(), 1);
    QCOMPARE(log.count("modem mode changed, 2"), 1);
    m.mode = 1;
    m.receive(reinterpret_cast<const char*>(block.data()), 2048 * 2);
    QCOMPARE(inits.load(), 2);
    QCOMPARE(log.count("modem mode changed,"), 2);
    QVERIFY(m.level.load() > 50.0f);

    // rx_gain 0 (the Morse sender keys): silence, the level decays.
    m.rx_gain = 0.0f;
    const float before = m.level.load();
    for (int i = 0; i < 10; ++i)
        m.receive(reinterpret_cast<const char*>(block.data()), 2048 * 3);
    QVERIFY(m.level.load() < before * 0.5f);
    QCOMPARE(log.count("rxbuffer full."), 0);
}

void TstVNModem::transmitsMessage_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("BPSK e") << 0;
    QTest::newRow("RTTY") << 1;
}

void TstVNModem::transmitsMessage()
{
    QFETCH(int, mode);
    layFixture(std::vector<float>(16000, 0.0f), 2.0);
    writeControl("speed 8\n");
    LogCapture log;
    EndHook ended;
    auto m = std::make_unique<VNModem>(16000.0f, 2048, 1000);
    ended.attach(*m);
    m->mode = mode;
    m->start();
    QVERIFY(m->modRunning());
    const unsigned long n = m->playback->period_request / 2;

    // Before any message the device is kept running with silence.
    QVERIFY(krtest::waitFor([&] { return playbackFrames().size() >= 4 * n * 2; }, 30000));
    for (int16_t s : playbackFrames())
        QCOMPARE(s, int16_t(0));
    const size_t silence = playbackFrames().size();

    // The message, as the panel hands it over.
    if (mode == 0)
        m->psk_mod->slot_modMsgReceiver("e");
    else
        rtty_mod_post_message(m->rtty_mod, "RY", 2);
    m->transmitting = true;
    QVERIFY(krtest::waitFor([&] { return log.count("modem playback paused") == 1; }, 60000));
    // The end un-keys from the transmit thread, once, after the flag cleared.
    QVERIFY2(krtest::waitFor([&] { return ended.runs.load() == 1; }, 60000), "the end hook never ran");
    QVERIFY(!m->transmitting.load());
    QVERIFY(ended.ranInTheTransmitThread());

    // What was written after the silence: the modulator's samples x 5000 on
    // both channels, in blocks of n.
    std::vector<float> want;
    {
        std::vector<float> blockf(n);
        if (mode == 0) {
            VModemPSKMod ref(nullptr, 16000.0f, 1000.0f);
            ref.slot_modMsgReceiver("e");
            do {
                ref.exec(blockf.data(), int(n));
                want.insert(want.end(), blockf.begin(), blockf.end());
            } while (!ref.finished.load());
        } else {
            rtty_mod_t* ref = rtty_mod_create(16000.0f, 1000.0f, 2048);
            rtty_mod_post_message(ref, "RY", 2);
            do {
                rtty_mod_process_block(ref, blockf.data(), uint32_t(n));
                want.insert(want.end(), blockf.begin(), blockf.end());
            } while (!rtty_mod_is_finish(ref));
            rtty_mod_destroy(ref);
        }
    }
    // Aligned on the first sound: the written frames are the modulator's
    // samples x 5000 on both channels; the block in which the modulator
    // turned idle (the end of its tail or trailer) is not written.
    want.resize(want.size() - n);
    const std::vector<int16_t> all = playbackFrames();
    size_t at = silence;
    while (at + 1 < all.size() && all[at] == 0)
        at += 2;
    size_t w = 0;
    while (w < want.size() && int16_t(want[w] * 5000.0f) == 0)
        ++w;
    QVERIFY(at < all.size());
    const size_t cmp = want.size() - w;
    QVERIFY2((all.size() - at) / 2 >= cmp, qPrintable(QString("%1 < %2").arg((all.size() - at) / 2).arg(cmp)));
    for (size_t i = 0; i < cmp; ++i) {
        const float v = std::min(std::max(want[w + i] * 5000.0f, -32768.0f), 32767.0f);
        QCOMPARE(all[at + 2 * i], int16_t(v));
        QCOMPARE(all[at + 2 * i + 1], int16_t(v));
    }

    // Paused: nothing more is written until the next message.
    const size_t after = playbackFrames().size();
    QTest::qWait(300);
    QCOMPARE(playbackFrames().size(), after);
    QCOMPARE(log.count("modem playback resumed"), 0);
    if (mode == 0)
        m->psk_mod->slot_modMsgReceiver("e");
    else
        rtty_mod_post_message(m->rtty_mod, "RY", 2);
    m->transmitting = true;
    QVERIFY(krtest::waitFor([&] { return log.count("modem playback resumed") == 1; }, 30000));
    QVERIFY(krtest::waitFor([&] { return log.count("modem playback paused") == 2; }, 60000));
    QVERIFY2(krtest::waitFor([&] { return ended.runs.load() == 2; }, 60000), "the second end's hook never ran");
    QVERIFY(ended.ranInTheTransmitThread());
    m.reset();
    QCOMPARE(log.count("dem thread joined."), 1);
    QCOMPARE(log.count("mod thread joined."), 1);
}

void TstVNModem::playbackTroubleEndsTransmission_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("fault");  // control lines while the message goes out
    QTest::addColumn<int>("holdMs");     // -1: held until the transmission ends
    QTest::addColumn<bool>("ends");      // the engine ends the transmission early
    QTest::newRow("BPSK, stall held") << 0 << "playback.stall 1" << -1 << true;
    QTest::newRow("RTTY, stall held") << 1 << "playback.stall 1" << -1 << true;
    QTest::newRow("BPSK, a write fails") << 0 << "playback.fail 1" << -1 << true;
    QTest::newRow("BPSK, short stall") << 0 << "playback.stall 1" << 300 << false;
    QTest::newRow("RTTY, short stall") << 1 << "playback.stall 1" << 300 << false;
}

// A transmission whose audio the device does not take ends: the modulators
// go idle, the transmitting flag clears and the failure is counted for the
// panel; nothing more of the message is written, and the next message goes
// out whole. A stall within the allowance is ridden out.
void TstVNModem::playbackTroubleEndsTransmission()
{
    QFETCH(int, mode);
    QFETCH(QString, fault);
    QFETCH(int, holdMs);
    QFETCH(bool, ends);
    layFixture(std::vector<float>(16000, 0.0f), 2.0);
    writeControl("speed 2\n");
    LogCapture log;
    EndHook ended;
    auto m = std::make_unique<VNModem>(16000.0f, 2048, 1000);
    ended.attach(*m);
    m->mode = mode;
    m->start();
    QVERIFY(m->modRunning());
    auto post = [&](int chars) {
        const QByteArray text(chars, mode == 0 ? 'e' : 'R');
        if (mode == 0)
            m->psk_mod->slot_modMsgReceiver(QString::fromLatin1(text));
        else
            rtty_mod_post_message(m->rtty_mod, text.constData(), text.size());
        m->transmitting = true;
    };
    auto sent = [&] { return mode == 0 ? m->psk_mod->sent_count.load() : rtty_mod_get_sent_counter(m->rtty_mod); };

    post(40);
    QVERIFY(krtest::waitFor([&] { return sent() > 0; }, 60000));
    writeControl("speed 2\n" + fault + "\n");
    if (holdMs >= 0) {
        QTest::qWait(holdMs);
        writeControl("speed 2\nplayback.stall 0\n");
    }
    QVERIFY2(krtest::waitFor([&] { return !m->transmitting.load(); }, 60000), "the transmission ended");
    // Given up on or played out, the end un-keys from the transmit thread,
    // once.
    QVERIFY2(krtest::waitFor([&] { return ended.runs.load() == 1; }, 60000), "the end hook never ran");
    QVERIFY(ended.ranInTheTransmitThread());
    QVERIFY2(m->playback_failures.load() == (ends ? 1u : 0u), qPrintable(log.lines().join('\n').right(3000)));
    // The warning follows the un-key, from the transmit thread.
    if (ends)
        QVERIFY2(krtest::waitFor([&] { return log.count("transmission stopped") >= 1; }, 60000),
                 "the transmit thread never said why it stopped");
    QCOMPARE(log.count("transmission stopped"), ends ? 1 : 0);
    if (ends) {
        // Idle at once, before the text was out; nothing more is written
        // once the device takes audio again.
        QVERIFY(pskIdle(*m) && rtty_mod_is_finish(m->rtty_mod));
        QCOMPARE(sent(), 0);
        writeControl("speed 2\nplayback.stall 0\n");
        const int before = playbackOutput().size();
        QTest::qWait(500);
        QCOMPARE(playbackOutput().size(), before);
    } else {
        QVERIFY(krtest::waitFor([&] { return log.count("modem playback paused") == 1; }, 60000));
        QCOMPARE(log.count("pcm write error"), 0);
    }

    // The next message goes out to its end. (A device that was not running
    // has not seen the release yet: it stays in the file.)
    writeControl("speed 8\nplayback.stall 0\n");
    post(2);
    const int pauses = ends ? 1 : 2;
    QVERIFY2(krtest::waitFor([&] { return log.count("modem playback paused") == pauses && !m->transmitting.load(); },
                             60000),
             qPrintable(log.lines().join('\n').right(3000)));
    QCOMPARE(m->playback_failures.load(), ends ? 1u : 0u);
    QVERIFY2(krtest::waitFor([&] { return ended.runs.load() == 2; }, 60000), "the next end's hook never ran");
    QVERIFY(ended.ranInTheTransmitThread());
}

// The panel's key-on (a stand-in thread, as the window's tick, trying all
// the time) and the message's end (the hook, from the transmit thread) go
// into one queue: a key-on never lands after the end's un-key, so the
// last thing the board gets for each message is the un-key; and a key-on
// after the end keys nothing. The stand-in's key-on takes a moment
// between its look at the message and its post, so an end that does not
// wait for it lands in that moment almost every time.
void TstVNModem::aKeyOnNeverFollowsTheEnd()
{
    layFixture(std::vector<float>(16000, 0.0f), 2.0);
    writeControl("speed 8\n");
    std::mutex queueMutex;
    QList<int> queue;
    std::atomic<bool> stop{false};
    std::atomic<int> ends{0};
    auto m = std::make_unique<VNModem>(16000.0f, 2048, 1000);
    m->mode = 0;
    m->setTransmitEndHook([&] {
        std::lock_guard<std::mutex> lock(queueMutex);
        queue << 0;
        ++ends;
    });
    m->start();
    QVERIFY(m->modRunning());
    std::thread window([&] {
        while (!stop.load()) {
            m->keyWhileTransmitting([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                std::lock_guard<std::mutex> lock(queueMutex);
                // One key-on per message is what the panel sends.
                if (queue.isEmpty() || queue.last() != 1)
                    queue << 1;
            });
            // Room for the transmit thread to take the engine's lock.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    struct Join
    {
        std::atomic<bool>& stop;
        std::thread& thread;
        ~Join()
        {
            stop.store(true);
            thread.join();
        }
    } join{stop, window};
    int keyed = 0;
    for (int i = 1; i <= 4; ++i) {
        m->psk_mod->slot_modMsgReceiver(QStringLiteral("e"));
        m->transmitting = true;
        QVERIFY2(krtest::waitFor([&] { return ends.load() == i; }, 60000), "the message never ended");
        // Whatever the stand-in tries from here on keys nothing.
        QTest::qWait(50);
        std::lock_guard<std::mutex> lock(queueMutex);
        QStringList shown;
        for (int v : queue)
            shown << QString::number(v);
        QVERIFY2(queue.count(0) == 1 && queue.last() == 0, qPrintable("the board got: " + shown.join(' ')));
        keyed += queue.count(1);
        queue.clear();
    }
    QVERIFY2(keyed > 0, "the stand-in never keyed while a message went out");
    QVERIFY(!m->keyWhileTransmitting([] {}));
}

void TstVNModem::grantedPeriodSizesTransmit()
{
    // The record asks for 8192 frames for a period of 2048 and the devices
    // grant it: the transmit array follows the grant.
    VNModem m(16000.0f, 2048, 1000);
    QVERIFY(m.playback->opened());
    QCOMPARE(m.playback->period_request, snd_pcm_uframes_t(8192));
    QCOMPARE(m.txSamples(), 4096UL);
}

void TstVNModem::olderProfileDecodesCwInWholeBlocks()
{
    const QString text = "CQ DE KR530 CW TEST";
    // The fixture writer's CW option: 20 WPM at 800 Hz.
    auto cw = kraudio::makeCwSignal("PARIS PARIS PARIS PARIS " + text.toStdString(), 800.0, 20, 0.3, 0.5);
    kraudio::FixtureSpec spec;
    spec.seconds = double(cw->length()) / 16000.0 + 4.0;
    spec.add(cw);
    spec.snr(30.0, 2500.0);
    audiotest::layFixture(spec);
    writeControl("speed 8\n");

    VNModemProfile p = kr530::modemEngineProfile();
    QCOMPARE(p.buffer_frames, 4096UL);
    QCOMPARE(p.rtty_block, 1024u);
    RecordingCw* rec = nullptr;
    const auto older = p.cw_decoder;
    p.cw_decoder = [&](float rate, float tone) {
        auto r = std::make_unique<RecordingCw>(older(rate, tone));
        rec = r.get();
        return r;
    };
    VNModem m(16000.0f, 0, 1000, p);
    QCOMPARE(m.blockSize(), 1024u);
    QVERIFY(rec && rec->callLength() == 0);
    // The devices were asked for 1024-frame periods (the record asks ALSA
    // for four times the period of a stereo device) and granted them; the
    // transmit array follows the grant.
    QVERIFY(m.capture->opened() && m.playback->opened());
    QCOMPARE(m.capture->period_request, snd_pcm_uframes_t(4096));
    QCOMPARE(m.playback->period_request, snd_pcm_uframes_t(4096));
    QCOMPARE(m.txSamples(), 2048UL);

    m.mode = 2;
    m.start();
    QVERIFY(m.demRunning());
    QString got;
    const bool ok = krtest::waitFor(
        [&] {
            char c;
            while (m.cwDecoder()->getChar(&c))
                got += QChar::fromLatin1(c);
            return got.contains(text);
        },
        60000);
    QVERIFY2(ok, qPrintable(got));
    // Each processed block reached the decoder whole, in one call.
    QVERIFY(rec->calls.load() > 100);
    QCOMPARE(rec->shortest.load(), 1024u);
    QCOMPARE(rec->longest.load(), 1024u);
    const int wpm = m.cwDecoder()->wpm();
    QVERIFY2(wpm >= 18 && wpm <= 22, qPrintable(QString::number(wpm)));
}

void TstVNModem::shutDownJoinsThreads()
{
    layFixture(std::vector<float>(16000, 0.0f), 2.0);
    writeControl("speed 8\n");
    LogCapture log;
    {
        VNModem m(16000.0f, 2048, 1000);
        m.start();
        QVERIFY(m.demRunning() && m.modRunning());
        QVERIFY(krtest::waitFor([&] { return log.count("VNModem::thread_dem created") == 1; }));
        // A device that stops delivering and taking frames does not hang
        // the close.
        writeControl("speed 8\ncapture.stall 1\nplayback.stall 1\n");
        QTest::qWait(300);
    }
    QCOMPARE(log.count("dem thread joined."), 1);
    QCOMPARE(log.count("mod thread joined."), 1);
    QVERIFY(log.count("vnmodem:") >= 2);
    writeControl("speed 8\n");
}

void TstVNModem::missingFixtureLeavesNoReceiveThread()
{
    QFile::remove(QString::fromStdString(kraudio::captureFixturePath(root())));
    LogCapture log;
    VNModem m(16000.0f, 2048, 1000);
    m.start();
    QVERIFY(!m.demRunning());
    QVERIFY(log.count("no receive thread") == 1);
}

KR_TEST_MAIN_CORE(TstVNModem)
#include "tst_vnmodem.moc"
