#pragma once

// Character tables and small text helpers shared by the FT8 message packer
// and unpacker. All texts are zero-terminated; nothing here allocates.
namespace ft8 {

// Table 0: space, 0-9, A-Z, + - . / ?   (42)
// Table 1: space, 0-9, A-Z              (37)
// Table 2: 0-9, A-Z                     (36)
// Table 3: 0-9                          (10)
// Table 4: space, A-Z                   (27)
// Table 5: table 1 and '/'              (38)
enum { kTableCount = 6 };

// Character `index` of `table`; '_' when past its end (or a bad table).
char charn(int index, int table);
// Index of `c` in `table`; -1 when absent.
int nchar(char c, int table);

// Position after the leading spaces.
char* trim_front(char* s);
const char* trim_front(const char* s);
// Overwrites trailing spaces with terminators.
void trim_back(char* s);
// trim_back(trim_front(s)); returns the new start.
char* trim(char* s);

char to_upper(char c);
bool is_digit(char c);
bool is_letter(char c);
bool is_space(char c);
bool in_range(char c, char lo, char hi);

bool starts_with(const char* s, const char* prefix);
bool equals(const char* a, const char* b);
// Index of `c` in `s`, or -1.
int char_index(const char* s, char c);

// Copies `in` to `out` upper-casing letters and dropping a space that follows
// a space. `out` needs room for strlen(in) + 1 characters.
void fmtmsg(char* out, const char* in);

// An optional sign, then decimal digits; reads at most `length` characters
// counting the sign.
int dd_to_int(const char* s, int length);

// Writes the sign ('-' for a negative value, '+' when `fullSign` and the
// value is not negative) and at least `width` digits with leading zeros; a
// value that needs more digits gets all of them. At most 12 characters and
// the terminator. Returns the position of the terminator.
char* int_to_dd(char* out, int value, int width, bool fullSign);

} // namespace ft8
