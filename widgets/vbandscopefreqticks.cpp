/*
 * Turns a centre, a span and a step into tick fractions with matching MHz labels, and measures the
 * labels' widths on demand.
 */
#include "vbandscopefreqticks.h"

#include <QFontMetrics>

#include <cmath>

VBandScopeFreqTicks::VBandScopeFreqTicks()
    : font(QStringLiteral("Ubuntu"), 12, QFont::Bold)
{
}

void VBandScopeFreqTicks::update()
{
    if (step == 0 || span == 0)
        return;
    const qint64 rem = center % step;
    const qint64 n = span / step + 1;
    const double excess = double(step * n - span) * 0.5;
    positions.clear();
    labels.clear();
    for (qint64 j = 0; j <= n; ++j) {
        // The fraction is the tick's distance from the left edge over the span. With span 70, step
        // 10 and center 1003, rem is 3, n is 8 and excess is 5, so j = 1 gives 2/70.
        const double pos = (double(j * step - rem) - excess) / double(span);
        if (pos > 0.0 && pos < 1.0) {
            positions.append(pos);
            const double hz = std::ceil(double(span) * (pos - 0.5) + double(center));
            labels.append(QString::asprintf("%.3f", hz / 1000000.0));
        }
    }
}

const QVector<int>& VBandScopeFreqTicks::labelWidths() const
{
    if (widths.size() != labels.size() || measuredLabels != labels || measuredFont != font) {
        const QFontMetrics fm(font);
        widths.resize(labels.size());
        for (int i = 0; i < labels.size(); ++i)
            widths[i] = fm.horizontalAdvance(labels.at(i));
        measuredLabels = labels;
        measuredFont = font;
    }
    return widths;
}
