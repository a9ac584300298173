/*
 * Reads and writes little-endian fields at given offsets of a byte array and builds the control
 * packet from them. The bounds assertions are compiled out of release builds, so the caller's own
 * size check is what counts.
 */
#include "vudppacket.h"

#include <QtEndian>

namespace vudppacket {

quint16 read16(const QByteArray& data, int offset)
{
    Q_ASSERT(offset >= 0 && offset + 2 <= data.size());
    return qFromLittleEndian<quint16>(data.constData() + offset);
}

quint32 read32(const QByteArray& data, int offset)
{
    Q_ASSERT(offset >= 0 && offset + 4 <= data.size());
    return qFromLittleEndian<quint32>(data.constData() + offset);
}

void write16(QByteArray& data, int offset, quint16 value)
{
    Q_ASSERT(offset >= 0 && offset + 2 <= data.size());
    qToLittleEndian<quint16>(value, data.data() + offset);
}

void write32(QByteArray& data, int offset, quint32 value)
{
    Q_ASSERT(offset >= 0 && offset + 4 <= data.size());
    qToLittleEndian<quint32>(value, data.data() + offset);
}

QByteArray control(quint16 type, quint16 seq, quint32 sender, quint32 receiver)
{
    // Sized in full first, because the writers only overwrite bytes and do not grow the array.
    QByteArray p(ControlSize, '\0');
    write32(p, OffLength, ControlSize);
    write16(p, OffType, type);
    write16(p, OffSeq, seq);
    write32(p, OffSender, sender);
    write32(p, OffReceiver, receiver);
    return p;
}

quint32 identifier(quint32 ipv4, quint16 port)
{
    // With ipv4 0xC0A8010A and port 50001 (0xC351) the result is 0x010AC351.
    return ((ipv4 & 0xFFFFu) << 16) | port;
}

} // namespace vudppacket
