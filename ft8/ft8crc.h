#pragma once

#include <cstdint>

// The FT8 CRC-14 (polynomial 0x2757, initial value 0, no final XOR, most
// significant bit first) and its place in the 91-bit message.
namespace ft8 {

// CRC of the first `bitCount` bits of `message`.
uint16_t ft8_crc(const uint8_t* message, int bitCount);
// The CRC held in bits 77-90 of a 12-byte message.
uint16_t extract_crc(const uint8_t* a91);
// 10-byte payload to 12-byte message: the 77 payload bits and their CRC.
void add_crc(const uint8_t* payload, uint8_t* a91);

} // namespace ft8
