#pragma once

#include <QtGlobal>

// A named frequency marker of the audio scope.
struct fcmarker_t
{
    float fc = 0.0f;      // Hz
    qint32 color = 0;     // 0xRRGGBB
    qint32 style = 0;     // 0 hides the marker; any other value draws a solid line
};
