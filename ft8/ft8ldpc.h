#pragma once

#include <cstdint>

// The FT8 (174, 91) LDPC code: parity checks and belief-propagation decoding.
namespace ft8 {

enum { kLdpcN = 174, kLdpcK = 91, kLdpcM = 83 };

// Number of parity checks failing for 174 hard bits (each 0 or 1).
int ldpc_check(const uint8_t* codeword);

// Belief propagation. `soft` holds 174 values, positive for 1; `plain` gets
// the hard bits of the last iteration and `ok` the smallest number of
// failing checks seen (0 on success). An all-zero word is never taken.
void bp_decode(const float* soft, int maxIterations, uint8_t* plain, int* ok);

// Second decoder over full check/bit tables; not used by the receiver.
void ldpc_decode(const float* soft, int maxIterations, uint8_t* plain, int* ok);

// Rational approximations used in the inner loops.
float fast_tanh(float x);
float fast_atanh(float x);

// Packs `bitCount` entries (non-zero = 1) MSB first into (bitCount + 7) / 8 bytes.
void pack_bits(const uint8_t* bits, int bitCount, uint8_t* packed);

} // namespace ft8
