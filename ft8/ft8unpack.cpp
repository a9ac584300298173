/*
 * Turns a 77-bit payload, stored most significant bit first in ten bytes, into readable text.
 * unpack77 calls unpack77_fields, which picks one unpacker by the type bits; that unpacker cuts
 * the payload into integers and peels characters off them by repeated division, using the tables
 * behind charn. Fields are built in separate buffers and joined at the end, so the caller's
 * message holds either the complete text or an empty string. Nothing is kept between calls.
 */
#include "ft8unpack.h"

#include "ft8text.h"

#include <cstring>

namespace ft8 {

namespace {

// Copies at most size - 1 characters and terminates.
void copyBounded(char* out, const char* in, size_t size)
{
    size_t n = std::strlen(in);
    if (n >= size)
        n = size - 1;
    std::memmove(out, in, n);
    out[n] = '\0';
}

// Appends `in` to the zero-terminated `out` of `size` bytes; false when it
// does not fit (out is then left as it was).
bool appendBounded(char* out, const char* in, size_t size)
{
    const size_t used = std::strlen(out);
    const size_t n = std::strlen(in);
    // The extra 1 counts the terminator, so a text that fills the buffer exactly is accepted.
    if (used + n + 1 > size)
        return false;
    std::memcpy(out + used, in, n + 1);
    return true;
}

// The 71 text bits of byte 0..8 right-aligned in 9 bytes.
void textBits(const uint8_t* a77, uint8_t* b71)
{
    // Moves the whole number down one bit, which drops the lowest bit of byte 8 (it belongs to the
    // subtype) and leaves a big-endian integer that can be divided byte by byte.
    uint8_t carry = 0;
    for (int i = 0; i < 9; ++i) {
        b71[i] = static_cast<uint8_t>((carry << 7) | (a77[i] >> 1));
        carry = a77[i] & 1;
    }
}

} // namespace

int unpack_callsign(uint32_t n28, uint8_t suffix, uint8_t i3, char* out)
{
    out[0] = '\0';
    if (n28 <= 2) {
        static const char* const kSpecial[] = { "DE", "QRZ", "CQ" };
        copyBounded(out, kSpecial[n28], kFieldSize);
        return 0;
    }
    // Values 3 to 1002 are a CQ with a three-digit number: 3 gives "CQ 000" and 1002 gives "CQ
    // 999".
    if (n28 <= 1002) {
        char digits[8];
        int_to_dd(digits, static_cast<int>(n28 - 3), 3, false);
        copyBounded(out, "CQ ", kFieldSize);
        appendBounded(out, digits, kFieldSize);
        return 0;
    }
    // The next 27^4 = 531441 values are a CQ with up to four letters in base 27, last letter
    // first, padded with spaces in front. For n28 = 1135, n is 132 = 4 * 27 + 24, which gives "CQ
    // DX".
    if (n28 <= 532443) {
        uint32_t n = n28 - 1003;
        char letters[5];
        letters[4] = '\0';
        for (int i = 3; i >= 0; --i) {
            letters[i] = charn(static_cast<int>(n % 27), 4);
            n /= 27;
        }
        copyBounded(out, "CQ ", kFieldSize);
        appendBounded(out, trim_front(letters), kFieldSize);
        return 0;
    }
    if (n28 < 2063592)
        return -1;
    // These 2^22 values are callsign hashes. Without a table to look them up in, they all show the
    // same placeholder.
    if (n28 < 6257896) {
        copyBounded(out, "<...>", kFieldSize);
        return 0;
    }

    // Mixed radix 37, 36, 10, 27, 27, 27 from first to last character, so the third position is
    // always a digit and short prefixes start with a space that trim removes. The product,
    // 262177560, added to 6257896 is exactly 2^28, so each remaining 28-bit value lands in this
    // range.
    uint32_t m = n28 - 6257896;
    char call[7];
    call[6] = '\0';
    call[5] = charn(static_cast<int>(m % 27), 4);
    call[4] = charn(static_cast<int>((m / 27) % 27), 4);
    call[3] = charn(static_cast<int>((m / 729) % 27), 4);
    call[2] = charn(static_cast<int>((m / 19683) % 10), 3);
    call[1] = charn(static_cast<int>((m / 196830) % 36), 2);
    call[0] = charn(static_cast<int>((m / 7085880) % 37), 1);
    char* trimmed = trim(call);
    if (trimmed[0] == '\0')
        return -1;
    copyBounded(out, trimmed, kFieldSize);
    // Reached by plain callsigns only, since CQ forms and hashes returned above. The same flag bit
    // means "/R" in type 1 and "/P" in type 2.
    if (suffix) {
        if (i3 == 1)
            appendBounded(out, "/R", kFieldSize);
        else if (i3 == 2)
            appendBounded(out, "/P", kFieldSize);
    }
    return 0;
}

int unpack_type1(const uint8_t* a77, uint8_t i3, char* field1, char* field2, char* field3)
{
    // Bits are laid out as 28 + 1 for the first callsign and its suffix flag, 28 + 1 for the
    // second, 1 for R, 15 for the grid or report, then 3 for the type. Both callsign numbers
    // straddle byte 3, the first taking its top five bits and the second its low three.
    const uint32_t a = (uint32_t(a77[0]) << 21) | (uint32_t(a77[1]) << 13) | (uint32_t(a77[2]) << 5)
        | (a77[3] >> 3);
    const uint32_t b = (uint32_t(a77[3] & 7) << 26) | (uint32_t(a77[4]) << 18) | (uint32_t(a77[5]) << 10)
        | (uint32_t(a77[6]) << 2) | (a77[7] >> 6);
    const bool r = (a77[7] & 0x20) != 0;
    const uint32_t g = (uint32_t(a77[7] & 0x1F) << 10) | (uint32_t(a77[8]) << 2) | (a77[9] >> 6);

    if (unpack_callsign(a >> 1, a & 1, i3, field1) < 0)
        return -1;
    if (unpack_callsign(b >> 1, b & 1, i3, field2) < 0)
        return -2;

    field3[0] = '\0';
    // Two letters in base 18, then two decimal digits: 17665 gives 9, 14, 6, 5, which is "JO65".
    if (g <= 32400) {
        char grid[5];
        grid[0] = static_cast<char>('A' + (g / 1800) % 18);
        grid[1] = static_cast<char>('A' + (g / 100) % 18);
        grid[2] = static_cast<char>('0' + (g / 10) % 10);
        grid[3] = static_cast<char>('0' + g % 10);
        grid[4] = '\0';
        if (r)
            appendBounded(field3, "R ", kFieldSize);
        appendBounded(field3, grid, kFieldSize);
    } else if (g == 32401) {
        // no extra
    } else if (g == 32402) {
        copyBounded(field3, "RRR", kFieldSize);
    } else if (g == 32403) {
        copyBounded(field3, "RR73", kFieldSize);
    } else if (g == 32404) {
        copyBounded(field3, "73", kFieldSize);
    } else {
        // Reports are stored with an offset of 32435, so 32420 reads "-15", or "R-15" with the
        // flag set, and 32435 reads "+00".
        char report[16];
        int_to_dd(report, static_cast<int>(g) - 32435, 2, true);
        if (r)
            appendBounded(field3, "R", kFieldSize);
        appendBounded(field3, report, kFieldSize);
    }
    return 0;
}

int unpack_text(const uint8_t* a77, char* out)
{
    uint8_t b71[9];
    textBits(a77, b71);
    char text[14];
    text[13] = '\0';
    // Long division of the 9-byte number by 42, once per character, with the last character coming
    // out first. The remainder carried in is at most 41, so a quotient digit is at most (41 * 256
    // + 255) / 42 = 255 and fits its byte.
    for (int idx = 12; idx >= 0; --idx) {
        unsigned rem = 0;
        for (int i = 0; i < 9; ++i) {
            rem = (rem << 8) | b71[i];
            b71[i] = static_cast<uint8_t>(rem / 42);
            rem %= 42;
        }
        text[idx] = charn(static_cast<int>(rem), 0);
    }
    copyBounded(out, trim(text), kFieldSize);
    return 0;
}

int unpack_telemetry(const uint8_t* a77, char* out)
{
    uint8_t b71[9];
    textBits(a77, b71);
    static const char kHex[] = "0123456789ABCDEF";
    // Only 71 bits are carried, so the first digit is between 0 and 7.
    for (int i = 0; i < 9; ++i) {
        out[2 * i] = kHex[b71[i] >> 4];
        out[2 * i + 1] = kHex[b71[i] & 0x0F];
    }
    out[18] = '\0';
    return 0;
}

int unpack_nonstandard(const uint8_t* a77, char* field1, char* field2, char* field3)
{
    // Starts after the first twelve bits, which hold the other callsign's hash, and collects 4 + 6
    // * 8 + 6 = 58 bits.
    uint64_t n58 = (uint64_t(a77[1] & 0x0F) << 54) | (uint64_t(a77[2]) << 46) | (uint64_t(a77[3]) << 38)
        | (uint64_t(a77[4]) << 30) | (uint64_t(a77[5]) << 22) | (uint64_t(a77[6]) << 14)
        | (uint64_t(a77[7]) << 6) | (a77[8] >> 2);
    const bool h1 = (a77[8] >> 1) & 1;
    const int r2 = ((a77[8] & 1) << 1) | (a77[9] >> 7);
    const bool c1 = (a77[9] >> 6) & 1;

    char call[12];
    call[11] = '\0';
    for (int i = 10; i >= 0; --i) {
        call[i] = charn(static_cast<int>(n58 % 38), 5);
        n58 /= 38;
    }
    const char* theCall = trim(call);

    field3[0] = '\0';
    // A CQ has no acknowledgement, so r2 is ignored and field3 stays empty. Otherwise h1 decides
    // the order: when set, the spelled-out callsign comes first and the placeholder second.
    if (c1) {
        copyBounded(field1, "CQ", kFieldSize);
        copyBounded(field2, h1 ? "<...>" : theCall, kFieldSize);
        return 0;
    }
    copyBounded(field1, h1 ? theCall : "<...>", kFieldSize);
    copyBounded(field2, h1 ? "<...>" : theCall, kFieldSize);
    static const char* const kAck[] = { "", "RRR", "RR73", "73" };
    copyBounded(field3, kAck[r2], kFieldSize);
    return 0;
}

int unpack77_fields(const uint8_t* a77, char* field1, char* field2, char* field3)
{
    // Cleared up front because free text and telemetry fill field3 alone, and unpack77 skips
    // fields that are empty.
    field1[0] = field2[0] = field3[0] = '\0';
    const uint8_t i3 = (a77[9] >> 3) & 0x07;
    if (i3 == 0) {
        // The subtype crosses a byte border: its high bit is the last bit of byte 8, its low two
        // bits are the top of byte 9.
        const uint8_t n3 = static_cast<uint8_t>(((a77[8] << 2) & 0x04) | ((a77[9] >> 6) & 0x03));
        if (n3 == 0)
            return unpack_text(a77, field3);
        if (n3 == 5)
            return unpack_telemetry(a77, field3);
        return -1;
    }
    if (i3 == 1 || i3 == 2)
        return unpack_type1(a77, i3, field1, field2, field3);
    if (i3 == 4)
        return unpack_nonstandard(a77, field1, field2, field3);
    return -1;
}

int unpack77(const uint8_t* a77, char* message)
{
    char field1[kFieldSize], field2[kFieldSize], field3[kFieldSize];
    message[0] = '\0';
    const int rc = unpack77_fields(a77, field1, field2, field3);
    if (rc < 0)
        return rc;

    char text[kMessageSize];
    text[0] = '\0';
    // The longest standard text fits exactly: two six-character callsigns with suffix and space
    // take 9 each and "R JO65" takes 6, which is 24 plus the terminator.
    bool fits = true;
    if (field1[0])
        fits = fits && appendBounded(text, field1, sizeof text) && appendBounded(text, " ", sizeof text);
    if (field2[0])
        fits = fits && appendBounded(text, field2, sizeof text) && appendBounded(text, " ", sizeof text);
    fits = fits && appendBounded(text, field3, sizeof text);
    if (!fits)
        return -3;
    std::memcpy(message, text, std::strlen(text) + 1);
    return 0;
}

} // namespace ft8
