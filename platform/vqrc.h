#pragma once

#include <QString>

// Reads a style sheet (or any text) from the compiled-in resources.
class VQRC
{
public:
    // The whole file as Latin-1 text (up to a first NUL byte); an empty
    // string when it cannot be opened.
    static QString getQssFromQrcFile(const QString& path);
};
