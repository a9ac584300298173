/*
 * Turns a raw byte stream into checked reports. Bytes are appended behind a read position; next()
 * cuts at each SLIP END, decodes the piece, checks its length and then its CRC, and copies out
 * only what passes both. Taken bytes are merely skipped by moving the position, and the following
 * append() removes them. A caller therefore appends what it read and then calls next() until it
 * returns false.
 */
#include "basecommframer.h"

#include "slip.h"
#include "vcrc.h"

#include <QDebug>

#include <cstring>

BaseCommFramer::BaseCommFramer()
{
    // Room for the longest partial frame plus 8192 bytes of new data, so ordinary appends need no
    // reallocation.
    m_buf.reserve(MaxFrameLength + 8192);
}

void BaseCommFramer::append(const char* data, int len)
{
    if (!data || len <= 0)
        return;
    // Taken bytes go before new ones come in; otherwise the buffer would grow with the whole
    // stream.
    compact();
    m_buf.append(data, len);
    m_in += quint64(len);
}

quint32 BaseCommFramer::reportCrc(const basecomm_pack& report)
{
    return vcrc::calCRC32_STM32(reinterpret_cast<const uchar*>(&report), int(offsetof(basecomm_pack, crc)));
}

bool BaseCommFramer::next(basecomm_pack* out)
{
    for (;;) {
        const char* base = m_buf.constData() + m_pos;
        const int avail = m_buf.size() - m_pos;
        const void* hit = avail > 0 ? std::memchr(base, SLIP_END, size_t(avail)) : nullptr;
        if (!hit) {
            bound();
            return false;
        }
        const int idx = int(static_cast<const char*>(hit) - base);
        m_pos += idx + 1;   // the frame and its END leave the buffer in every case
        if (idx == 0)
            continue;       // empty frame: an END that opens a frame, or two in a row
        // Decoding never lengthens a frame, so this limit also keeps the decoded bytes within
        // m_decode.
        if (idx >= MaxFrameLength) {
            qDebug() << "[ERR] SLIP Packet Too Long, length = " << idx;
            ++m_tooLong;
            m_dropped += quint64(idx);
            continue;
        }
        const int n = slip_decode(base, m_decode, idx);
        if (n != ReportSize) {
            qDebug() << "[ERR] Wrong SLIP Packet, size =" << n << ReportSize;
            ++m_badLength;
            continue;
        }
        basecomm_pack report;
        std::memcpy(&report, m_decode, sizeof report);
        const quint32 mine = reportCrc(report);
        if (mine != report.crc) {
            qDebug("[ERR] CRC Failed, Header = %08X, CRC Mine = %08X, Theirs = %08X, Packet Length = %d",
                   report.header, mine, report.crc, size());
            ++m_badCrc;
            continue;
        }
        ++m_good;
        if (out)
            *out = report;
        return true;
    }
}

void BaseCommFramer::bound()
{
    // No END in what is left: once it is longer than any acceptable frame
    // nothing good can come of it, so it goes now instead of growing.
    if (size() > MaxFrameLength) {
        qDebug() << "[ERR] SLIP Packet Too Long, length = " << size();
        ++m_tooLong;
        m_dropped += quint64(size());
        m_buf.clear();
        m_pos = 0;
    }
}

void BaseCommFramer::compact()
{
    if (m_pos == 0)
        return;
    m_buf.remove(0, m_pos);
    m_pos = 0;
}

void BaseCommFramer::clear()
{
    m_dropped += quint64(size());
    m_buf.clear();
    m_pos = 0;
}

BaseCommFramer::Counters BaseCommFramer::counters() const
{
    Counters c;
    // Each counter is loaded on its own, so the set may straddle a frame being counted.
    c.good = m_good.load();
    c.badLength = m_badLength.load();
    c.badCrc = m_badCrc.load();
    c.tooLong = m_tooLong.load();
    c.bytesDropped = m_dropped.load();
    c.bytesIn = m_in.load();
    return c;
}

QByteArray BaseCommFramer::encodeReport(basecomm_pack* report, bool endFirst)
{
    report->crc = reportCrc(*report);
    // Worst case: every byte is escaped into two, plus an END at both ends, so 552 bytes need
    // 1106.
    QByteArray out(int(sizeof *report) * 2 + 2, Qt::Uninitialized);
    int pos = 0;
    if (endFirst)
        out[pos++] = char(SLIP_END);
    pos += slip_encode(reinterpret_cast<const char*>(report), out.data() + pos, int(sizeof *report));
    out.truncate(pos);
    return out;
}
