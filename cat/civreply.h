// Small helpers the CAT command handlers share: the OK/NG replies, byte
// access and BCD checks on a frame, and the "wparam" group's name.
#pragma once

#include "civdevice.h"

#include "vnnamespace.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <initializer_list>

namespace civreply {

inline const QString kWparam = QStringLiteral("wparam");

inline QByteArray ok()
{
    return QByteArray(1, char(CivDevice::ReplyOk));
}

inline QByteArray ng()
{
    return QByteArray(1, char(CivDevice::ReplyNg));
}

// Byte k of a frame; callers have checked the length.
inline uint8_t at(const QByteArray& f, int k)
{
    return uint8_t(f.at(k));
}

inline bool bcdByte(uint8_t b)
{
    return (b >> 4) <= 9 && (b & 0x0F) <= 9;
}

inline int twoDigits(uint8_t b)
{
    return (b >> 4) * 10 + (b & 0x0F);
}

inline QByteArray body(std::initializer_list<uint8_t> bytes)
{
    QByteArray out;
    out.reserve(int(bytes.size()));
    for (uint8_t b : bytes)
        out.append(char(b));
    return out;
}

// A live value read as it is: truncated toward zero, kept to the meter's
// 0..255 (a value that is no number reads 0).
inline int32_t meterByte(double v)
{
    if (!(v > 0.0))
        return 0;
    return v >= 255.0 ? 255 : int32_t(v);
}

inline bool itemExists(const vnnamespace::vparam_item_t& item)
{
    return !item.name.isEmpty() && item.value.isValid();
}

} // namespace civreply
