/*
 * Computes the checksum bit by bit and moves it in and out of the message bytes after the payload.
 */
#include "ft8crc.h"

#include <cstring>

namespace ft8 {

uint16_t ft8_crc(const uint8_t* message, int bitCount)
{
    uint16_t r = 0;
    for (int i = 0; i < bitCount; ++i) {
        // Each new byte is shifted by 6 so that its top bit meets bit 13, the register's top bit.
        if (i % 8 == 0)
            r ^= static_cast<uint16_t>(message[i / 8] << 6);
        r = (r & 0x2000) ? static_cast<uint16_t>((r << 1) ^ 0x2757) : static_cast<uint16_t>(r << 1);
    }
    return r & 0x3FFF;
}

uint16_t extract_crc(const uint8_t* a91)
{
    return static_cast<uint16_t>(((a91[9] & 0x07) << 11) | (a91[10] << 3) | (a91[11] >> 5));
}

void add_crc(const uint8_t* payload, uint8_t* a91)
{
    std::memcpy(a91, payload, 10);
    a91[9] &= 0xF8;
    a91[10] = 0;
    a91[11] = 0;
    // 82 bits are the 77 payload bits plus five zeros, so the CRC field must be cleared first.
    const uint16_t crc = ft8_crc(a91, 82);
    a91[9] |= static_cast<uint8_t>(crc >> 11);
    a91[10] = static_cast<uint8_t>((crc >> 3) & 0xFF);
    a91[11] = static_cast<uint8_t>((crc << 5) & 0xFF);
}

} // namespace ft8
