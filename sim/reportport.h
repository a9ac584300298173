#pragma once

#include "basecommtypes.h"
#include "spectrum.h"

#include <QObject>
#include <QTimer>

#include <functional>

class SimPtyNode;
class SimRegisterMap;

// The report port: every period a 552-byte report, SLIP-framed with the
// word-wise CRC-32, on the pseudo-terminal offered as <sysroot>/dev/ttyS1.
class SimReportPort : public QObject
{
    Q_OBJECT
public:
    enum class Corruption { Crc, Length, Escape };

    SimReportPort(SimPtyNode* port, SimRegisterMap* regs, QObject* parent = nullptr);

    void setPeriodMs(int ms);
    int periodMs() const { return m_timer.interval(); }
    void setEndFirst(bool on) { m_endFirst = on; }
    bool endFirst() const { return m_endFirst; }
    // Stops and restarts the stream (a dropped link, or the boot loader
    // owning the line).
    void setSending(bool on);
    bool sending() const { return m_sending; }
    void corruptNext(int count, Corruption kind);

    // Report fields driven by the control commands. Bit 1 (transmitting) is
    // also set while the work image asks to transmit.
    quint32 statusBits = 0;
    quint8 voltage1 = 126;     // 0.1 V
    quint8 voltage2 = 0;
    quint8 battery = 80;       // percent
    quint8 swr = 12;           // 0.1, shown while transmitting
    // An antenna whose SWR follows the transmit frequency: 1 + |f - f0| / width,
    // capped at 25.5. Off: the fixed swr above.
    void setAntenna(qint64 resonanceHz, qint64 hzPerUnit);
    void clearAntenna() { m_antennaWidth = 0; }
    quint8 swrNow() const;
    quint8 alc = 0;
    quint8 tunerC = 0, tunerL = 0, tunerSide = 0;
    quint16 countdown = 0;
    quint32 hmicKey = 0;

    // The report as it would go out now, and the last one sent.
    basecomm_pack compose();
    const basecomm_pack& lastReport() const { return m_last; }
    quint64 sentCount() const { return m_sent; }

    // Takes what the program writes to the port (the boot loader listens here).
    void setInputHandler(std::function<void(const QByteArray&)> handler);

public slots:
    void sendOne();

private:
    SimPtyNode* m_port;
    SimRegisterMap* m_regs;
    SimSpectrum m_spectrum;
    QTimer m_timer;
    bool m_endFirst = false;
    bool m_sending = true;
    int m_corruptLeft = 0;
    Corruption m_corruption = Corruption::Crc;
    quint32 m_header = 0;
    qint64 m_antennaF0 = 0;
    qint64 m_antennaWidth = 0;
    quint64 m_sent = 0;
    basecomm_pack m_last{};
};
