#pragma once

#include <QString>

// Dots and dashes of a character for the Morse sender (empty when unknown).
class MorseTable
{
public:
    static QString toMorseCode(char c);
};
