/*
 * Maps a character to its dot-and-dash string, through arrays for letters and digits and a switch
 * for punctuation.
 */
#include "morsetable.h"

QString MorseTable::toMorseCode(char c)
{
    static const char* const letters[26] = {
        ".-",   "-...", "-.-.", "-..",  ".",   "..-.", "--.",  "....", "..",  ".---", "-.-",  ".-..", "--",
        "-.",   "---",  ".--.", "--.-", ".-.", "...",  "-",    "..-",  "...-", ".--", "-..-", "-.--", "--..",
    };
    static const char* const digits[10] = {"-----", ".----", "..---", "...--", "....-",
                                           ".....", "-....", "--...", "---..", "----."};
    const auto u = static_cast<unsigned char>(c);
    // Clearing 0x20 folds 'a' (0x61) onto 'A' (0x41). It also alters digits ('0' becomes 0x10), so
    // the tests below go back to u.
    const unsigned char upper = u & ~0x20u;
    if (upper >= 'A' && upper <= 'Z')
        return QString::fromLatin1(letters[upper - 'A']);
    if (u >= '0' && u <= '9')
        return QString::fromLatin1(digits[u - '0']);
    switch (u) {
    case '(':
    case ')': return QStringLiteral("-.--.-");
    case '+': return QStringLiteral(".-.-.");
    case ',': return QStringLiteral("--..--");
    case '-': return QStringLiteral("-....-");
    case '.': return QStringLiteral(".-.-.-");
    case '/': return QStringLiteral("-..-.");
    case ':': return QStringLiteral("---...");
    case ';': return QStringLiteral("-.-.-");
    case '=': return QStringLiteral("-...-");
    case '?': return QStringLiteral("..--..");
    // MorseSender keys nothing for an empty string, but still reports the character as sent and
    // waits its gap.
    default: return QString();
    }
}
