/*
 * Converts between characters and their positions in fixed alphabets, which is how packed numeric
 * fields become text and back. charn and nchar look up the same table strings in opposite
 * directions, so the order of characters in a table is part of the message format. The other
 * helpers work in place or on buffers the caller has made large enough, and their character tests
 * are plain ASCII comparisons, independent of the locale.
 */
#include "ft8text.h"

#include <cstring>

namespace ft8 {

namespace {

const char* const kTables[kTableCount] = {
    " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ+-./?",
    " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ",
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ",
    "0123456789",
    " ABCDEFGHIJKLMNOPQRSTUVWXYZ",
    " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ/",
};

} // namespace

char charn(int index, int table)
{
    if (table < 0 || table >= kTableCount || index < 0)
        return '_';
    const char* t = kTables[table];
    if (index >= static_cast<int>(std::strlen(t)))
        return '_';
    return t[index];
}

int nchar(char c, int table)
{
    // The terminator has to be turned away here: strchr would find it at the end of the table and
    // yield the table's length as an index.
    if (table < 0 || table >= kTableCount || c == '\0')
        return -1;
    const char* hit = std::strchr(kTables[table], c);
    return hit ? static_cast<int>(hit - kTables[table]) : -1;
}

char* trim_front(char* s)
{
    while (*s == ' ')
        ++s;
    return s;
}

const char* trim_front(const char* s)
{
    while (*s == ' ')
        ++s;
    return s;
}

void trim_back(char* s)
{
    size_t n = std::strlen(s);
    // Testing n first keeps an empty or all-space text from being read before its start.
    while (n > 0 && s[n - 1] == ' ')
        s[--n] = '\0';
}

char* trim(char* s)
{
    s = trim_front(s);
    trim_back(s);
    return s;
}

char to_upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_letter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_space(char c)
{
    return c == ' ';
}

bool in_range(char c, char lo, char hi)
{
    return c >= lo && c <= hi;
}

bool starts_with(const char* s, const char* prefix)
{
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

bool equals(const char* a, const char* b)
{
    return std::strcmp(a, b) == 0;
}

int char_index(const char* s, char c)
{
    for (int i = 0; s[i]; ++i) {
        if (s[i] == c)
            return i;
    }
    return -1;
}

void fmtmsg(char* out, const char* in)
{
    char last = 0;
    while (*in) {
        const char c = *in++;
        if (c == ' ' && last == ' ')
            continue;
        *out++ = to_upper(c);
        last = c;
    }
    *out = '\0';
}

int dd_to_int(const char* s, int length)
{
    int i = 0;
    bool negative = false;
    if (length > 0 && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        i = 1;
    }
    int value = 0;
    for (; i < length && is_digit(s[i]); ++i) {
        // Checked before the multiplication, so the largest result is 100000000 * 10 + 9, which
        // still fits a 32-bit int.
        if (value > 100000000)
            break; // more digits than any field holds
        value = value * 10 + (s[i] - '0');
    }
    return negative ? -value : value;
}

char* int_to_dd(char* out, int value, int width, bool fullSign)
{
    // Widened so that negating the smallest int does not overflow.
    long long v = value;
    if (v < 0) {
        *out++ = '-';
        v = -v;
    } else if (fullSign) {
        *out++ = '+';
    }
    if (width > 10)
        width = 10;
    int digits = 1;
    long long divisor = 1;
    while (divisor * 10 <= v) {
        divisor *= 10;
        ++digits;
    }
    // Each missing digit raises the divisor, which makes the loop below print a leading zero: 7 at
    // width 2 starts at divisor 10 and gives "07".
    for (; digits < width; ++digits)
        divisor *= 10;
    for (; divisor > 0; divisor /= 10) {
        *out++ = static_cast<char>('0' + v / divisor);
        v %= divisor;
    }
    *out = '\0';
    return out;
}

} // namespace ft8
