/*
 * Packs message text into a 77-bit payload. pack77() first tries the standard form of two calls
 * and an optional grid or report, built from pack28() and packgrid(), and falls back to 13
 * characters of free text when either call cannot be packed.
 */
#include "ft8pack.h"

#include "ft8text.h"

#include <cstring>

namespace ft8 {

namespace {

size_t boundedLength(const char* text, size_t limit)
{
    // Stops at limit + 1, which tells the caller the text is too long without reading further.
    size_t n = 0;
    while (n <= limit && text[n])
        ++n;
    return n;
}

} // namespace

int chkcall(const char* text)
{
    const size_t n = boundedLength(text, 12);
    if (n > 11)
        return 0;
    for (size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == '.' || c == '+' || c == '-' || c == '?')
            return 0;
    }
    // A slash is accepted only in texts shorter than 7 characters. Empty text passes as well.
    if (n < 7 || char_index(text, '/') < 0)
        return 1;
    return 0;
}

int32_t pack28(const char* text)
{
    // The blank is part of the match, so a bare "CQ" at the end of the text is not taken as this
    // token.
    if (starts_with(text, "DE "))
        return 0;
    if (starts_with(text, "QRZ "))
        return 1;
    if (starts_with(text, "CQ "))
        return 2;

    int length = 0;
    while (text[length] && text[length] != ' ' && length < 16)
        ++length;
    if (length >= 16)
        return -1;

    char c6[7] = "      ";
    // Positions past the call read as a space, so the tests below do not look into the next word.
    auto at = [&](int i) { return i < length ? text[i] : ' '; };
    if (length < 8 && starts_with(text, "3DA0")) {
        // The four-character prefix loses its A to fit six places: 3DA0XYZ becomes 3D0XYZ.
        c6[0] = '3';
        c6[1] = 'D';
        c6[2] = '0';
        for (int i = 4; i < length && i - 1 < 6; ++i)
            c6[i - 1] = text[i];
    } else if (length < 8 && starts_with(text, "3X") && is_letter(at(2))) {
        // Q replaces the 3X, which brings the digit to the third place: 3XY1A becomes QY1A.
        c6[0] = 'Q';
        for (int i = 2; i < length && i - 1 < 6; ++i)
            c6[i - 1] = text[i];
    } else if (length < 7 && is_digit(at(2))) {
        for (int i = 0; i < length; ++i)
            c6[i] = text[i];
    } else if (length < 6 && is_digit(at(1))) {
        // One-character prefixes shift right so that the digit stands third: K1ABC becomes "
        // K1ABC".
        for (int i = 0; i < length; ++i)
            c6[i + 1] = text[i];
    }
    // Anything else stays six spaces, which no callsign table accepts.

    const int i0 = nchar(c6[0], 1);
    const int i1 = nchar(c6[1], 2);
    const int i2 = nchar(c6[2], 3);
    const int i3 = nchar(c6[3], 4);
    const int i4 = nchar(c6[4], 4);
    const int i5 = nchar(c6[5], 4);
    if (i0 < 0 || i1 < 0 || i2 < 0 || i3 < 0 || i4 < 0 || i5 < 0)
        return -1;
    // Mixed-radix number: each multiplier is the number of choices at the position being added.
    // The offset keeps calls apart from the small token values above.
    int32_t n = i0;
    n = n * 36 + i1;
    n = n * 10 + i2;
    n = n * 27 + i3;
    n = n * 27 + i4;
    n = n * 27 + i5;
    return 6257896 + n;
}

uint16_t packgrid(const char* text)
{
    if (text == nullptr)
        return 32401;
    if (equals(text, "RRR"))
        return 32402;
    // Must come before the grid test, because RR73 also has the shape of a grid square.
    if (equals(text, "RR73"))
        return 32403;
    if (equals(text, "73"))
        return 32404;
    // Grids fill 0 to 32399: FN42 gives 5 * 1800 + 13 * 100 + 42 = 10342. The tests stop at the
    // first mismatch, so a short text is not read past its end.
    if (in_range(text[0], 'A', 'R') && in_range(text[1], 'A', 'R') && is_digit(text[2]) && is_digit(text[3])) {
        return static_cast<uint16_t>((text[0] - 'A') * 1800 + (text[1] - 'A') * 100 + (text[2] - '0') * 10
            + (text[3] - '0'));
    }
    // A leading R sets the top bit over the same report value; a report of -12 packs as 32423
    // without it.
    if (text[0] == 'R')
        return static_cast<uint16_t>(0x8000 | ((32435 + dd_to_int(text + 1, 3)) & 0x7FFF));
    return static_cast<uint16_t>(32435 + dd_to_int(text, 3));
}

int pack77_1(const char* text, uint8_t* a77)
{
    const char* s1 = std::strchr(text, ' ');
    if (s1 == nullptr)
        return -1;
    const int32_t ia = pack28(text);
    const int32_t ib = pack28(s1 + 1);
    if (ia < 0 || ib < 0)
        return -1;
    const uint32_t a = static_cast<uint32_t>(ia);
    const uint32_t b = static_cast<uint32_t>(ib);
    const char* s2 = std::strchr(s1 + 1, ' ');
    // Without a third word, packgrid() gets null and returns its code for an empty field.
    const uint32_t g = packgrid(s2 ? s2 + 1 : nullptr);

    // Bit layout: 28 bits of a, a zero, 28 bits of b, a zero, 16 bits of g, then the 3-bit type.
    // Nothing is written on the failure paths above.
    a77[0] = static_cast<uint8_t>(a >> 20);
    a77[1] = static_cast<uint8_t>(a >> 12);
    a77[2] = static_cast<uint8_t>(a >> 4);
    a77[3] = static_cast<uint8_t>((a << 4) | (b >> 25));
    a77[4] = static_cast<uint8_t>(b >> 17);
    a77[5] = static_cast<uint8_t>(b >> 9);
    a77[6] = static_cast<uint8_t>(b >> 1);
    a77[7] = static_cast<uint8_t>((b << 7) | (g >> 10));
    a77[8] = static_cast<uint8_t>(g >> 2);
    // 0x08 sets bit 76, the last of the 77, which makes the type 1.
    a77[9] = static_cast<uint8_t>((g << 6) | 0x08);
    return 0;
}

void packtext77(const char* text, uint8_t* a77)
{
    const char* start = trim_front(text);
    size_t length = boundedLength(start, 13);
    // Characters beyond the thirteenth are dropped.
    if (length > 13)
        length = 13;
    // Trailing spaces count as the padding they would become anyway.
    uint8_t b71[9];
    std::memset(b71, 0, sizeof b71);
    for (int j = 0; j < 13; ++j) {
        int q = 0;
        if (static_cast<size_t>(j) < length) {
            q = nchar(start[j], 0);
            // A character outside the table is packed as 0, just like padding.
            if (q < 0)
                q = 0;
        }
        // b71 = b71 * 42 + q, big-endian.
        unsigned carry = static_cast<unsigned>(q);
        // Multiplies from the lowest byte up, passing each overflow on. Thirteen base-42 digits
        // fit in 71 bits, so the top bit of the nine bytes stays 0 and the later shift loses
        // nothing.
        for (int i = 8; i >= 0; --i) {
            const unsigned v = b71[i] * 42u + carry;
            b71[i] = static_cast<uint8_t>(v & 0xFF);
            carry = v >> 8;
        }
    }
    // Shift left by one bit: the 71 text bits lead the payload.
    for (int i = 0; i < 9; ++i)
        a77[i] = static_cast<uint8_t>((b71[i] << 1) | (i + 1 < 9 ? b71[i + 1] >> 7 : 0));
    a77[8] &= 0xFE;
    // The type bits stay zero, which marks free text.
    a77[9] = 0;
}

int pack77(const char* text, uint8_t* a77)
{
    std::memset(a77, 0, 10);
    // Excess length is the only failure. Otherwise 0 is returned, even where free text kept just
    // the first 13 characters.
    if (boundedLength(text, kMaxPackText) > kMaxPackText)
        return -1;
    if (pack77_1(text, a77) == 0)
        return 0;
    packtext77(text, a77);
    return 0;
}

} // namespace ft8
