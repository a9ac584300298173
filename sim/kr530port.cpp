#include "kr530port.h"

#include "kr530block.h"
#include "ptynode.h"
#include "spectrum.h"
#include "vcrc.h"

#include <QtEndian>

#include <array>
#include <cmath>
#include <cstring>

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr quint32 kHeader = 0xAA5555AAu;   // AA 55 55 AA on the line
constexpr int kIqOffset = 4;
constexpr int kStatusOffset = 4100;
constexpr int kHmicOffset = 4128;
constexpr int kCrcOffset = 4132;

// A carrier of d dBm makes the program's spectrum (Hann window, magnitude
// scaled by 1/(2N)) read d - 7 dB, which its S-meter shows as d dBm.
double amplitudeOf(double dbm)
{
    return 4.0 * std::pow(10.0, (dbm - 7.0) / 20.0);
}

// Noise whose bins the program's spectrum reads at the simulator's noise
// floor: the Hann window's power gain over N points is 3N/8.
double noiseSigma()
{
    const double n = SimKr530Port::Samples;
    return std::pow(10.0, (SimSpectrum::kNoiseDbm - 7.0) / 20.0) * 2.0 * n / std::sqrt(3.0 * n / 8.0);
}

} // namespace

SimKr530Port::SimKr530Port(SimPtyNode* line, const SimKr530Block* block, QObject* parent)
    : QObject(parent)
    , m_line(line)
    , m_block(block)
{
    // What the older board reports before anyone sets it: a full battery.
    voltage1 = 138;
    voltage2 = 84;
    battery = 100;
    m_line->setReader([](const QByteArray&) {});   // the program writes here only to a loader
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SimKr530Port::onTick);
    m_pieceTimer.setTimerType(Qt::PreciseTimer);
    m_pieceTimer.setSingleShot(true);
    connect(&m_pieceTimer, &QTimer::timeout, this, &SimKr530Port::sendPiece);
    m_flushTimer.setSingleShot(true);
    connect(&m_flushTimer, &QTimer::timeout, this, &SimKr530Port::flush);
    m_clock.start();
    setPeriodMs(DefaultPeriodMs);
}

void SimKr530Port::setPeriodMs(int ms)
{
    m_periodMs = qBound(1, ms, 60000);
    m_nextDueMs = m_clock.elapsed() + m_periodMs;
    m_timer.start(m_periodMs);
}

QString SimKr530Port::frameCounts() const
{
    // Each slot ends as a frame (a burst: several), a skipped slot or a
    // dropped frame. The clock is the one the slots are paced by (ms), "due"
    // the time of the next slot on it.
    return QStringLiteral("frames=%1 slots=%2 skipped=%3 dropped=%4 clock=%5 due=%6")
        .arg(m_frames).arg(m_slots).arg(m_skipped).arg(m_dropped).arg(m_clock.elapsed()).arg(m_nextDueMs);
}

QStringList SimKr530Port::corruptionKinds() const
{
    return {QStringLiteral("crc")};
}

bool SimKr530Port::corruptNext(int count, const QString& kind)
{
    if (kind != QLatin1String("crc"))
        return false;
    m_corruptLeft = qMax(0, count);
    return true;
}

quint32 SimKr530Port::statusWord()
{
    quint32 s = statusBits;
    if (m_block->txRequested())
        s |= StatusTransmitting;
    if (m_block->word(48) & SimKr530Block::FlagAtuStart) {
        if (!m_atuSince.isValid())
            m_atuSince.start();
        if (m_atuSince.elapsed() >= m_atuDelayMs)
            s |= StatusAtuDone;
    } else {
        m_atuSince.invalidate();
    }
    return s;
}

QByteArray SimKr530Port::compose()
{
    std::array<uchar, FrameSize> bytes{};
    uchar* p = bytes.data();
    qToLittleEndian<quint32>(kHeader, p);

    // IQ: the carriers near the front VFO over noise. A carrier d Hz above
    // the tuned frequency turns at -d Hz, so the upper sideband lies above
    // the middle of the program's spectrum.
    int count = 0;
    const SimSpectrum::Carrier* carriers = SimSpectrum::carriers(&count);
    if (m_phase.size() != size_t(count))
        m_phase.assign(size_t(count), 0.0);
    std::vector<double> iq(2 * Samples, 0.0);
    std::normal_distribution<double> noise(0.0, noiseSigma() / std::sqrt(2.0));
    for (double& v : iq)
        v = noise(m_noise);
    const qint64 tuned = m_block->frontFreq();
    for (int c = 0; c < count; ++c) {
        const double offset = double(carriers[c].freq - tuned);
        const double step = -kTwoPi * offset / SampleRate;
        double phase = m_phase[size_t(c)];
        if (std::fabs(offset) <= BandHalfWidth) {
            const double a = amplitudeOf(carriers[c].dbm);
            for (int n = 0; n < Samples; ++n) {
                iq[size_t(2 * n)] += a * std::cos(phase + step * n);
                iq[size_t(2 * n + 1)] += a * std::sin(phase + step * n);
            }
        }
        m_phase[size_t(c)] = std::fmod(phase + step * Samples, kTwoPi);
    }
    for (int i = 0; i < 2 * Samples; ++i) {
        const float v = float(iq[size_t(i)]);
        quint32 bits;
        std::memcpy(&bits, &v, 4);
        qToLittleEndian<quint32>(bits, p + kIqOffset + 4 * i);
    }

    const quint32 status = statusWord();
    qToLittleEndian<quint32>(status, p + kStatusOffset);
    if (status & StatusTransmitting) {
        p[4105] = quint8((m_block->word(60) >> 8) & 0xFF);   // "txpwr" in tenths of a watt
        p[4106] = swrNow();
        p[4107] = alc;
    }
    p[4108] = voltage1;
    p[4109] = voltage2;
    p[4110] = battery;
    p[4112] = tunerL;
    p[4113] = tunerC;
    p[4114] = tunerSide;
    qToLittleEndian<quint32>(hmicKey, p + kHmicOffset);
    qToLittleEndian<quint32>(vcrc::calCRC32_STM32(p, kCrcOffset), p + kCrcOffset);
    return QByteArray(reinterpret_cast<const char*>(p), FrameSize);
}

void SimKr530Port::onTick()
{
    const qint64 now = m_clock.elapsed();
    if (now < m_nextDueMs) {
        m_timer.start(int(m_nextDueMs - now));
        return;
    }
    const qint64 late = (now - m_nextDueMs) / m_periodMs;
    if (m_sending) {
        m_slots += quint64(late + 1);
        m_skipped += quint64(late);
    }
    m_nextDueMs += (late + 1) * m_periodMs;
    sendSlot();
    m_timer.start(int(qMax<qint64>(0, m_nextDueMs - m_clock.elapsed())));
}

void SimKr530Port::sendSlot()
{
    if (!m_sending)
        return;
    if (!m_pieces.isEmpty()) {
        ++m_skipped;   // the line is still busy with a frame in pieces
        return;
    }
    QByteArray out;
    if (m_garbage > 0) {
        // Bytes between frames; none is the header's first byte, so the
        // next header is where the frame starts.
        out.resize(m_garbage);
        for (char& b : out) {
            const quint8 v = quint8(m_noise());
            b = char(v == 0xAA ? 0x2A : v);
        }
        m_garbage = 0;
    }
    const int frames = m_burst > 0 ? m_burst : 1;
    m_burst = 0;
    for (int i = 0; i < frames; ++i) {
        QByteArray f = compose();
        if (m_corruptLeft > 0) {
            --m_corruptLeft;
            f[kCrcOffset] = char(f[kCrcOffset] ^ 1);   // one bit off
        }
        out += f;
        m_last = f;
    }
    if (m_split > 0) {
        m_pieces = out;
        m_pieceBytes = m_split;
        m_split = 0;
        m_frames += quint64(frames);
        sendPiece();
        return;
    }
    // A line nobody reads fills up: whole frames are lost then, never parts.
    if (m_pending.size() >= 2 * FrameSize) {
        m_dropped += quint64(frames);
        return;
    }
    m_frames += quint64(frames);
    queue(out);
}

void SimKr530Port::sendPiece()
{
    queue(m_pieces.left(m_pieceBytes));
    m_pieces.remove(0, m_pieceBytes);
    if (!m_pieces.isEmpty())
        m_pieceTimer.start(PieceGapMs);
}

void SimKr530Port::queue(const QByteArray& bytes)
{
    m_pending += bytes;
    flush();
}

void SimKr530Port::setSending(bool on)
{
    m_sending = on;
    if (!on) {
        m_pending.clear();
        m_pieces.clear();
    }
}

void SimKr530Port::flush()
{
    const int n = m_pending.isEmpty() ? 0 : m_line->write(m_pending);
    if (n > 0)
        m_pending.remove(0, n);
    // Soon while the reader keeps up; at a slower pace while nobody reads.
    if (!m_pending.isEmpty() && !m_flushTimer.isActive())
        m_flushTimer.start(n > 0 ? 1 : 10);
}

bool SimKr530Port::setAntenna(qint64 resonanceHz, qint64 hzPerUnit)
{
    m_antenna.resonanceHz = resonanceHz;
    m_antenna.hzPerUnit = hzPerUnit;
    return true;
}

quint8 SimKr530Port::swrNow() const
{
    return m_antenna.present() ? m_antenna.swrTenths(m_block->frontFreq()) : swr;
}
