#pragma once

// The board's report frame written out by hand, for tests: the word-wise
// CRC-32 over bytes 0..547 and SLIP (END 0xC0, ESC 0xDB) done here rather
// than by link/, so a fault in the program's framer or CRC cannot hide
// itself behind the same code on both ends.

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <cstring>

namespace krtest {

enum : int { ReportSize = 552, ReportCrcOffset = 548 };

// CRC-32 of bytes 0..547 taken as little-endian words, most significant
// bit first, polynomial 0x04C11DB7, register starting at all ones.
inline quint32 rawReportCrc(const QByteArray& report)
{
    quint32 crc = 0xFFFFFFFFu;
    for (int i = 0; i < ReportCrcOffset; i += 4) {
        crc ^= quint32(quint8(report[i])) | quint32(quint8(report[i + 1])) << 8 | quint32(quint8(report[i + 2])) << 16
               | quint32(quint8(report[i + 3])) << 24;
        for (int b = 0; b < 32; ++b)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : (crc << 1);
    }
    return crc;
}

inline void putLe(QByteArray& bytes, int offset, quint32 value, int width = 4)
{
    for (int i = 0; i < width; ++i)
        bytes[offset + i] = char(quint8(value >> (8 * i)));
}

inline quint32 getLe(const QByteArray& bytes, int offset, int width = 4)
{
    quint32 v = 0;
    for (int i = 0; i < width; ++i)
        v |= quint32(quint8(bytes[offset + i])) << (8 * i);
    return v;
}

// Escapes END and ESC and closes the frame with END.
inline QByteArray rawSlipFrame(const QByteArray& bytes)
{
    QByteArray out;
    for (char c : bytes) {
        if (quint8(c) == 0xC0)
            out.append("\xDB\xDC", 2);
        else if (quint8(c) == 0xDB)
            out.append("\xDB\xDD", 2);
        else
            out.append(c);
    }
    out.append(char(0xC0));
    return out;
}

// Cuts reports out of a byte stream: each frame that decodes to 552 bytes
// whose CRC matches is returned; the others are counted.
class RawReportReader
{
public:
    QList<QByteArray> feed(const char* data, int len)
    {
        QList<QByteArray> good;
        m_pending.append(data, len);
        int end;
        while ((end = m_pending.indexOf(char(0xC0))) >= 0) {
            const QByteArray frame = m_pending.left(end);
            m_pending.remove(0, end + 1);
            if (frame.isEmpty())
                continue;
            QByteArray decoded;
            bool ok = true;
            for (int i = 0; i < frame.size(); ++i) {
                if (quint8(frame[i]) != 0xDB) {
                    decoded.append(frame[i]);
                    continue;
                }
                if (++i >= frame.size()) {
                    ok = false;
                    break;
                }
                decoded.append(quint8(frame[i]) == 0xDC ? char(0xC0) : quint8(frame[i]) == 0xDD ? char(0xDB) : frame[i]);
            }
            if (!ok || decoded.size() != ReportSize)
                ++badLength;
            else if (getLe(decoded, ReportCrcOffset) != rawReportCrc(decoded))
                ++badCrc;
            else
                good.append(decoded);
        }
        return good;
    }

    int badLength = 0;
    int badCrc = 0;

private:
    QByteArray m_pending;
};

} // namespace krtest
