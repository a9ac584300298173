#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

class SimPtyNode;
class SimReportPort;

// The board's boot loader on the report line, entered by host command
// 0x800A: reports stop, 'c' is answered 'y', 'r' (erase) and 'p' (program)
// 'g', then an XMODEM-1K image is received with every block's CRC-16 checked.
// At the end the image, its 0xFF padding stripped, is compared with the file
// the control line named, and the board starts again (reports resume).
class SimBootLoader : public QObject
{
    Q_OBJECT
public:
    enum class State { Off, Command, Receive };

    SimBootLoader(SimReportPort* reportPort, SimPtyNode* line, QObject* parent = nullptr);

    void enter();
    void leave();
    void onInput(const QByteArray& data);

    // Faults on request: reject a packet a number of times; answer nothing.
    void setNak(int packet, int times);
    void setSilent(bool on) { m_silent = on; }
    void setExpected(const QByteArray& image) { m_expected = image; m_haveExpected = true; }
    void setReceiveTimeoutMs(int ms) { m_timeout.setInterval(ms); }

    QString status() const;

    static quint16 crc16(const char* data, int len);

private:
    void reply(const QByteArray& bytes);
    void command(char c);
    void receive();
    void finish();
    void abandon(const char* why);

    SimReportPort* m_reportPort;
    SimPtyNode* m_line;
    State m_state = State::Off;
    bool m_silent = false;
    bool m_erased = false;
    int m_nakPacket = 0;
    int m_nakTimes = 0;
    int m_packets = 0;
    int m_naks = 0;
    int m_entries = 0;
    quint8 m_expectedNumber = 1;
    QByteArray m_buffer;
    QByteArray m_image;
    QByteArray m_expected;
    bool m_haveExpected = false;
    QString m_result = QStringLiteral("none");
    int m_lastSize = 0;
    QTimer m_timeout;
};
