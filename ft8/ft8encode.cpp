/*
 * Turns a payload into the tone numbers of one transmission. Both generators append the CRC,
 * extend the result to a 174-bit codeword, then walk the symbols, placing sync tones at fixed
 * positions and Gray-mapped codeword bits in the others.
 */
#include "ft8encode.h"

#include "ft8constants.h"
#include "ft8crc.h"

#include <cstring>

namespace ft8 {

namespace {

int codewordBit(const uint8_t* codeword, int i)
{
    return (codeword[i / 8] >> (7 - i % 8)) & 1;
}

} // namespace

uint8_t parity8(uint8_t x)
{
    // Folding keeps the parity in the lowest bit: 0x07 becomes 7, 6, then 5, whose low bit is 1.
    x ^= x >> 4;
    x ^= x >> 2;
    x ^= x >> 1;
    return x & 1;
}

void encode174(const uint8_t* message, uint8_t* codeword)
{
    std::memcpy(codeword, message, 12);
    // Parity bits are only ORed in, so they need zeros beneath, including the low five bits of
    // message[11], which add_crc() leaves clear.
    std::memset(codeword + 12, 0, 10);
    for (int i = 0; i < 83; ++i) {
        uint8_t bit = 0;
        for (int j = 0; j < 12; ++j)
            bit ^= parity8(message[j] & kFT8_LDPC_generator[i][j]);
        if (bit) {
            // The first parity bit, k = 91, lands in byte 11 under mask 0x10.
            const int k = 91 + i;
            codeword[k / 8] |= static_cast<uint8_t>(0x80 >> (k % 8));
        }
    }
}

void genft8(const uint8_t* payload, uint8_t* tones)
{
    uint8_t a91[12];
    uint8_t codeword[22];
    add_crc(payload, a91);
    encode174(a91, codeword);

    // Advances on data symbols only: 58 symbols of 3 bits use up all 174.
    int bit = 0;
    for (int s = 0; s < kFT8Symbols; ++s) {
        if (s < 7 || (s >= 36 && s < 43) || s >= 72) {
            tones[s] = kFT8_Costas_pattern[s < 7 ? s : (s < 43 ? s - 36 : s - 72)];
            continue;
        }
        const int v = (codewordBit(codeword, bit) << 2) | (codewordBit(codeword, bit + 1) << 1)
            | codewordBit(codeword, bit + 2);
        bit += 3;
        tones[s] = kFT8_Gray_map[v];
    }
}

void genft4(const uint8_t* payload, uint8_t* tones)
{
    uint8_t a91[12];
    uint8_t codeword[22];
    add_crc(payload, a91);
    encode174(a91, codeword);

    // Without 16 sync tones and the two end symbols, 87 symbols of 2 bits carry the 174.
    int bit = 0;
    for (int s = 0; s < kFT4Symbols; ++s) {
        if (s == 0 || s == 104) {
            tones[s] = 0;
        } else if (s >= 1 && s <= 4) {
            tones[s] = kFT4_Costas_pattern[0][s - 1];
        } else if (s >= 34 && s <= 37) {
            tones[s] = kFT4_Costas_pattern[1][s - 34];
        } else if (s >= 67 && s <= 70) {
            tones[s] = kFT4_Costas_pattern[2][s - 67];
        } else if (s >= 100 && s <= 103) {
            tones[s] = kFT4_Costas_pattern[3][s - 100];
        } else {
            const int v = (codewordBit(codeword, bit) << 1) | codewordBit(codeword, bit + 1);
            bit += 2;
            tones[s] = kFT4_Gray_map[v];
        }
    }
}

} // namespace ft8
