/*
 * Turns a received element code into a character by packing each table string into the same
 * two-bit form and comparing the two. The character table is tried before the prosign table, and a
 * code found in neither gives a marker value instead of a character.
 */
#include "morse_table.h"

namespace {
struct Entry
{
    const char* elements;
    char ch;
};

// Searched in order: the characters, then the prosigns.
const Entry cw_char_codes[] = {
    {"", ' '},
    {".-", 'A'},     {"-...", 'B'},   {"-.-.", 'C'},   {"-..", 'D'},    {".", 'E'},      {"..-.", 'F'},
    {"--.", 'G'},    {"....", 'H'},   {"..", 'I'},     {".---", 'J'},   {"-.-", 'K'},    {".-..", 'L'},
    {"--", 'M'},     {"-.", 'N'},     {"---", 'O'},    {".--.", 'P'},   {"--.-", 'Q'},   {".-.", 'R'},
    {"...", 'S'},    {"-", 'T'},      {"..-", 'U'},    {"...-", 'V'},   {".--", 'W'},    {"-..-", 'X'},
    {"-.--", 'Y'},   {"--..", 'Z'},
    {"-----", '0'},  {".----", '1'},  {"..---", '2'},  {"...--", '3'},  {"....-", '4'},  {".....", '5'},
    {"-....", '6'},  {"--...", '7'},  {"---..", '8'},  {"----.", '9'},
    {"..--..", '?'}, {".-..-.", '"'}, {".-.-.-", '.'}, {".----.", '\''}, {"-....-", '-'}, {"--..--", ','},
    {"---...", ':'}, {"-...-", '='},  {"-..-.", '/'},  {".--.-.", '@'},
};

const Entry cw_sign_codes[] = {
    {".-.-", '^'},     {".-.-.", '+'},  {".-...", '&'},  {"-.-..-..", '{'}, {"-.-.-", '}'},
    {"........", 0x7F}, {"-.--.", '('}, {"-..---", '%'}, {"...-.-", '>'},   {"...-.", '~'},
};
} // namespace

unsigned morse_code_of(const char* elements)
{
    // The loop would give the empty string 0, which morse_to_char takes for no code at all.
    if (!*elements)
        return 1;
    unsigned code = 0;
    // The upper bit of each pair is set, so strings of different lengths get different codes: "."
    // is 0b10 and ".." is 0b1010.
    for (const char* p = elements; *p; ++p)
        code = (code << 2) | (*p == '-' ? 3u : 2u);
    return code;
}

char morse_to_char(unsigned code)
{
    if (code == 0)
        return char(MORSE_EMPTY);
    for (const Entry& e : cw_char_codes)
        if (morse_code_of(e.elements) == code)
            return e.ch;
    for (const Entry& e : cw_sign_codes)
        if (morse_code_of(e.elements) == code)
            return e.ch;
    return char(MORSE_UNKNOWN);
}
