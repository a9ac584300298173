#include "xmodem.h"

#include "serialio.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QThread>

#include <cstring>

#include <poll.h>

Xmodem::Xmodem(QObject* parent, int fd)
    : QObject(parent)
    , m_fd(fd)
    , m_timing(fwUpgradeTiming())
{
    std::memset(m_rxBuffer, 0, sizeof m_rxBuffer);
    std::memset(m_packet, 0, sizeof m_packet);
}

quint16 Xmodem::crc16(const unsigned char* data, int length, quint16 polynomial)
{
    quint16 crc = 0;
    for (int i = 0; data && i < length; ++i) {
        crc ^= quint16(data[i]) << 8;
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ polynomial) : quint16(crc << 1);
    }
    return crc;
}

bool Xmodem::sendPacket_1k(quint8 packetNumber, const char* data)
{
    m_packet[0] = STX;
    m_packet[1] = packetNumber;
    m_packet[2] = quint8(~packetNumber);
    std::memcpy(m_packet + 3, data, BlockSize);
    const quint16 crc = crc16(m_packet + 3, BlockSize);
    m_packet[3 + BlockSize] = quint8(crc >> 8);
    m_packet[4 + BlockSize] = quint8(crc & 0xFF);
    return serial_write_all(m_fd, m_packet, PacketSize);
}

int Xmodem::waitRespond(int seconds, int count)
{
    count = qBound(1, count, BlockSize - 1);
    QElapsedTimer t;
    t.start();
    const qint64 allowance = qint64(qMax(0, seconds)) * m_timing.secondMs;
    int have = 0;
    bool saidReady = false;
    for (;;) {
        const qint64 n = serial_read_now(m_fd, m_rxBuffer + have, count - have);
        if (n > 0) {
            saidReady = false;
            have += int(n);
            if (have == count) {
                if (m_rxBuffer[count - 1] != 0)
                    return m_rxBuffer[count - 1];
                have = 0;   // line noise, keep waiting
            }
            continue;
        }
        const qint64 left = allowance - t.elapsed();
        if (left <= 0)
            return 0;
        // A line that reported itself readable and then gave nothing (hung
        // up, failed) would answer every poll at once: pace it instead.
        if (saidReady)
            QThread::msleep(1);
        // Wake as soon as the reply arrives rather than a whole tick later:
        // the answer to every packet is waited for.
        pollfd pfd { m_fd, POLLIN, 0 };
        saidReady = ::poll(&pfd, 1, int(qMin<qint64>(left, 50))) != 0;
    }
}

bool Xmodem::sendFile(const char* data, qint64 length)
{
    if (!data || length <= 0)
        return false;
    m_packetNumber = 1;
    emit sig_sendProgress(0);

    const int start = waitRespond(10, 2);
    if (start == 0) {
        qDebug() << "1k xmodem timeout.";
        return false;
    }
    if (start != 'C' && start != 'c') {
        qDebug() << "1k xmodem error, =" << start;
        return false;
    }
    qDebug() << "1k xmodem start.";
    // A receiver may have asked more than once; what it asked must not be
    // taken for the answer to the first packet.
    serial_drain(m_fd);

    char block[BlockSize];
    qint64 offset = 0;
    while (offset < length) {
        const qint64 chunk = qMin<qint64>(BlockSize, length - offset);
        std::memcpy(block, data + offset, size_t(chunk));
        if (chunk < BlockSize)
            std::memset(block + chunk, 0xFF, size_t(BlockSize - chunk));

        for (int rejects = 0;;) {
            if (!sendPacket_1k(m_packetNumber, block)) {
                qDebug() << "1k xmodem send packet failed!";
                return false;
            }
            int reply = waitRespond(10, 1);
            // A late start request of the receiver before the first answer.
            while (offset == 0 && (reply == 'C' || reply == 'c'))
                reply = waitRespond(10, 1);
            if (reply == ACK)
                break;
            if (reply == CAN) {
                qDebug() << "1k xmodem transfer canceled.";
                return false;
            }
            if (reply == NAK) {
                qDebug() << "1k xmodem bad packet, pn=" << m_packetNumber;
                // The flash is erased by now: give the block further chances
                // rather than leaving the board without firmware.
                if (++rejects > m_timing.blockRetries)
                    return false;
                continue;
            }
            qDebug() << "1k xmodem error, =" << reply;
            return false;
        }

        offset += chunk;
        const int progress = int(offset * 100 / length);
        emit sig_sendProgress(progress);
        qDebug() << "1k xmodem send packet:" << m_packetNumber << ", progress:" << progress << "%, rem:"
                 << (length - offset);
        m_packetNumber = quint8(m_packetNumber + 1);
    }

    for (int rejects = 0;;) {
        const char eot = char(EOT);
        int reply = 0;
        if (serial_write_all(m_fd, &eot, 1))
            reply = waitRespond(10, 1);
        if (reply == ACK) {
            qDebug() << "1k xmodem send finished.";
            return true;
        }
        if (reply == NAK && ++rejects <= m_timing.blockRetries)
            continue;
        qDebug() << "1k xmodem error, =" << reply;
        return false;
    }
}
