/*
 * Sends the board's periodic status report. On each timer tick a report is composed from the
 * register map, the simulated spectrum and the values set on this object, framed, damaged if a
 * test asked for it, and written to the port. The register map is read at every tick, so a
 * register write shows in the next report. Nothing is sent until the event loop runs, and both the
 * port and the register map must outlive this object.
 */
#include "reportport.h"

#include "basecommframer.h"
#include "ptynode.h"
#include "registermap.h"
#include "slip.h"

#include <cstring>

SimReportPort::SimReportPort(SimPtyNode* port, SimRegisterMap* regs, QObject* parent)
    : QObject(parent), m_port(port), m_regs(regs)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(30);
    connect(&m_timer, &QTimer::timeout, this, &SimReportPort::sendOne);
    m_timer.start();
    // The program writes to the port only during a firmware upgrade or at
    // power-off; unless a handler takes it, it is read and dropped.
    m_port->setReader([](const QByteArray&) {});
}

void SimReportPort::setPeriodMs(int ms)
{
    m_timer.setInterval(qBound(1, ms, 60000));
}

void SimReportPort::setSending(bool on)
{
    m_sending = on;
}

void SimReportPort::corruptNext(int count, Corruption kind)
{
    // Replaces whatever count was still pending; zero or a negative count cancels the corruption.
    m_corruptLeft = qMax(0, count);
    m_corruption = kind;
}

void SimReportPort::setInputHandler(std::function<void(const QByteArray&)> handler)
{
    if (handler)
        m_port->setReader(std::move(handler));
    else
        m_port->setReader([](const QByteArray&) {});
}

basecomm_pack SimReportPort::compose()
{
    basecomm_pack r;
    std::memset(&r, 0, sizeof r);
    r.header = m_header;
    const int dbm = m_spectrum.render(*m_regs, r.spectrum);
    const bool tx = m_regs->txRequested();
    // Transmitting is reported when either the registers request it or statusBits forces it. The
    // merged status then decides whether power, SWR and ALC are filled in; in receive they stay
    // zero from the memset.
    r.status = statusBits & ~quint32(BasebandStatus::Transmitting);
    if (tx || (statusBits & BasebandStatus::Transmitting))
        r.status |= BasebandStatus::Transmitting;
    // The level is sent as a positive number of dB below zero: -73 dBm becomes 73. Levels above 0
    // dBm become 0 and those under -255 become 255.
    r.rxlevel = quint8(qBound(0, -dbm, 255));
    if (r.status & BasebandStatus::Transmitting) {
        r.fwdpower = quint8(qBound(0, m_regs->txPowerTenths(), 255));
        r.swr = swrNow();
        r.alc = alc;
    }
    r.voltage1 = voltage1;
    r.voltage2 = voltage2;
    r.battery = battery;
    r.tuner_c = tunerC;
    r.tuner_l = tunerL;
    r.tuner_side = tunerSide & 1;
    r.powerdown_count = countdown;
    r.hmic_key = hmicKey;
    return r;
}

bool SimReportPort::setAntenna(qint64 resonanceHz, qint64 hzPerUnit)
{
    m_antenna.resonanceHz = resonanceHz;
    m_antenna.hzPerUnit = hzPerUnit;
    return true;
}

QStringList SimReportPort::corruptionKinds() const
{
    return {QStringLiteral("crc"), QStringLiteral("length"), QStringLiteral("escape")};
}

bool SimReportPort::corruptNext(int count, const QString& kind)
{
    if (kind == QLatin1String("crc"))
        corruptNext(count, Corruption::Crc);
    else if (kind == QLatin1String("length"))
        corruptNext(count, Corruption::Length);
    else if (kind == QLatin1String("escape"))
        corruptNext(count, Corruption::Escape);
    else
        return false;
    return true;
}

QByteArray SimReportPort::lastFrame() const
{
    return QByteArray(reinterpret_cast<const char*>(&m_last), int(sizeof m_last));
}

QString SimReportPort::frameCounts() const
{
    return QStringLiteral("reports=%1").arg(m_sent);
}

bool SimReportPort::spanHz(int* hz) const
{
    *hz = m_regs->spanHz();
    return true;
}

bool SimReportPort::rxLevelDbm(int* dbm) const
{
    *dbm = m_regs->txRequested() ? SimSpectrum::kNoiseDbm : SimSpectrum::levelInPassband(*m_regs);
    return true;
}

// Without an antenna model the fixed swr value is reported; with one, the figure follows the
// frequency of the VFO that "vi" selects.
quint8 SimReportPort::swrNow() const
{
    if (!m_antenna.present())
        return swr;
    // The board transmits on the front VFO.
    qint64 vi = 0, freq = 0;
    m_regs->field(QStringLiteral("vi"), &vi);
    m_regs->field(vi ? QStringLiteral("vfob:freq") : QStringLiteral("vfoa:freq"), &freq);
    return m_antenna.swrTenths(freq);
}

void SimReportPort::sendOne()
{
    if (!m_sending)
        return;
    // Advanced only for reports really sent, so a pause leaves no gap in the numbering; corrupted
    // reports use up a number too.
    ++m_header;
    basecomm_pack r = compose();
    QByteArray frame = BaseCommFramer::encodeReport(&r, m_endFirst);
    // Taken before any corruption, so lastFrame() shows the intact report even when the frame on
    // the line was damaged.
    m_last = r;
    if (m_corruptLeft > 0) {
        --m_corruptLeft;
        switch (m_corruption) {
        case Corruption::Crc: {
            r.crc ^= 1u;   // one bit off: the frame decodes but fails its check
            // Room for the worst case: SLIP can double every byte, plus an END on each side.
            QByteArray bad(int(sizeof r) * 2 + 2, Qt::Uninitialized);
            int pos = 0;
            if (m_endFirst)
                bad[pos++] = char(SLIP_END);
            pos += slip_encode(reinterpret_cast<const char*>(&r), bad.data() + pos, int(sizeof r));
            bad.truncate(pos);
            frame = bad;
            break;
        }
        case Corruption::Length:
            // The byte before the closing END is taken out, so the receiver still sees where the
            // frame stops.
            frame.remove(frame.size() - 2, 1);   // one byte short
            break;
        case Corruption::Escape:
            // The END now follows an ESC, which is not a valid SLIP escape pair.
            frame.insert(frame.size() - 1, char(SLIP_ESC));   // ESC right before END
            break;
        }
    }
    m_port->write(frame);
    // Counts reports handed to the port, corrupted ones included, however much the line took.
    ++m_sent;
}
