#pragma once

#include <cstdint>

// The sending half of the codec: 77-bit payload to FT8 or FT4 tones. The
// radio does not transmit these modes; the tests, benchmarks and test-signal
// helpers use it.
namespace ft8 {

enum { kFT8Symbols = 79, kFT4Symbols = 105 };

// 1 when `x` has an odd number of set bits.
uint8_t parity8(uint8_t x);
// 12-byte message (91 bits) to 22-byte codeword: the message, then 83 parity bits.
void encode174(const uint8_t* message, uint8_t* codeword);
// 10-byte payload to 79 FT8 tones (0-7).
void genft8(const uint8_t* payload, uint8_t* tones);
// 10-byte payload to 105 FT4 tones (0-3). The payload is taken as given: a
// caller following the FT4 protocol scrambles it with kFT4_XOR_sequence first.
void genft4(const uint8_t* payload, uint8_t* tones);

} // namespace ft8
