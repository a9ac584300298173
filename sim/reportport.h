#pragma once

#include "basecommtypes.h"
#include "simboard.h"
#include "spectrum.h"

#include <QObject>
#include <QTimer>

#include <functional>

class SimPtyNode;
class SimRegisterMap;

// The report port: every period a 552-byte report, SLIP-framed with the
// word-wise CRC-32, on the pseudo-terminal offered as <sysroot>/dev/ttyS1.
class SimReportPort : public QObject, public SimBoard
{
    Q_OBJECT
public:
    enum class Corruption { Crc, Length, Escape };

    SimReportPort(SimPtyNode* port, SimRegisterMap* regs, QObject* parent = nullptr);

    void setPeriodMs(int ms) override;
    int periodMs() const override { return m_timer.interval(); }
    void setEndFirst(bool on) { m_endFirst = on; }
    bool endFirst() const { return m_endFirst; }
    // Stops and restarts the stream (a dropped link, or the boot loader
    // owning the line).
    void setSending(bool on) override;
    bool sending() const override { return m_sending; }
    void corruptNext(int count, Corruption kind);
    QStringList corruptionKinds() const override;
    bool corruptNext(int count, const QString& kind) override;

    QByteArray lastFrame() const override;
    QString frameCounts() const override;

    // An antenna whose SWR follows the transmit frequency: 1 + |f - f0| / width,
    // capped at 25.5. Off: the fixed swr.
    bool setAntenna(qint64 resonanceHz, qint64 hzPerUnit) override;
    void clearAntenna() override { m_antenna = SimAntenna(); }
    quint8 swrNow() const override;
    void setCountdown(quint16 seconds) { countdown = seconds; }
    bool spanHz(int* hz) const override;
    bool rxLevelDbm(int* dbm) const override;
    quint16 countdown = 0;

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
    SimAntenna m_antenna;
    quint64 m_sent = 0;
    basecomm_pack m_last{};
};
