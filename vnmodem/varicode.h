#pragma once

#include <cstdint>

// PSK31 varicode. The transmit table covers ASCII 0-127 (plus a zero entry
// 128); the receive table also holds the extended codes of the byte values
// 128-255.
struct VaricodeEntry
{
    uint16_t code;  // the code's bits, most significant first
    uint16_t bits;  // its length
};

extern const VaricodeEntry gVaricode_LUT[129];

// Receive table: each code left-aligned from bit 15 downward (0xC000 for "e").
extern const uint32_t* const VARICODE_TABLE;
constexpr int VARICODE_TABLE_SIZE = 256;

// Writes the bits of `ch` (one per byte, most significant first, then two
// zeros) and returns their number. 128 gives eight 1 bits, 129 eight 0 bits;
// higher values write nothing and return 0. `buf` holds at least 20 bytes.
int varicode_get_bits_stream(uint32_t ch, char* buf);

// The ASCII character whose varicode equals `code` (right-aligned bits).
int varicode_get_ascii(uint32_t code, char* out);

// Right-aligned code of a receive-table entry (0 for an empty entry).
uint32_t varicode_table_code(uint32_t entry);
