#pragma once

// Receive table of the CW decoder. A code holds two bits per element, 10
// for a dot and 11 for a dash, the first element in the most significant
// pair ("A" .- is 0b1011); code 1 is a word space.
constexpr unsigned char MORSE_EMPTY = 0xFE;    // code 0
constexpr unsigned char MORSE_UNKNOWN = 0xFF;  // a code in neither table

char morse_to_char(unsigned code);

// Code of a dot-and-dash string (".-" gives 0b1011).
unsigned morse_code_of(const char* elements);
