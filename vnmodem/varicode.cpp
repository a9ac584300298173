/*
 * Builds the varicode tables at compile time from one list of bit strings, and converts between
 * characters, codes and bit streams. The transmit table keeps each code right-aligned with its
 * length. The receive table keeps it left-aligned in 16 bits and adds codes for the byte values
 * 128 to 255, which are generated rather than listed. The lookup functions work on these constant
 * tables and keep no state.
 */
#include "varicode.h"

#include <array>

namespace {

// Bits of the ASCII codes 0-127 as written on the air.
constexpr const char* kCodes[128] = {
    "1010101011", "1011011011", "1011101101", "1101110111", "1011101011", "1101011111", "1011101111",
    "1011111101", "1011111111", "11101111",   "11101",      "1101101111", "1011011101", "11111",
    "1101110101", "1110101011", "1011110111", "1011110101", "1110101101", "1110101111", "1101011011",
    "1101101011", "1101101101", "1101010111", "1101111011", "1101111101", "1110110111", "1101010101",
    "1101011101", "1110111011", "1011111011", "1101111111", "1",          "111111111",  "101011111",
    "111110101",  "111011011",  "1011010101", "1010111011", "101111111",  "11111011",   "11110111",
    "101101111",  "111011111",  "1110101",    "110101",     "1010111",    "110101111",  "10110111",
    "10111101",   "11101101",   "11111111",   "101110111",  "101011011",  "101101011",  "110101101",
    "110101011",  "110110111",  "11110101",   "110111101",  "111101101",  "1010101",    "111010111",
    "1010101111", "1010111101", "1111101",    "11101011",   "10101101",   "10110101",   "1110111",
    "11011011",   "11111101",   "101010101",  "1111111",    "111111101",  "101111101",  "11010111",
    "10111011",   "11011101",   "10101011",   "11010101",   "111011101",  "10101111",   "1101111",
    "1101101",    "101010111",  "110110101",  "101011101",  "101110101",  "101111011",  "1010101101",
    "111110111",  "111101111",  "111111011",  "1010111111", "101101101",  "1011011111", "1011",
    "1011111",    "101111",     "101101",     "11",         "111101",     "1011011",    "101011",
    "1101",       "111101011",  "10111111",   "11011",      "111011",     "1111",       "111",
    "111111",     "110111111",  "10101",      "10111",      "101",        "110111",     "1111011",
    "1101011",    "11011111",   "1011101",    "111010101",  "1010110111", "110111011",  "1010110101",
    "1011010111", "1110110101",
};

// Reads the string as a binary number and counts its digits: "1011" becomes code 11 with length 4.
constexpr VaricodeEntry entry(const char* s)
{
    uint16_t code = 0, n = 0;
    for (; s[n]; ++n)
        code = uint16_t((code << 1) | (s[n] == '1'));
    return {code, n};
}

constexpr bool validCode(uint32_t v, int n)
{
    // Starts and ends with 1 and never holds two zeros in a row.
    if (!(v & 1) || !((v >> (n - 1)) & 1))
        return false;
    // Tests each pair of neighbouring bits: 1001 fails at i = 1, where both are 0. Two zeros in a
    // row mark the end of a character, so no code may contain them.
    for (int i = 0; i + 1 < n; ++i)
        if (!((v >> i) & 3))
            return false;
    return true;
}

constexpr std::array<uint32_t, VARICODE_TABLE_SIZE> buildReceiveTable()
{
    std::array<uint32_t, VARICODE_TABLE_SIZE> table{};
    // Indexed by the code's value. Every code starts with 1, so two codes of different length
    // never share a value and the length need not be stored.
    std::array<bool, (1u << 12)> used{};
    for (int i = 0; i < 128; ++i) {
        const VaricodeEntry e = entry(kCodes[i]);
        // The shift puts the first bit at bit 15: "1011" has 4 bits and becomes 11 << 12, or
        // 0xB000.
        table[i] = uint32_t(e.code) << (16 - e.bits);
        used[e.code] = true;
    }
    // The byte values 128-255 take the unused codes in order of length,
    // then of value.
    int next = 128;
    // Lengths 1 to 12 hold 376 valid codes, so after the 128 listed ones enough remain to fill the
    // table. Changing the order of this search would give the extended bytes other codes.
    for (int n = 1; n <= 12 && next < VARICODE_TABLE_SIZE; ++n) {
        for (uint32_t v = 1u << (n - 1); v < (1u << n) && next < VARICODE_TABLE_SIZE; ++v) {
            if (!used[v] && validCode(v, n))
                table[next++] = v << (16 - n);
        }
    }
    return table;
}

constexpr std::array<uint32_t, VARICODE_TABLE_SIZE> kReceiveTable = buildReceiveTable();

} // namespace

#define E(i) entry(kCodes[i])
constexpr VaricodeEntry gVaricode_LUT[129] = {
    E(0),   E(1),   E(2),   E(3),   E(4),   E(5),   E(6),   E(7),   E(8),   E(9),   E(10),  E(11),  E(12),
    E(13),  E(14),  E(15),  E(16),  E(17),  E(18),  E(19),  E(20),  E(21),  E(22),  E(23),  E(24),  E(25),
    E(26),  E(27),  E(28),  E(29),  E(30),  E(31),  E(32),  E(33),  E(34),  E(35),  E(36),  E(37),  E(38),
    E(39),  E(40),  E(41),  E(42),  E(43),  E(44),  E(45),  E(46),  E(47),  E(48),  E(49),  E(50),  E(51),
    E(52),  E(53),  E(54),  E(55),  E(56),  E(57),  E(58),  E(59),  E(60),  E(61),  E(62),  E(63),  E(64),
    E(65),  E(66),  E(67),  E(68),  E(69),  E(70),  E(71),  E(72),  E(73),  E(74),  E(75),  E(76),  E(77),
    E(78),  E(79),  E(80),  E(81),  E(82),  E(83),  E(84),  E(85),  E(86),  E(87),  E(88),  E(89),  E(90),
    E(91),  E(92),  E(93),  E(94),  E(95),  E(96),  E(97),  E(98),  E(99),  E(100), E(101), E(102), E(103),
    E(104), E(105), E(106), E(107), E(108), E(109), E(110), E(111), E(112), E(113), E(114), E(115), E(116),
    E(117), E(118), E(119), E(120), E(121), E(122), E(123), E(124), E(125), E(126), E(127), {0, 0},
};
#undef E

const uint32_t* const VARICODE_TABLE = kReceiveTable.data();

uint32_t varicode_table_code(uint32_t entry)
{
    entry &= 0xFFFF;
    // Without this test the loop below would never end, as zero has no 1 bit to stop at.
    if (!entry)
        return 0;
    // Codes end with 1, so the trailing zeros are only alignment: 0xC000 comes back as 3.
    while (!(entry & 1))
        entry >>= 1;
    return entry;
}

int varicode_get_bits_stream(uint32_t ch, char* buf)
{
    // These two values are runs of equal bits, not characters, so they get no closing zeros.
    if (ch == 128 || ch == 129) {
        for (int i = 0; i < 8; ++i)
            buf[i] = ch == 128 ? 1 : 0;
        return 8;
    }
    if (ch > 129)
        return 0;
    const VaricodeEntry e = gVaricode_LUT[ch];
    int n = 0;
    for (int i = e.bits - 1; i >= 0; --i)
        buf[n++] = char((e.code >> i) & 1);
    // The two zeros separate characters. "e", code 11, is written as 1, 1, 0, 0 and returns 4.
    buf[n++] = 0;
    buf[n++] = 0;
    return n;
}

// Searches the table in order and returns 1 on a match, else 0 with `out` left untouched. `out`
// may be null to test a code only. The search stops before the zero entry 128, so code 0 matches
// nothing.
int varicode_get_ascii(uint32_t code, char* out)
{
    for (int i = 0; i < 128; ++i) {
        if (gVaricode_LUT[i].code == code) {
            if (out)
                *out = char(i);
            return 1;
        }
    }
    return 0;
}
