#pragma once

#include "fwupgradetiming.h"

#include <QObject>

// XMODEM-1K sender with CRC-16 over a serial descriptor: 1029-byte packets
// (STX, number, its complement, 1024 data bytes, CRC high byte first), the
// last block padded with 0xFF, EOT at the end.
class Xmodem : public QObject
{
    Q_OBJECT
public:
    enum : quint8 { SOH = 0x01, STX = 0x02, EOT = 0x04, ACK = 0x06, NAK = 0x15, CAN = 0x18 };
    enum { BlockSize = 1024, PacketSize = BlockSize + 5 };

    Xmodem(QObject* parent, int fd);

    // Sends the image; true only after the receiver acknowledged the EOT.
    bool sendFile(const char* data, qint64 length);
    // Writes one packet of 1024 data bytes in one go.
    bool sendPacket_1k(quint8 packetNumber, const char* data);
    // Waits up to `seconds` for `count` bytes (clamped to 1..1023) and returns
    // the last of them, or 0 on time-out. A block of bytes ending in 0 does not
    // count and the wait goes on.
    int waitRespond(int seconds, int count);

    // CRC-16 MSB first, initial value 0, no final XOR (0x1021 gives CRC-16/XMODEM).
    static quint16 crc16(const unsigned char* data, int length, quint16 polynomial = 0x1021);

signals:
    void sig_sendProgress(int percent);

private:
    int m_fd;
    quint8 m_packetNumber = 1;
    unsigned char m_rxBuffer[BlockSize];
    unsigned char m_packet[PacketSize];
    fwupgrade_timing_t m_timing;
};
