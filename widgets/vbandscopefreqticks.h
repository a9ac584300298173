#pragma once

#include <QFont>
#include <QStringList>
#include <QVector>

// Frequency axis of the band scope: tick positions (fractions of the width)
// and their labels in MHz for a span around a centre.
class VBandScopeFreqTicks
{
public:
    VBandScopeFreqTicks();

    // Recomputes positions and labels; a zero step or span keeps the old ticks.
    void update();

    // Advance widths of `labels` in `font`; measured again only after the
    // labels or the font changed, not on every paint.
    const QVector<int>& labelWidths() const;

    QFont font;
    qint64 span = 10;
    qint64 center = 10000000;
    qint64 step = 1;
    QVector<double> positions;
    QStringList labels;

private:
    // What the widths were measured for (shared copies: comparing them with
    // the unchanged originals costs a pointer comparison).
    mutable QStringList measuredLabels;
    mutable QFont measuredFont;
    mutable QVector<int> widths;
};
