#pragma once

#include <cstdint>

// Message text to FT8 77-bit payload: standard messages with plain callsigns
// (grid, report or acknowledgement) and free text. The program itself only
// receives; this is the codec's sending half.
namespace ft8 {

// Longest text accepted, as long as the longest text the unpacker writes.
enum { kMaxPackText = 24 };

// Packs a standard message when it can, free text otherwise. 0, or -1 for a
// text longer than kMaxPackText characters (payload then all zero).
int pack77(const char* text, uint8_t* a77);
// Standard message (i3 = 1): 0 or -1.
int pack77_1(const char* text, uint8_t* a77);
// 28-bit callsign value of the first word of `text` ("DE", "QRZ", "CQ" or a
// standard callsign), or -1.
int32_t pack28(const char* text);
// 16-bit grid field (bit 15 the R flag) of `text`; `text` may be null.
uint16_t packgrid(const char* text);
// Free text of up to 13 characters (i3 = 0, subtype 0).
void packtext77(const char* text, uint8_t* a77);
// 1 when `text` could be a standard callsign, else 0.
int chkcall(const char* text);

} // namespace ft8
