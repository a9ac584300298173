/*
 * Computes a CRC-32 a word at a time, using a 256-entry table built at compile time.
 */
#include "vcrc.h"

#include <QtEndian>

#include <array>

namespace vcrc {

namespace {

constexpr std::array<quint32, 256> makeTable()
{
    std::array<quint32, 256> t{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 c = i << 24;
        for (int b = 0; b < 8; ++b)
            c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : (c << 1);
        t[i] = c;
    }
    return t;
}

constexpr std::array<quint32, 256> kTable = makeTable();

inline quint32 feed(quint32 crc, quint32 word)
{
    // The whole word enters at once; four table steps then shift it through, top byte first.
    crc ^= word;
    for (int i = 0; i < 4; ++i)
        crc = (crc << 8) ^ kTable[crc >> 24];
    return crc;
}

} // namespace

quint32 calCRC32_STM32(const quint32* words, int count)
{
    quint32 crc = 0xFFFFFFFFu;
    if (!words)
        return crc;
    for (int i = 0; i < count; ++i)
        crc = feed(crc, words[i]);
    return crc;
}

quint32 calCRC32_STM32(const uchar* data, int byteLen)
{
    quint32 crc = 0xFFFFFFFFu;
    if (!data)
        return crc;
    // With byteLen 10, i takes 0 and 4, and the last two bytes are left out.
    for (int i = 0; i + 4 <= byteLen; i += 4)
        crc = feed(crc, qFromLittleEndian<quint32>(data + i));
    return crc;
}

} // namespace vcrc
