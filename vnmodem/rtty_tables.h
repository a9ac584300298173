#pragma once

#include <cstdint>

// ITA2 code tables shared by the RTTY receiver and sender.
constexpr uint8_t RTTY_FIGS = 0x1B;
constexpr uint8_t RTTY_LTRS = 0x1F;
// Entry flag of the transmit table: the code belongs to the letters shift.
constexpr uint8_t RTTY_LETTERS_FLAG = 0x20;

// Five-bit code to character, letters and figures shift (32 entries each).
extern const char rtty_letters[33];
extern const char rtty_figures[33];

// ASCII 0-127 to transmit entry (code, with RTTY_LETTERS_FLAG for letters).
extern const uint8_t rtty_ascii_to_code[128];

// Transmit entry of any byte: above 0x7F it is code 0 in the figures shift.
inline uint8_t rtty_tx_entry(uint8_t c)
{
    return c < 128 ? rtty_ascii_to_code[c] : 0;
}
