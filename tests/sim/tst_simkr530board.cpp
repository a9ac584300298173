/*
 * Runs the simulator as the kr530 model and checks it from three sides: frames read from its
 * serial line, registers moved over its I2C bus, and answers on its control channel. A typical
 * case changes something by command or register write, then waits for a frame or a query that
 * shows the effect. Frames already on the line may be older than the change, so cases drain it,
 * wait for a matching frame or mark a new one. One simulator serves nearly all cases, so they put
 * back settings that would disturb later ones.
 */
#include "childprocess.h"
#include "krtest.h"
#include "simharness.h"
#include "vi2cbus.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <complex>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A frame is 4 header bytes, 512 samples of 8 bytes up to offset 4100, the status fields, the
// hand-microphone word at 4128 and the check word at 4132.
constexpr int kFrame = 4136;
constexpr int kSamples = 512;
constexpr double kRate = 100000.0;
constexpr double kTwoPi = 6.283185307179586;

// The board's CRC-32, computed here bit by bit, apart from the simulator's
// table: polynomial 0x04C11DB7 most significant bit first, preset all ones,
// no final XOR, over little-endian words.
quint32 wordCrc(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    // A tail shorter than a word would be left out. The 4132 bytes checked in a frame are exactly
    // 1033 words.
    for (int i = 0; i + 4 <= bytes.size(); i += 4) {
        crc ^= qFromLittleEndian<quint32>(bytes.constData() + i);
        // The whole word is mixed in at once, so 32 shifts follow. The top bit is tested before
        // each shift pushes it out.
        for (int b = 0; b < 32; ++b)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : (crc << 1);
    }
    return crc;
}

struct Frame
{
    QByteArray bytes;
    int skippedBefore = 0;   // bytes on the line in front of its header
    bool afterDrain = false;  // the first after a drain: may follow a frame's tail
    bool crcGood = false;

    // Offsets are not checked against the frame's size; the last word that fits starts at 4132.
    quint32 word(int off) const { return qFromLittleEndian<quint32>(bytes.constData() + off); }
    quint8 byte(int off) const { return quint8(bytes[off]); }
    std::complex<double> sample(int n) const
    {
        float iq[2];
        for (int k = 0; k < 2; ++k) {
            const quint32 bits = word(4 + 8 * n + 4 * k);
            std::memcpy(&iq[k], &bits, 4);
        }
        return {iq[0], iq[1]};
    }
    // The IQ's correlation with a tone of `hz` (Goertzel at one frequency),
    // divided by the sample count: a tone's complex amplitude.
    std::complex<double> tone(double hz) const
    {
        // At 1000 Hz the 512 samples hold 5.12 turns, not a whole number, so a pure tone also
        // leaks a little into other frequencies. The limits used by the callers allow for that.
        std::complex<double> sum;
        for (int n = 0; n < kSamples; ++n)
            sum += sample(n) * std::polar(1.0, -kTwoPi * hz * n / kRate);
        return sum / double(kSamples);
    }
};

// Finds frames on the line by their header, as an outside reader would.
class FrameReader
{
public:
    bool open(const QString& path)
    {
        // Non-blocking, so a read on an empty line returns at once and the waiting is left to the
        // polling in next().
        m_fd = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        return m_fd >= 0;
    }
    ~FrameReader()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Throws away what the line holds now (frames sent before a change).
    void drain()
    {
        // What the kernel still holds must be read before the buffer is cleared, or those old
        // bytes would turn up as new ones.
        pump();
        m_buf.clear();
        // The cut may fall inside a frame, whose tail then counts as skipped bytes before the next
        // header. Clearing this flag marks that next frame so callers can excuse them.
        m_synced = false;
    }
    // The next frame, waiting for it.
    bool next(Frame* out, int ms = 10000)
    {
        // Bytes stay buffered between calls: a half-received frame is completed by a later poll,
        // and several frames from one read are handed out one at a time.
        return krtest::waitFor([&] {
            pump();
            return take(out);
        }, ms);
    }

private:
    void pump()
    {
        char b[65536];
        for (;;) {
            const ssize_t n = ::read(m_fd, b, sizeof b);
            // Nothing to read, end of file and an error all end this round alike; the next poll
            // tries again.
            if (n <= 0)
                break;
            m_buf.append(b, int(n));
        }
    }
    bool take(Frame* out)
    {
        for (;;) {
            const int at = m_buf.indexOf(QByteArray::fromHex("aa5555aa"));
            // Nothing is removed while the frame is incomplete, so the next call finds the same
            // header again and the count of bytes in front of it stays right.
            if (at < 0 || m_buf.size() - at < kFrame)
                return false;
            Frame f;
            f.skippedBefore = at;
            f.bytes = m_buf.mid(at, kFrame);
            // The check covers everything but the last word, header included. A bad frame is still
            // handed out with its flag false, since some cases count such frames.
            f.crcGood = wordCrc(f.bytes.left(kFrame - 4)) == f.word(kFrame - 4);
            f.afterDrain = !m_synced;
            m_synced = true;
            // Removes the bytes in front of the header together with the frame, so a frame counts
            // only what came since the one before it.
            m_buf.remove(0, at + kFrame);
            *out = f;
            return true;
        }
    }

    int m_fd = -1;
    QByteArray m_buf;
    bool m_synced = false;
};

// Turns an answer such as "slots=25 frames=24" into a table. Words without a name before '=' are
// passed over, and a value that is no number becomes 0.
QHash<QString, qint64> countsOf(const QString& text)
{
    QHash<QString, qint64> c;
    for (const QString& w : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const int eq = w.indexOf(QLatin1Char('='));
        if (eq > 0)
            c.insert(w.left(eq), w.mid(eq + 1).toLongLong());
    }
    return c;
}

} // namespace

// The older (kr530) board of the simulator: its frames on ttyS1, its
// register block on the I2C bus, its control commands.
class TestSimKr530Board : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void framesAreWholeAndPacedBySimulatorClock();
    void carrierAboveTunedSitsAtNegativeFrequency();
    void iqContinuesFromFrameToFrame();
    void statusBytesFollowCommands();
    void transmitBitsSetStatusAndPower_data();
    void transmitBitsSetStatusAndPower();
    void tunerDoneFollowsTuneStartAfterDelay();
    void lineFaultsPutAskedBytes();
    void blockFieldsDecode_data();
    void blockFieldsDecode();
    void writesListedSinceLastAsk();
    void infoCalibrationAndHostCommand();
    void badTransfersRefusedAndBusLives();
    void injectedFailures_data();
    void injectedFailures();
    void antennaFollowsTheFrontVfo();
    void commandsOfOtherBoardRefused_data();
    void commandsOfOtherBoardRefused();
    void unknownModelIsUsageError();

private:
    int writeWord(int offset, quint32 value);
    int write(quint16 reg, const QByteArray& data);
    int read(quint16 reg, QByteArray* out, int len);
    // The first frame composed after this call (the line may still carry
    // older ones): marked by a hand-microphone code of its own.
    bool frameFromNow(Frame* out);
    // The next frame that holds `pred`.
    bool waitFrame(const std::function<bool(const Frame&)>& pred, Frame* out = nullptr, int ms = 10000);

    // Members are destroyed in reverse order, so the bus and the line are closed before the
    // simulator object goes.
    SimHarness m_sim;
    FrameReader m_line;
    std::unique_ptr<I2cBus> m_bus;
};

void TestSimKr530Board::initTestCase()
{
    // The line and the bus are opened only after the start has succeeded, as both are nodes in the
    // simulator's sysroot.
    QVERIFY(m_sim.start({QStringLiteral("--model"), QStringLiteral("kr530")}));
    QVERIFY(m_line.open(krtest::sysroot() + QStringLiteral("/dev/ttyS1")));
    int err = 0;
    m_bus = I2cBus::open(krtest::sysroot() + QStringLiteral("/dev/i2c-0"), &err);
    QCOMPARE(err, 0);
}

void TestSimKr530Board::cleanupTestCase()
{
    m_bus.reset();
    // An answer here shows that the simulator outlived every fault and refused transfer of the
    // cases before. The exit status and code are then read after the stop, when the process has
    // ended.
    QCOMPARE(m_sim.command(QStringLiteral("ping")), QStringLiteral("OK pong"));
    m_sim.stop();
    QCOMPARE(m_sim.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_sim.process().exitCode(), 0);
}

// Sends the register number, high byte first, and the data as one message. The result is 1, the
// count of messages done, or negative when the transfer is refused.
int TestSimKr530Board::write(quint16 reg, const QByteArray& data)
{
    QByteArray buf;
    buf.append(char(reg >> 8)).append(char(reg & 0xFF)).append(data);
    I2cMessage m{0, quint16(buf.size()), reinterpret_cast<quint8*>(buf.data())};
    return m_bus->transfer(0x72, &m, 1);
}

// The value goes out low byte first, unlike the register number: 7000000 is 0x006ACFC0 and is sent
// as C0 CF 6A 00.
int TestSimKr530Board::writeWord(int offset, quint32 value)
{
    char le[4];
    qToLittleEndian<quint32>(value, le);
    return write(quint16(offset), QByteArray(le, 4));
}

// Two messages in one transfer: the register number is written, then the data is read, so success
// is 2 and not 1.
int TestSimKr530Board::read(quint16 reg, QByteArray* out, int len)
{
    quint8 addr[2] = {quint8(reg >> 8), quint8(reg & 0xFF)};
    // Sizes the buffer for the transfer and clears it, so bytes of an earlier read cannot pass for
    // new ones.
    out->fill('\0', len);
    I2cMessage msgs[2] = {{0, 2, addr}, {I2cBus::MsgRead, quint16(len), reinterpret_cast<quint8*>(out->data())}};
    return m_bus->transfer(0x72, msgs, 2);
}

bool TestSimKr530Board::waitFrame(const std::function<bool(const Frame&)>& pred, Frame* out, int ms)
{
    bool found = false;
    krtest::waitFor([&] {
        Frame f;
        // Frames that do not match are used up, so a later call starts behind them. Those with a
        // bad check word are passed over before the predicate sees them.
        while (!found && m_line.next(&f, 50)) {
            if (f.crcGood && pred(f)) {
                found = true;
                if (out)
                    *out = f;
            }
        }
        return found;
    }, ms);
    return found;
}

bool TestSimKr530Board::frameFromNow(Frame* out)
{
    // Static, so each call gets a code not used before, starting at 0x00C0DE01. A frame left from
    // an earlier call therefore never matches.
    static quint32 marker = 0x00C0DE00;
    const quint32 code = ++marker;
    if (!m_sim.command(QStringLiteral("hmic %1").arg(code)).startsWith(QLatin1String("OK")))
        return false;
    const bool got = waitFrame([code](const Frame& f) { return f.word(4128) == code; }, out);
    // Set back whether or not the frame was found, so that the marker does not stay in later
    // frames. A few frames already composed may still carry it.
    m_sim.command(QStringLiteral("hmic 0"));
    return got;
}

void TestSimKr530Board::framesAreWholeAndPacedBySimulatorClock()
{
    // Starts from an empty line, so that the 25 frames read are nearly all composed between the
    // two counts.
    m_line.drain();
    const auto before = countsOf(m_sim.value(QStringLiteral("get counts")));
    QVERIFY(before.contains(QStringLiteral("clock")));
    for (int i = 0; i < 25; ++i) {
        Frame f;
        QVERIFY(m_line.next(&f));
        QCOMPARE(f.bytes.size(), kFrame);
        QCOMPARE(f.bytes.left(4), QByteArray::fromHex("aa5555aa"));
        QVERIFY(f.skippedBefore == 0 || f.afterDrain);
        QVERIFY2(f.crcGood, qPrintable(QStringLiteral("frame %1").arg(i)));
    }
    const auto after = countsOf(m_sim.value(QStringLiteral("get counts")));
    auto delta = [&](const char* name) { return after[QLatin1String(name)] - before[QLatin1String(name)]; };
    // One slot each period of the simulator's own clock, and each slot is
    // one frame, or counted as skipped when the simulator ran late.
    QCOMPARE(delta("due"), delta("slots") * 40);
    // The three outcomes add up to the slots: with 26 slots, for example, 25 frames sent and 1
    // skipped. A slot missing from the sum would be a frame lost without a trace.
    QCOMPARE(delta("frames") + delta("skipped") + delta("dropped"), delta("slots"));
    // The frames read were sent meanwhile, but for the few on their way
    // through the line when counting started.
    QVERIFY2(delta("frames") >= 20, qPrintable(QString::number(delta("frames"))));
    // The slots keep up with the clock (a loaded machine may delay a tick).
    QVERIFY(after[QStringLiteral("due")] >= after[QStringLiteral("clock")] - 400);
    // The period in use, the same 40 that the slot check above multiplies by.
    QCOMPARE(m_sim.value(QStringLiteral("period")), QStringLiteral("40"));
}

void TestSimKr530Board::carrierAboveTunedSitsAtNegativeFrequency()
{
    // The 10 MHz carrier (-70 dBm) is the only one within 50 kHz.
    const double amplitude = 4.0 * std::pow(10.0, (-70.0 - 7.0) / 20.0);
    struct Case
    {
        quint32 tuned;
        double at;   // where its energy must be
    };
    // Tuned to 9999000 the carrier lies 1000 Hz above and must appear at -1000; tuned to 10001000
    // it lies below and must appear at +1000. Having both cases rules out a spectrum that is right
    // on one side only.
    for (const Case& c : {Case{9999000, -1000.0}, Case{10001000, 1000.0}}) {
        QCOMPARE(writeWord(52, 0), 1);   // VFO A in front
        QCOMPARE(writeWord(4, c.tuned), 1);
        QCOMPARE(m_sim.value(QStringLiteral("get vfoa:freq")), QString::number(c.tuned));
        Frame f;
        // A marked frame is needed here: one composed before the retuning would show the tone at
        // its old place.
        QVERIFY(frameFromNow(&f));
        const double here = std::abs(f.tone(c.at));
        const double mirror = std::abs(f.tone(-c.at));
        // The expected amplitude is 4 * 10^(-77/20), about 0.000565, and 10 % either way is
        // accepted.
        QVERIFY2(std::fabs(here - amplitude) < 0.1 * amplitude, qPrintable(QStringLiteral("%1 vs %2").arg(here).arg(amplitude)));
        // Tone and mirror are 2000 Hz apart, or 10.24 turns in a frame, so a clean tone leaks
        // about 2 % into the mirror. The limit of 5 % leaves room for that and still fails on a
        // real image.
        QVERIFY2(mirror < 0.05 * here, qPrintable(QStringLiteral("mirror %1, tone %2").arg(mirror).arg(here)));
    }
}

void TestSimKr530Board::iqContinuesFromFrameToFrame()
{
    QCOMPARE(writeWord(52, 0), 1);
    QCOMPARE(writeWord(4, 10001000), 1);   // the 10 MHz carrier turns at +1 kHz
    // Two frames composed one after the other: none dropped between them
    // (a line read too late drops whole frames).
    Frame a, b;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const qint64 before = countsOf(m_sim.value(QStringLiteral("get counts")))[QStringLiteral("dropped")];
        QVERIFY(frameFromNow(&a));
        // Takes the very next frame, whatever it holds: waiting for a certain one could pass over
        // frames and spoil the phase step.
        QVERIFY(m_line.next(&b));
        // The same count before and after means the line lost nothing meanwhile, so the pair is
        // used. Otherwise another pair is taken.
        if (countsOf(m_sim.value(QStringLiteral("get counts")))[QStringLiteral("dropped")] == before)
            break;
    }
    // The next frame's phase is the last one's advanced by 512 samples.
    const double expected = std::fmod(kTwoPi * 1000.0 * kSamples / kRate, kTwoPi);
    // Dividing the two complex amplitudes leaves the angle between them. 512 samples at 1000 Hz
    // are 5.12 turns, so about 0.12 turn or 0.754 radian is expected.
    const double step = std::arg(b.tone(1000.0) / a.tone(1000.0));
    // Folds the difference into half a turn either way, so two angles on either side of the wrap
    // are not taken for a full turn apart.
    double diff = std::fabs(std::remainder(step - expected, kTwoPi));
    QVERIFY2(diff < 0.1, qPrintable(QStringLiteral("phase step %1, expected %2").arg(step).arg(expected)));
}

void TestSimKr530Board::statusBytesFollowCommands()
{
    // Voltages travel in tenths of a volt in one byte each: 13.1 becomes 131 and 7.9 becomes 79.
    QCOMPARE(m_sim.command(QStringLiteral("voltage 13.1 7.9")), QStringLiteral("OK 131 79"));
    QCOMPARE(m_sim.command(QStringLiteral("battery 42")), QStringLiteral("OK 42"));
    QVERIFY(m_sim.command(QStringLiteral("status set 3")).startsWith(QLatin1String("OK")));
    QVERIFY(m_sim.command(QStringLiteral("status set 4")).startsWith(QLatin1String("OK")));
    QVERIFY(m_sim.command(QStringLiteral("tuner 35 20 1")).startsWith(QLatin1String("OK")));
    QCOMPARE(m_sim.command(QStringLiteral("hmic 0x1234")), QStringLiteral("OK 0x1234"));
    Frame f;
    // The microphone code was set last, so a frame that carries it was composed after the other
    // commands too.
    QVERIFY(waitFrame([](const Frame& x) { return x.word(4128) == 0x1234 && x.byte(4110) == 42; }, &f));
    QCOMPARE(int(f.byte(4108)), 131);
    QCOMPARE(int(f.byte(4109)), 79);
    // Bits 3 and 4, set by two separate commands, must stand together: 0x08 + 0x10 = 0x18.
    QCOMPARE(f.word(4100) & 0x18u, 0x18u);
    // The tuner's network goes out as L, C, S.
    QCOMPARE(int(f.byte(4112)), 20);
    QCOMPARE(int(f.byte(4113)), 35);
    QCOMPARE(int(f.byte(4114)), 1);
    // Meters stay 0 while receiving.
    QCOMPARE(int(f.byte(4105)), 0);
    QCOMPARE(int(f.byte(4106)), 0);

    QVERIFY(m_sim.command(QStringLiteral("status clear 4")).startsWith(QLatin1String("OK")));
    QCOMPARE(m_sim.command(QStringLiteral("hmic 0")), QStringLiteral("OK 0x0"));
    // Only bit 4 was cleared, so 0x08 must remain: clearing one bit leaves its neighbour alone.
    QVERIFY(waitFrame([](const Frame& x) { return x.word(4128) == 0 && (x.word(4100) & 0x18u) == 0x08u; }));
    QVERIFY(m_sim.command(QStringLiteral("battery 101")).startsWith(QLatin1String("ERR")));
    // The frame has a single byte for this value, which 256 would not fit.
    QVERIFY(m_sim.command(QStringLiteral("alc 256")).startsWith(QLatin1String("ERR")));
}

// Bits of the word at offset 48, each of which must start transmitting when it is set alone.
void TestSimKr530Board::transmitBitsSetStatusAndPower_data()
{
    QTest::addColumn<int>("bit");
    QTest::newRow("swr scan") << 4;
    QTest::newRow("modem") << 14;
    QTest::newRow("calibration") << 15;
    QTest::newRow("ptt") << 18;
}

void TestSimKr530Board::transmitBitsSetStatusAndPower()
{
    QFETCH(int, bit);
    QCOMPARE(m_sim.command(QStringLiteral("swr 1.5")), QStringLiteral("OK 15"));
    QCOMPARE(m_sim.command(QStringLiteral("alc 7")), QStringLiteral("OK 7"));
    // The low byte 0x3F is 63 and the next byte 0x32 is 50, in tenths of a watt. That 50 is what
    // the power meter must show below.
    QCOMPARE(writeWord(60, 0x0000323F), 1);   // RF gain 63, 5.0 W
    QCOMPARE(writeWord(48, 1u << bit), 1);
    Frame f;
    // Bit 1 of the status word says that the board transmits. The meters are read from this same
    // frame, as they are 0 in any frame before it.
    QVERIFY(waitFrame([](const Frame& x) { return x.word(4100) & 0x2u; }, &f));
    QCOMPARE(int(f.byte(4105)), 50);
    QCOMPARE(int(f.byte(4106)), 15);
    QCOMPARE(int(f.byte(4107)), 7);
    QCOMPARE(m_sim.value(QStringLiteral("get tx")), QStringLiteral("1"));
    // Bits that are not transmit requests leave it receiving.
    QCOMPARE(writeWord(48, (1u << 1) | (1u << 3) | (1u << 12) | (1u << 16)), 1);
    QVERIFY(waitFrame([](const Frame& x) { return !(x.word(4100) & 0x2u); }, &f));
    QCOMPARE(int(f.byte(4105)), 0);
    QCOMPARE(m_sim.value(QStringLiteral("get tx")), QStringLiteral("0"));
    // Clears the remaining request bits so that the next row starts from an idle board.
    QCOMPARE(writeWord(48, 0), 1);
}

void TestSimKr530Board::tunerDoneFollowsTuneStartAfterDelay()
{
    // Ten minutes if counted in milliseconds would be one reading, but what matters is that the
    // delay far outlasts the five frames checked below.
    QCOMPARE(m_sim.command(QStringLiteral("atu delay 600000")), QStringLiteral("OK 600000"));
    QCOMPARE(writeWord(48, 1u << 13), 1);
    QCOMPARE(m_sim.value(QStringLiteral("get atustart")), QStringLiteral("1"));
    // Not before its delay: several frames after the start bit, still not done.
    for (int i = 0; i < 5; ++i) {
        Frame f;
        QVERIFY(waitFrame([](const Frame&) { return true; }, &f));
        QCOMPARE(f.word(4100) & 0x4u, 0u);
    }
    // The tune is already waiting when the delay becomes 0, so the done bit must follow without a
    // new start.
    QCOMPARE(m_sim.command(QStringLiteral("atu delay 0")), QStringLiteral("OK 0"));
    QVERIFY(waitFrame([](const Frame& x) { return x.word(4100) & 0x4u; }));
    // It falls with the start bit.
    QCOMPARE(writeWord(48, 0), 1);
    QVERIFY(waitFrame([](const Frame& x) { return !(x.word(4100) & 0x4u); }));
    QVERIFY(m_sim.command(QStringLiteral("atu delay -1")).startsWith(QLatin1String("ERR")));
    // Ends with a short delay again, so later cases do not inherit the long one.
    QCOMPARE(m_sim.command(QStringLiteral("atu delay 1000")), QStringLiteral("OK 1000"));
}

void TestSimKr530Board::lineFaultsPutAskedBytes()
{
    // Garbage: exactly that many bytes in front of the next header.
    m_line.drain();
    QCOMPARE(m_sim.command(QStringLiteral("garbage 37")), QStringLiteral("OK 37"));
    bool seen = false;
    // The garbage goes in front of some later frame, not necessarily the first one read, so up to
    // ten are looked at.
    for (int i = 0; i < 10 && !seen; ++i) {
        Frame f;
        QVERIFY(m_line.next(&f));
        QVERIFY(f.crcGood);
        QVERIFY(f.skippedBefore == 0 || f.skippedBefore == 37 || f.afterDrain);
        seen = f.skippedBefore == 37;
    }
    QVERIFY(seen);

    // A bad CRC: the frames are whole, their check word off.
    m_line.drain();
    QVERIFY(m_sim.command(QStringLiteral("corrupt 2 crc")).startsWith(QLatin1String("OK")));
    int bad = 0;
    // All ten frames are read although two are bad: this shows that the fault stops after the
    // count asked for.
    for (int i = 0; i < 10; ++i) {
        Frame f;
        QVERIFY(m_line.next(&f));
        QVERIFY(f.skippedBefore == 0 || f.afterDrain);
        bad += f.crcGood ? 0 : 1;
    }
    QCOMPARE(bad, 2);

    // A burst: the frames of one slot back to back, more frames than slots.
    m_line.drain();
    const auto before = countsOf(m_sim.value(QStringLiteral("get counts")));
    QCOMPARE(m_sim.command(QStringLiteral("burst 5")), QStringLiteral("OK 5"));
    for (int i = 0; i < 10; ++i) {
        Frame f;
        QVERIFY(m_line.next(&f));
        QVERIFY(f.crcGood);
        QVERIFY(f.skippedBefore == 0 || f.afterDrain);
    }
    const auto after = countsOf(m_sim.value(QStringLiteral("get counts")));
    // The burst puts 5 frames into one slot, 4 more than usual. If 6 slots pass, the frames sent,
    // skipped and dropped must therefore add up to 10.
    QCOMPARE(after[QStringLiteral("slots")] - before[QStringLiteral("slots")] + 4,
             after[QStringLiteral("frames")] + after[QStringLiteral("skipped")] + after[QStringLiteral("dropped")]
                 - before[QStringLiteral("frames")] - before[QStringLiteral("skipped")] - before[QStringLiteral("dropped")]);

    // A frame in pieces arrives whole.
    m_line.drain();
    QCOMPARE(m_sim.command(QStringLiteral("split 300")), QStringLiteral("OK 300"));
    for (int i = 0; i < 5; ++i) {
        Frame f;
        QVERIFY(m_line.next(&f));
        QVERIFY(f.crcGood);
        QVERIFY(f.skippedBefore == 0 || f.afterDrain);
    }

    // A dropped link stops the frames; restored, they come again.
    QCOMPARE(m_sim.command(QStringLiteral("link drop")), QStringLiteral("OK down"));
    // The dropped link takes the bus with it: a register write fails as well.
    QVERIFY(writeWord(4, 7000000) < 0);
    // Bytes already under way get time to arrive and are thrown away. The 300 ms that follow would
    // hold about seven frames at a period of 40 ms, so silence there means the sending has
    // stopped.
    QTest::qWait(200);
    m_line.drain();
    QTest::qWait(300);
    Frame none;
    QVERIFY(!m_line.next(&none, 200));
    QCOMPARE(m_sim.command(QStringLiteral("link restore")), QStringLiteral("OK up"));
    QVERIFY(waitFrame([](const Frame&) { return true; }));

    // Values just outside what makes sense or is allowed. A split at 4136, the full frame length,
    // would leave no second piece.
    for (const char* bad : {"garbage 0", "burst 1", "burst 17", "split 0", "split 4136", "corrupt 1 escape"})
        QVERIFY2(m_sim.command(QLatin1String(bad)).startsWith(QLatin1String("ERR")), bad);
}

// Each row writes one word at a block offset and names the value a field must decode to. Several
// rows share a word, which shows that neighbouring fields do not run into each other.
void TestSimKr530Board::blockFieldsDecode_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("offset");
    QTest::addColumn<quint32>("word");
    QTest::addColumn<qint64>("decoded");
    QTest::newRow("vfoa:txen") << "vfoa:txen" << 0 << 1u << qint64(1);
    QTest::newRow("vfoa:freq") << "vfoa:freq" << 4 << 7100000u << qint64(7100000);
    QTest::newRow("vfoa:agc") << "vfoa:agc" << 20 << 3u << qint64(3);
    QTest::newRow("vfob:txen") << "vfob:txen" << 24 << 1u << qint64(1);
    QTest::newRow("vfob:mode") << "vfob:mode" << 40 << 7u << qint64(7);
    QTest::newRow("sple") << "sple" << 48 << (1u << 1) << qint64(1);
    QTest::newRow("voicerec") << "voicerec" << 48 << (1u << 3) << qint64(1);
    QTest::newRow("atue") << "atue" << 48 << (1u << 12) << qint64(1);
    QTest::newRow("poweroff") << "poweroff" << 48 << (1u << 16) << qint64(1);
    QTest::newRow("ptt") << "ptt" << 48 << (1u << 18) << qint64(1);
    // Every bit but the field's own is set, so a field that looked at a wrong bit would read 1.
    QTest::newRow("ptt clear") << "ptt" << 48 << ~(1u << 18) << qint64(0);
    // Three fields in one word: the low byte is 1, the next byte 0x16 is 22, and bit 16 gives the
    // last 1.
    QTest::newRow("vi") << "vi" << 52 << 0x00011601u << qint64(1);
    QTest::newRow("band") << "band" << 52 << 0x00011601u << qint64(22);
    QTest::newRow("vm") << "vm" << 52 << 0x00011601u << qint64(1);
    QTest::newRow("rfg") << "rfg" << 60 << 0x0000323Fu << qint64(63);
    QTest::newRow("txpwr") << "txpwr" << 60 << 0x0000323Fu << qint64(50);
    QTest::newRow("atu:l") << "atu:l" << 68 << 0x00012314u << qint64(0x14);
    QTest::newRow("atu:c") << "atu:c" << 68 << 0x00012314u << qint64(0x23);
    QTest::newRow("atu:s") << "atu:s" << 68 << 0x00012314u << qint64(1);
    QTest::newRow("hmicg") << "hmicg" << 80 << 0x7F000000u << qint64(127);
    QTest::newRow("pttmode") << "pttmode" << 84 << (1u << 2) << qint64(1);
    QTest::newRow("sqlthr") << "sqlthr" << 84 << (40u << 8) << qint64(40);
    QTest::newRow("voxdly") << "voxdly" << 88 << (1500u << 14) << qint64(1500);
    QTest::newRow("voxe") << "voxe" << 88 << (1u << 26) << qint64(1);
    QTest::newRow("nbe") << "nbe" << 92 << (1u << 25) << qint64(1);
    QTest::newRow("dnfwidth") << "dnfwidth" << 96 << (300u << 12) << qint64(300);
    // 0x13 holds bit 4 for the first field and 3 in the low bits for the second.
    QTest::newRow("cmpe") << "cmpe" << 100 << 0x13u << qint64(1);
    QTest::newRow("cmplevel") << "cmplevel" << 100 << 0x13u << qint64(3);
    // The low byte 0xD8 is 216, which as a signed byte is 216 - 256 = -40. The 1 above it belongs
    // to the slope and must not spoil the sign.
    QTest::newRow("agcknee") << "agcknee" << 108 << 0x000001D8u << qint64(-40);
    QTest::newRow("agcslope") << "agcslope" << 108 << 0x000001D8u << qint64(1);
    QTest::newRow("agctime") << "agctime" << 112 << 500u << qint64(500);
    QTest::newRow("cwtone") << "cwtone" << 132 << (700u << 12) << qint64(700);
    QTest::newRow("cwvol") << "cwvol" << 132 << (33u << 23) << qint64(33);
    QTest::newRow("cwtrain") << "cwtrain" << 132 << (1u << 29) << qint64(1);
    QTest::newRow("kr") << "kr" << 136 << (30u << 16) << qint64(30);
    QTest::newRow("bias_final") << "bias_final" << 164 << ((650u << 16) | 500u) << qint64(650);
    // A negative value fills the whole word in two's complement and must come back with its sign.
    QTest::newRow("rit") << "rit" << 168 << quint32(-1200) << qint64(-1200);
    QTest::newRow("pb1:low") << "pb1:low" << 176 << quint32(-3000) << qint64(-3000);
    QTest::newRow("pb2:high") << "pb2:high" << 188 << 2700u << qint64(2700);
    QTest::newRow("pwrsync") << "pwrsync" << 212 << 0x1234u << qint64(0x1234);
    QTest::newRow("blockmark") << "blockmark" << 220 << 0x00100001u << qint64(0x00100001);
}

void TestSimKr530Board::blockFieldsDecode()
{
    QFETCH(QString, field);
    QFETCH(int, offset);
    QFETCH(quint32, word);
    QFETCH(qint64, decoded);
    QCOMPARE(writeWord(offset, word), 1);
    QCOMPARE(m_sim.value(QStringLiteral("get ") + field), QString::number(decoded));
    // The list is split into names first, so a short name such as "vi" is not found inside a
    // longer one.
    QVERIFY(m_sim.value(QStringLiteral("get fields")).split(QLatin1Char(' ')).contains(field));
    // Checks the raw bytes as well as the decoded field: the word must be stored low byte first,
    // just as it was sent.
    QByteArray back = QByteArray::fromHex(m_sim.value(QStringLiteral("get reg %1 4").arg(offset)).toLatin1());
    QCOMPARE(back.size(), 4);
    QCOMPARE(qFromLittleEndian<quint32>(back.constData()), word);
    // Zeroed again, so request bits such as ptt or poweroff do not stay set for the next row.
    QCOMPARE(writeWord(offset, 0), 1);
}

void TestSimKr530Board::writesListedSinceLastAsk()
{
    // Asking empties the list, so this first answer is thrown away to forget the writes of earlier
    // cases.
    m_sim.value(QStringLiteral("get writes"));
    const auto before = countsOf(m_sim.value(QStringLiteral("get counts")));
    QCOMPARE(writeWord(56, 31), 1);
    QByteArray block;
    for (int w = 0; w < 56; ++w) {
        // Word 1 is offset 4, the frequency; word 4 is offset 16, the mode; word 55 is the last
        // one, at offset 220. All 56 words make the 224 bytes listed below.
        const quint32 v = w == 1 ? 14074000u : w == 4 ? 2u : w == 55 ? 0x00100001u : 0u;
        char le[4];
        qToLittleEndian<quint32>(v, le);
        block.append(le, 4);
    }
    QCOMPARE(write(0, block), 1);
    // Listed in the order written, as register and length: offset 56 is 0x0038.
    QCOMPARE(m_sim.value(QStringLiteral("get writes")), QStringLiteral("0x0038:4 0x0000:224"));
    QCOMPARE(m_sim.value(QStringLiteral("get writes")), QString());
    QCOMPARE(m_sim.value(QStringLiteral("get vfoa:freq")), QStringLiteral("14074000"));
    QCOMPARE(m_sim.value(QStringLiteral("get vfoa:mode")), QStringLiteral("2"));
    QCOMPARE(m_sim.value(QStringLiteral("get rxvol")), QStringLiteral("0"));   // the whole write replaced it
    const auto after = countsOf(m_sim.value(QStringLiteral("get counts")));
    // The two kinds are counted apart: the 224-byte write adds to one count only, the 4-byte write
    // to the other.
    QCOMPARE(after[QStringLiteral("blockwrites")], before[QStringLiteral("blockwrites")] + 1);
    QCOMPARE(after[QStringLiteral("wordwrites")], before[QStringLiteral("wordwrites")] + 1);
}

void TestSimKr530Board::infoCalibrationAndHostCommand()
{
    QByteArray got;
    // The answer gives the length of the text, here 16 characters. A read of the full 128 bytes
    // then gets the rest as zeros.
    QCOMPARE(m_sim.command(QStringLiteral("info KR530 test board")), QStringLiteral("OK 16"));
    QCOMPARE(read(0x0000, &got, 128), 2);
    QCOMPARE(got, QByteArray("KR530 test board").leftJustified(128, '\0'));
    const QString full(128, QLatin1Char('T'));
    QCOMPARE(m_sim.command(QStringLiteral("info ") + full), QStringLiteral("OK 128"));
    QCOMPARE(read(0x0000, &got, 128), 2);
    QCOMPARE(got, QByteArray(128, 'T'));
    // One character more than the 128 that were just accepted.
    QVERIFY(m_sim.command(QStringLiteral("info ") + full + QLatin1Char('T')).startsWith(QLatin1String("ERR")));
    // Raw bytes, not UTF-8 and with a NUL inside, as the board may hold them.
    QCOMPARE(m_sim.command(QStringLiteral("info hex 41ff00c3")), QStringLiteral("OK 4"));
    QCOMPARE(read(0x0000, &got, 128), 2);
    // The length is given because the text holds a zero byte, at which a plain C string would end.
    QCOMPARE(got, QByteArray("A\xff\0\xc3", 4).leftJustified(128, '\0'));
    QVERIFY(m_sim.command(QStringLiteral("info hex 4")).startsWith(QLatin1String("ERR")));

    // The calibration area keeps what is written, all 816 bytes.
    QByteArray cal(816, '\0');
    // Neighbouring bytes differ and the pattern repeats only after 256 bytes, so a shifted or cut
    // area would not compare equal.
    for (int i = 0; i < cal.size(); ++i)
        cal[i] = char(i * 7 + 3);
    QCOMPARE(write(0xF000, cal), 1);
    QCOMPARE(read(0xF000, &got, 816), 2);
    QCOMPARE(got, cal);
    // Starts inside the area but would end at 820, beyond its 816 bytes. The read after it shows
    // that not even the first four bytes were taken.
    QVERIFY(write(0xF000 + 812, QByteArray(8, 'x')) < 0);   // past its end: refused
    QCOMPARE(read(0xF000, &got, 816), 2);
    QCOMPARE(got, cal);

    QCOMPARE(write(0xFFFE, QByteArray(1, '\x01')), 1);
    QVERIFY(m_sim.value(QStringLiteral("get hostcmds")).endsWith(QLatin1String("0x01")));
    // The refused write came between these two and is not in the list, so only writes that were
    // carried out are recorded.
    QVERIFY(m_sim.value(QStringLiteral("get writes")).endsWith(QLatin1String("0xf000:816 0xfffe:1")));
}

void TestSimKr530Board::badTransfersRefusedAndBusLives()
{
    QByteArray got;
    // Begins at the block's last word, but 220 + 8 = 228 goes past its 224 bytes.
    QVERIFY(write(220, QByteArray(8, 'x')) < 0);        // beyond the block
    QVERIFY(read(0x0100, &got, 4) < 0);                  // nothing to read there
    QVERIFY(write(0x2000, QByteArray(4, 'x')) < 0);
    QVERIFY(write(0xFFFE, QByteArray(65, 'x')) < 0);
    quint8 r = 0;
    I2cMessage m{I2cBus::MsgRead, 1, &r};
    QVERIFY(m_bus->transfer(0x50, &m, 1) < 0);           // another address: nobody answers
    // After all the refusals an ordinary write must still work and take effect.
    QCOMPARE(writeWord(4, 7000000), 1);
    QCOMPARE(m_sim.value(QStringLiteral("get vfoa:freq")), QStringLiteral("7000000"));
}

// A failure injected for one register and direction hits only transfers
// starting there, as often as asked (0: until cleared); the area itself stays
// as it was, so a check can read it back.
void TestSimKr530Board::injectedFailures_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("readFails");    // 816 bytes at 0xF000
    QTest::addColumn<bool>("writeFails");   // 816 bytes at 0xF000
    QTest::addColumn<bool>("commitFails");  // one byte at 0xFFFE
    QTest::addColumn<int>("times");         // attempts that fail, then it works (0: all)
    QTest::newRow("calibration read") << "fail read 0xF000" << true << false << false << 0;
    // With a count of 1 the first write fails and the second goes through.
    QTest::newRow("calibration write once") << "fail write 0xF000 1" << false << true << false << 1;
    // The register may be given in decimal too: 61440 is 0xF000.
    QTest::newRow("calibration write twice") << "fail write 61440 2" << false << true << false << 2;
    QTest::newRow("commit") << "fail write 0xFFFE" << false << false << true << 0;
    // This register lies within the area that is read and written, but no transfer starts there,
    // so nothing fails.
    QTest::newRow("another register") << "fail write 0xF004" << false << false << false << 0;
}

void TestSimKr530Board::injectedFailures()
{
    QFETCH(QString, line);
    QFETCH(bool, readFails);
    QFETCH(bool, writeFails);
    QFETCH(bool, commitFails);
    QFETCH(int, times);
    QByteArray cal(816, '\0');
    for (int i = 0; i < cal.size(); ++i)
        cal[i] = char(i * 5 + 1);
    QCOMPARE(write(0xF000, cal), 1);
    QVERIFY(m_sim.command(line).startsWith(QLatin1String("OK")));
    // A counted failure gets one attempt more than it lasts: for 2, attempts 0 and 1 fail and
    // attempt 2 must succeed. An unlimited one is tried three times.
    const int attempts = times == 0 ? 3 : times + 1;
    for (int n = 0; n < attempts; ++n) {
        const bool failing = times == 0 || n < times;
        QByteArray got;
        // Read, write and commit are all tried in each round, so a failure that spilled over to
        // another direction or register would show.
        QCOMPARE(read(0xF000, &got, 816) < 0, readFails && failing);
        QCOMPARE(write(0xF000, QByteArray(816, char(n))) < 0, writeFails && failing);
        QCOMPARE(write(0xFFFE, QByteArray(1, '\x01')) < 0, commitFails && failing);
    }
    // The check's read-back passes the failure by.
    const QString back = m_sim.value(QStringLiteral("get reg 0xF000 4"));
    QVERIFY2(!back.isEmpty(), qPrintable(back));
    QCOMPARE(m_sim.command(QStringLiteral("fail clear")), QStringLiteral("OK"));
    QCOMPARE(m_sim.value(QStringLiteral("fail list")), QString());
    QByteArray got;
    // The bus read works again once the failures are cleared, also in the row that made it fail.
    QCOMPARE(read(0xF000, &got, 816), 2);
    // Leaving out the count makes a failure last until it is cleared, yet an explicit 0 is
    // refused. 0x10000 does not fit a 16-bit register number.
    for (const char* bad : {"fail", "fail read", "fail erase 0xF000", "fail write 0x10000", "fail write 0xF000 0",
                            "fail write 0xF000 1 2"})
        QVERIFY2(m_sim.command(QLatin1String(bad)).startsWith(QLatin1String("ERR")), bad);
}

// While transmitting, the frames' SWR byte is the antenna's at the block's
// front VFO, and follows it; the bias word reads back as one field too.
void TestSimKr530Board::antennaFollowsTheFrontVfo()
{
    QCOMPARE(writeWord(52, 0), 1);            // VFO A in front
    QCOMPARE(writeWord(4, 14200000), 1);
    QCOMPARE(writeWord(28, 7000000), 1);
    // The antenna is at its best at 14.2 MHz with a ratio of 1.0, sent as 10. From the values
    // checked below, the ratio rises by 1.0 for each 20 kHz away from there.
    QCOMPARE(m_sim.command(QStringLiteral("swr antenna 14200000 20000")), QStringLiteral("OK 10"));
    QCOMPARE(writeWord(48, 1u << 4), 1);      // the SWR-scan request
    // The transmit bit is asked for too, since the meter bytes are 0 while receiving.
    QVERIFY(waitFrame([](const Frame& x) { return (x.word(4100) & 0x2u) && x.byte(4106) == 10; }));
    QCOMPARE(writeWord(4, 14230000), 1);
    // 30 kHz off gives 1.0 + 30/20 = 2.5, sent as 25.
    QVERIFY(waitFrame([](const Frame& x) { return x.byte(4106) == 25; }));
    QCOMPARE(writeWord(4, 24200000), 1);      // far off: capped at 25.5
    QVERIFY(waitFrame([](const Frame& x) { return x.byte(4106) == 255; }));
    QCOMPARE(writeWord(52, 1), 1);            // VFO B in front, 7.2 MHz off
    // The byte is 255 for both VFOs here, so the change of front shows only at the next step: B
    // moves to 10 kHz off and 15 appears, while A is still far away.
    QVERIFY(waitFrame([](const Frame& x) { return x.byte(4106) == 255; }));
    QCOMPARE(writeWord(28, 14190000), 1);
    QVERIFY(waitFrame([](const Frame& x) { return x.byte(4106) == 15; }));
    // A fixed ratio replaces the antenna.
    QCOMPARE(m_sim.command(QStringLiteral("swr 2.0")), QStringLiteral("OK 20"));
    QVERIFY(waitFrame([](const Frame& x) { return x.byte(4106) == 20; }));
    // Ends the transmission and puts VFO A back in front for the cases that follow.
    QCOMPARE(writeWord(48, 0), 1);
    QCOMPARE(writeWord(52, 0), 1);

    QCOMPARE(writeWord(164, (650u << 16) | 500u), 1);
    // The whole word reads as 650 * 65536 + 500 = 42598900, while the field below takes only its
    // upper half.
    QCOMPARE(m_sim.value(QStringLiteral("get bias")), QString::number((650u << 16) | 500u));
    QCOMPARE(m_sim.value(QStringLiteral("get bias_final")), QStringLiteral("650"));
    QCOMPARE(writeWord(164, 0), 1);
}

void TestSimKr530Board::commandsOfOtherBoardRefused_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("name");
    QTest::newRow("countdown") << "countdown 5" << "countdown";
    QTest::newRow("endfirst") << "endfirst on" << "endfirst";
    QTest::newRow("ready") << "ready 1" << "ready";
    QTest::newRow("decoder") << "decoder CQ" << "decoder";
    QTest::newRow("cwspeed") << "cwspeed 20" << "cwspeed";
    QTest::newRow("wide-band receiver") << "wbr status" << "wbr";
    QTest::newRow("span") << "get span" << "span";
}

// The refusal has to name the command or item, so an error about something else does not pass.
void TestSimKr530Board::commandsOfOtherBoardRefused()
{
    QFETCH(QString, line);
    QFETCH(QString, name);
    const QString answer = m_sim.command(line);
    QVERIFY2(answer.startsWith(QLatin1String("ERR")) && answer.contains(name), qPrintable(answer));
}

void TestSimKr530Board::unknownModelIsUsageError()
{
    krtest::ChildProcess p;
    p.start(QStringLiteral(KR_BASEBANDSIM_EXE),
            {QStringLiteral("--sysroot"), krtest::sysroot(), QStringLiteral("--model"), QStringLiteral("kr999")});
    // The process must end by itself: an unknown model may not leave a simulator running.
    QVERIFY(p.waitForFinished(20000));
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 2);
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    QVERIFY2(err.contains(QLatin1String("usage:")) && err.contains(QLatin1String("kr530")), qPrintable(err));
}

KR_TEST_MAIN_CORE(TestSimKr530Board)
#include "tst_simkr530board.moc"
