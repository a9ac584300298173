#pragma once

#include <QColor>
#include <QtGlobal>

// The receive passband shown over the band scope, in Hz relative to the
// centre (negative below it; the edges may come in either order).
struct VBandwidthMarker
{
    QColor color = QColor(255, 255, 0, 64);
    qint64 low = -7500;
    qint64 high = 7500;
};
