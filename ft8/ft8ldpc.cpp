/*
 * Corrects received bits by passing estimates back and forth between codeword bits and parity
 * checks until all checks hold or the iterations run out. Both decoders share the tanh
 * approximations and ldpc_check(), which judges the hard bits of each round; they differ in how
 * they store the messages and in the order of the steps. pack_bits() then turns the one-per-byte
 * result into packed bytes.
 */
#include "ft8ldpc.h"

#include "ft8constants.h"

#include <cstring>

namespace ft8 {

float fast_tanh(float x)
{
    // The fraction grows without bound for large x, while tanh stays within ±1, so the ends are
    // pinned.
    if (x < -4.97f)
        return -1.0f;
    if (x > 4.97f)
        return 1.0f;
    const float x2 = x * x;
    const float a = x * (945.0f + x2 * (105.0f + x2));
    const float b = 945.0f + x2 * (420.0f + x2 * 15.0f);
    return a / b;
}

float fast_atanh(float x)
{
    // Unlike the true function, this stays finite at the ends: x = 1 gives 274 / 120, about 2.28,
    // so a check's message never exceeds about 4.57 in size.
    const float x2 = x * x;
    const float a = x * (945.0f + x2 * (-735.0f + x2 * 64.0f));
    const float b = 945.0f + x2 * (-1050.0f + x2 * 225.0f);
    return a / b;
}

int ldpc_check(const uint8_t* codeword)
{
    int errors = 0;
    for (int m = 0; m < kLdpcM; ++m) {
        uint8_t x = 0;
        for (int i = 0; i < kFT8_LDPC_num_rows[m]; ++i)
            x ^= codeword[kFT8_LDPC_Nm[m][i] - 1];
        if (x != 0)
            ++errors;
    }
    return errors;
}

void bp_decode(const float* soft, int maxIterations, uint8_t* plain, int* ok)
{
    // tov holds the message from each check to a bit, toc the one from each bit to a check. Both
    // start at zero, so the first round judges the raw soft values.
    float tov[kLdpcN][3];
    float toc[kLdpcM][7];
    std::memset(tov, 0, sizeof tov);
    std::memset(toc, 0, sizeof toc);
    std::memset(plain, 0, kLdpcN);
    int best = kLdpcM;

    for (int iter = 0; iter < maxIterations; ++iter) {
        int ones = 0;
        for (int n = 0; n < kLdpcN; ++n) {
            const float sum = soft[n] + tov[n][0] + tov[n][1] + tov[n][2];
            plain[n] = sum > 0 ? 1 : 0;
            ones += plain[n];
        }
        // That word would satisfy every check. Stopping here leaves `best` as it was, which is 83
        // in the first round.
        if (ones == 0)
            break; // the all-zero word is never a decode

        const int errors = ldpc_check(plain);
        if (errors < best) {
            best = errors;
            if (errors == 0)
                break;
        }

        for (int m = 0; m < kLdpcM; ++m) {
            for (int i = 0; i < kFT8_LDPC_num_rows[m]; ++i) {
                const int n = kFT8_LDPC_Nm[m][i] - 1;
                float t = soft[n];
                for (int j = 0; j < 3; ++j) {
                    // The check's own last message is left out, so that it does not hear its own
                    // opinion back as new evidence.
                    if (kFT8_LDPC_Mn[n][j] - 1 != m)
                        t += tov[n][j];
                }
                // The minus signs here and below make the product follow even parity. If a check's
                // two other bits both lean to 1, their factors are negative, the product is
                // positive and the message is negative, pushing the third bit to 0.
                toc[m][i] = fast_tanh(-t / 2);
            }
        }

        for (int n = 0; n < kLdpcN; ++n) {
            for (int j = 0; j < 3; ++j) {
                const int m = kFT8_LDPC_Mn[n][j] - 1;
                float p = 1.0f;
                for (int i = 0; i < kFT8_LDPC_num_rows[m]; ++i) {
                    if (kFT8_LDPC_Nm[m][i] - 1 != n)
                        p *= toc[m][i];
                }
                tov[n][j] = -2 * fast_atanh(p);
            }
        }
    }
    *ok = best;
}

void ldpc_decode(const float* soft, int maxIterations, uint8_t* plain, int* ok)
{
    // Bit-to-check (m) and check-to-bit (e) values, indexed [check][bit].
    static_assert(sizeof(float) * kLdpcM * kLdpcN * 2 < 128 * 1024, "working tables fit a thread stack");
    // Full tables take 83 * 174 * 4 * 2 = 115536 bytes, though only cells where a check includes
    // the bit are used.
    float m[kLdpcM][kLdpcN];
    float e[kLdpcM][kLdpcN];
    for (int j = 0; j < kLdpcM; ++j) {
        for (int i = 0; i < kLdpcN; ++i) {
            m[j][i] = soft[i];
            e[j][i] = 0.0f;
        }
    }
    std::memset(plain, 0, kLdpcN);
    int best = kLdpcM;

    for (int iter = 0; iter < maxIterations; ++iter) {
        // Checks are updated before the first hard decision, unlike in bp_decode(). An all-zero
        // word is not singled out here and counts as 0 errors.
        for (int j = 0; j < kLdpcM; ++j) {
            for (int ii1 = 0; ii1 < kFT8_LDPC_num_rows[j]; ++ii1) {
                const int i1 = kFT8_LDPC_Nm[j][ii1] - 1;
                float a = 1.0f;
                for (int ii2 = 0; ii2 < kFT8_LDPC_num_rows[j]; ++ii2) {
                    const int i2 = kFT8_LDPC_Nm[j][ii2] - 1;
                    if (i2 != i1)
                        a *= fast_tanh(-m[j][i2] / 2.0f);
                }
                e[j][i1] = -2.0f * fast_atanh(a);
            }
        }

        for (int i = 0; i < kLdpcN; ++i) {
            float l = soft[i];
            for (int j = 0; j < 3; ++j)
                l += e[kFT8_LDPC_Mn[i][j] - 1][i];
            plain[i] = l > 0 ? 1 : 0;
        }

        const int errors = ldpc_check(plain);
        if (errors < best) {
            best = errors;
            if (errors == 0)
                break;
        }

        for (int i = 0; i < kLdpcN; ++i) {
            for (int ji1 = 0; ji1 < 3; ++ji1) {
                const int j1 = kFT8_LDPC_Mn[i][ji1] - 1;
                // Each check gets the soft value plus the messages of the bit's two other checks.
                float l = soft[i];
                for (int ji2 = 0; ji2 < 3; ++ji2) {
                    if (ji1 != ji2)
                        l += e[kFT8_LDPC_Mn[i][ji2] - 1][i];
                }
                m[j1][i] = l;
            }
        }
    }
    *ok = best;
}

void pack_bits(const uint8_t* bits, int bitCount, uint8_t* packed)
{
    const int bytes = (bitCount + 7) / 8;
    // Bits are only ORed in, so the output is cleared first. 91 bits take 12 bytes, and the last
    // five bits stay 0.
    std::memset(packed, 0, static_cast<size_t>(bytes));
    for (int i = 0; i < bitCount; ++i) {
        if (bits[i])
            packed[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
    }
}

} // namespace ft8
