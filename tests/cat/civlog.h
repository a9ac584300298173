#pragma once

// Log lines of every thread, kept for the checks that look for one: the
// shared capture with the counts these tests ask for. A test installs it in
// initTestCase.

#include "messagecapture.h"

#include <QString>
#include <QStringList>

namespace civlog {

inline void install() { krtest::MessageCapture::install(); }
inline void uninstall() { krtest::MessageCapture::uninstall(); }

// Forgets the lines kept so far.
inline void clear() { krtest::MessageCapture::clear(); }

// A copy of the lines kept so far.
inline QStringList lines() { return krtest::MessageCapture::messages(); }

// Lines equal to `text`.
inline int count(const QString& text) { return int(lines().count(text)); }

// Lines holding `text`.
inline int containing(const QString& text)
{
    int n = 0;
    for (const QString& line : lines())
        n += line.contains(text) ? 1 : 0;
    return n;
}

} // namespace civlog
