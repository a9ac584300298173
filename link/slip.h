#pragma once

// SLIP framing (RFC 1055) of the report stream.
enum : unsigned char { SLIP_END = 0xC0, SLIP_ESC = 0xDB, SLIP_ESC_END = 0xDC, SLIP_ESC_ESC = 0xDD };

// Decodes the frame held in the len bytes at data (the bytes before its
// closing END) into buf, which has room for len bytes. Ends at the first END
// after a decoded byte or at the end of the input, never reading past it;
// ENDs before the first byte are skipped. Returns the decoded length, or -1
// when the input ends in an ESC or the arguments are unusable.
int slip_decode(const char* data, char* buf, int len);

// Encodes len bytes of src into dst (room for 2 * len + 1 bytes) and closes
// the frame with one END. Returns the number of bytes written.
int slip_encode(const char* src, char* dst, int len);
