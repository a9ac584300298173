#pragma once

#include <cstdint>

// FT8 77-bit payload to message text. No table of hashed callsigns is kept:
// a hashed callsign shows as "<...>". Only the types the decoder lists are
// understood (free text, telemetry, standard, "/P" and non-standard calls).
namespace ft8 {

// Room of each unpacked field, terminator included.
enum { kFieldSize = 20 };
// Room of a message text, terminator included (at most 24 characters).
enum { kMessageSize = 25 };

// Payload (10 bytes) to text (kMessageSize bytes). 0, or negative when the
// type is not supported, a callsign is invalid or the text would not fit.
int unpack77(const uint8_t* a77, char* message);

// The type dispatch; each field out needs kFieldSize bytes.
int unpack77_fields(const uint8_t* a77, char* field1, char* field2, char* field3);

// Standard message (i3 1 or 2): 0, -1 (bad first callsign), -2 (bad second).
int unpack_type1(const uint8_t* a77, uint8_t i3, char* field1, char* field2, char* field3);

// 28-bit callsign value with its suffix flag: 0 or -1. `out` needs kFieldSize.
int unpack_callsign(uint32_t n28, uint8_t suffix, uint8_t i3, char* out);

// Free text of 13 characters, trimmed.
int unpack_text(const uint8_t* a77, char* out);
// Telemetry: 18 upper-case hexadecimal digits.
int unpack_telemetry(const uint8_t* a77, char* out);
// One non-standard callsign and one hashed callsign (i3 = 4).
int unpack_nonstandard(const uint8_t* a77, char* field1, char* field2, char* field3);

} // namespace ft8
