#pragma once

#include <cmath>

// Audio reaches the demodulators from a device or a file: a sample that is
// not a number or beyond any 16-bit scale would poison the filters' state
// (and turn into undefined integer conversions), so it is taken as silence
// or clipped.
inline float sanitizeSample(float x)
{
    constexpr float kLimit = 1.0e6f;
    if (!std::isfinite(x))
        return 0.0f;
    if (x > kLimit)
        return kLimit;
    if (x < -kLimit)
        return -kLimit;
    return x;
}
