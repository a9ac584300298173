#pragma once

// Header-only: the CW keying line as the GPIO stand-in records it under the
// test's sysroot (var/log/gpio.log, one time-stamped line per call).

#include "krtest.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace krtest {

inline QString gpioLogPath() { return sysroot() + QStringLiteral("/var/log/gpio.log"); }

// Lays the chip's node the sender opens and starts a fresh log; false when
// the node could not be made.
inline bool layGpioChip()
{
    QDir().mkpath(sysroot() + QStringLiteral("/dev"));
    QFile chip(sysroot() + QStringLiteral("/dev/gpiochip0"));
    if (!chip.open(QIODevice::WriteOnly))
        return false;
    chip.close();
    QFile::remove(gpioLogPath());
    return true;
}

// The line's calls without their time stamps ("request ...", "value 0|1",
// "release"), oldest first.
inline QStringList gpioLines()
{
    QFile log(gpioLogPath());
    QStringList lines;
    if (log.open(QIODevice::ReadOnly))
        for (const QString& l : QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts))
            lines << l.section(' ', 1);
    return lines;
}

// Let go and released: the last value written was 1 and the line was given
// back after it.
inline bool gpioLineReleased()
{
    const QStringList lines = gpioLines();
    const QStringList values = lines.filter(QRegularExpression(QStringLiteral("^value ")));
    return !lines.isEmpty() && lines.last() == QLatin1String("release") && !values.isEmpty()
        && values.last() == QLatin1String("value 1");
}

} // namespace krtest
