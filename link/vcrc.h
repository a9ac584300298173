#pragma once

#include <QtGlobal>

// The baseband board's CRC-32: polynomial 0x04C11DB7 fed most significant
// bit first, register preset to 0xFFFFFFFF, no final XOR, over 32-bit words
// (the algorithm of the board's CRC unit).
namespace vcrc {

// Over `count` words.
quint32 calCRC32_STM32(const quint32* words, int count);

// Over the first byteLen / 4 little-endian words of `data` (any alignment);
// trailing bytes that do not fill a word are not covered.
quint32 calCRC32_STM32(const uchar* data, int byteLen);

} // namespace vcrc
