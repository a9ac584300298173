// FT8 payloads as they come out of a decode: whatever 77 bits pass the CRC,
// unpacking writes a terminated text of at most 24 characters into its
// 25-byte buffer, or fails. The input also goes through the packer as text.
#include "ft8pack.h"
#include "ft8unpack.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void unpackOne(const uint8_t* payload)
{
    char text[ft8::kMessageSize + 8];
    std::memset(text, 0x55, sizeof text);
    const int rc = ft8::unpack77(payload, text);
    check(std::memchr(text, '\0', ft8::kMessageSize) != nullptr);
    for (size_t i = ft8::kMessageSize; i < sizeof text; ++i)
        check(text[i] == 0x55);
    if (rc < 0)
        check(text[0] == '\0');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (size_t pos = 0; pos < size; pos += 10) {
        uint8_t payload[10] = {};
        std::memcpy(payload, data + pos, size - pos < 10 ? size - pos : 10);
        unpackOne(payload);
    }

    char text[64];
    const size_t n = size < sizeof text - 1 ? size : sizeof text - 1;
    std::memcpy(text, data, n);
    text[n] = '\0';
    uint8_t payload[10];
    if (ft8::pack77(text, payload) == 0)
        unpackOne(payload);
    return 0;
}
