#pragma once

#include <QVariant>

#include <cmath>
#include <cstdint>

// The single rounding rule for values that travel to the baseband board as
// scaled integers (power and weight in tenths, and the like). Multiplying a
// double by ten and truncating loses a unit whenever the binary fraction sits
// just below the decimal one (3.2 * 10 = 31.999...); every poster (mirroring,
// CAT, menus) goes through here so the board always sees the nearest value.
namespace VScaled {

// value * factor rounded to the nearest integer, halves away from zero.
inline int64_t scaled(double value, int factor)
{
    if (!std::isfinite(value))
        return 0;
    return static_cast<int64_t>(std::llround(value * static_cast<double>(factor)));
}

// A value in tenths: 3.2 -> 32, -0.05 -> -1 (halves away from zero).
inline int64_t tenths(double value) { return scaled(value, 10); }

// The same for a posted variant; a non-numeric variant gives 0.
inline QVariant scaledVariant(const QVariant& value, int factor)
{
    bool ok = false;
    const double d = value.toDouble(&ok);
    return QVariant::fromValue<qlonglong>(ok ? scaled(d, factor) : 0);
}

} // namespace VScaled
