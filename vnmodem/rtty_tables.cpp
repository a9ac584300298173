/*
 * Holds the ITA2 lookups for both directions: two 32-character strings turn a received code into
 * text, and a 128-entry array turns ASCII into the code to send. The array is worked out at
 * compile time: entryOf picks code and shift for one character, build runs it over 0 to 127, and
 * the macro at the end copies the result into the exported array.
 */
#include "rtty_tables.h"

// Carriage return and line feed both print as a line feed; code 0 as "<".
const char rtty_letters[33] = "<E\nA SIU\nDRJNFCKTZLWHYPQOBG^MXV^";
// 0x05 and 0x19 are the apostrophe and the question mark, as they are sent.
const char rtty_figures[33] = "<3\n- '87\n$4#,.:(5+)2.6019?.^./=^";

namespace {
constexpr uint8_t L(uint8_t c) { return uint8_t(c | RTTY_LETTERS_FLAG); }

constexpr uint8_t letterCode(char c)
{
    switch (c) {
    case 'A': return 0x03; case 'B': return 0x19; case 'C': return 0x0E; case 'D': return 0x09;
    case 'E': return 0x01; case 'F': return 0x0D; case 'G': return 0x1A; case 'H': return 0x14;
    case 'I': return 0x06; case 'J': return 0x0B; case 'K': return 0x0F; case 'L': return 0x12;
    case 'M': return 0x1C; case 'N': return 0x0C; case 'O': return 0x18; case 'P': return 0x16;
    case 'Q': return 0x17; case 'R': return 0x0A; case 'S': return 0x05; case 'T': return 0x10;
    case 'U': return 0x07; case 'V': return 0x1E; case 'W': return 0x13; case 'X': return 0x1D;
    case 'Y': return 0x15; case 'Z': return 0x11;
    default: return 0;
    }
}

// ITA2 has one case, so 'e' and 'E' both give 0x21, which is code 0x01 with the letters flag. '3'
// shares that code but gives plain 0x01, so the flag alone tells them apart.
constexpr uint8_t entryOf(int c)
{
    if (c >= 'A' && c <= 'Z')
        return L(letterCode(char(c)));
    if (c >= 'a' && c <= 'z')
        return L(letterCode(char(c - 32)));
    switch (c) {
    // Code 0x04 is a space in both receive strings; the entry still carries the letters flag.
    case ' ': return L(0x04);
    case '0': return 0x16; case '1': return 0x17; case '2': return 0x13; case '3': return 0x01;
    case '4': return 0x0A; case '5': return 0x10; case '6': return 0x15; case '7': return 0x07;
    case '8': return 0x06; case '9': return 0x18;
    case '\'': return 0x05; case '(': return 0x0F; case ')': return 0x12; case '+': return 0x11;
    case ',': return 0x0C; case '-': return 0x03; case '.': return 0x1C; case '/': return 0x1D;
    case ':': return 0x0E; case '=': return 0x1E; case '?': return 0x19;
    case 0x07: return 0x0B;
    case 0x0A: return 0x02;
    case 0x0D: return 0x08;
    // Characters without a code share entry 0, which the receive strings show as "<".
    default: return 0x00;
    }
}

struct Table
{
    uint8_t v[128];
};

constexpr Table build()
{
    Table t{};
    for (int i = 0; i < 128; ++i)
        t.v[i] = entryOf(i);
    return t;
}

constexpr Table kTable = build();
} // namespace

const uint8_t rtty_ascii_to_code[128] = {
#define R8(b) kTable.v[b], kTable.v[b + 1], kTable.v[b + 2], kTable.v[b + 3], kTable.v[b + 4], \
              kTable.v[b + 5], kTable.v[b + 6], kTable.v[b + 7]
    R8(0), R8(8), R8(16), R8(24), R8(32), R8(40), R8(48), R8(56),
    R8(64), R8(72), R8(80), R8(88), R8(96), R8(104), R8(112), R8(120),
#undef R8
};
