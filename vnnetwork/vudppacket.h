#pragma once

#include <QByteArray>
#include <QtGlobal>

// Field access and header building for the remote-server protocol's packets.
// Every field is little-endian and may sit at any offset (the ping's time is
// at 17), so fields are read and written byte by byte, never by casting the
// datagram. Readers take a datagram that is long enough for the field: the
// caller checks the size first.
namespace vudppacket {

// Control header: 0 length, 4 type, 6 sequence, 8 sender, 12 receiver.
constexpr int ControlSize = 16;
constexpr int OffLength = 0;
constexpr int OffType = 4;
constexpr int OffSeq = 6;
constexpr int OffSender = 8;
constexpr int OffReceiver = 12;

// Ping: the control header, 16 reply flag, 17 time of day in ms.
constexpr int PingSize = 21;
constexpr int OffPingReply = 16;
constexpr int OffPingTime = 17;

enum Type : quint16 {
    TypeData = 0,
    TypeRetransmit = 1,
    TypeAreYouThere = 3,
    TypeIAmHere = 4,
    TypeDisconnect = 5,
    TypeAreYouReady = 6,
    TypePing = 7,
};

quint16 read16(const QByteArray& data, int offset);
quint32 read32(const QByteArray& data, int offset);
void write16(QByteArray& data, int offset, quint16 value);
void write32(QByteArray& data, int offset, quint32 value);

// A 16-byte control packet.
QByteArray control(quint16 type, quint16 seq, quint32 sender, quint32 receiver);

// The identifier a side gives itself: its port in the low 16 bits, the low
// 16 bits of its IPv4 address in the high 16 bits.
quint32 identifier(quint32 ipv4, quint16 port);

} // namespace vudppacket
