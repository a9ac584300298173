/*
 * Paints a spectrum curve above a scrolling waterfall, with region strips, frequency ticks and
 * markers on top. setSamples resamples a line of levels to one value per pixel column and sets
 * freshLine; the next paintEvent hands it to magData, whose average, peak and tracked mean feed
 * the drawing, and may add a waterfall row. setCenter only records how far the waterfall has to
 * move, and paintEvent carries that out. updateVals fits the per-column buffers to the widget's
 * width, at construction and on each resize, so that an index is an x position.
 */
#include "vbandscope.h"

#include "vlogcategories.h"
#include "vresample.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

const QRgb kBlack = qRgb(0, 0, 0);

QColor argbColor(quint32 v)
{
    // The top byte is alpha: 0x80ff0000 is a half-transparent red.
    return QColor((v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff, (v >> 24) & 0xff);
}

} // namespace

VBandScope::VBandScope(QWidget* parent)
    : QWidget(parent)
    , colorMap(new VColorMap)
    , freqTicks(new VBandScopeFreqTicks)
{
    freqTicks->span = 384000;
    freqTicks->step = 50000;
    freqTicks->center = 500000;
    freqTicks->update();
    // Creates magData, which paintEvent relies on, so it has to run before the first paint.
    updateVals();
    // Every paint starts by filling the whole area: the background under it
    // need not be painted first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

VBandScope::~VBandScope()
{
    qCDebug(logGui()) << this << "destroyed";
}

// Returns the distance in pixels above the reference line, limited to 0..height; drawCurve
// subtracts it from the bottom. With reference -100, range 80 and height 200, a level of -60 gives
// 40 * 200 / 80 = 100.
float VBandScope::dispY(float level, float height, float reference, float range)
{
    float y = (level - reference) * height / range;
    if (y > height)
        y = height;
    // Negated so that NaN, which fails every comparison, ends up at 0 too.
    if (!(y > 0.0f))
        y = 0.0f;
    return y;
}

void VBandScope::setSamples(QVector<float>& levels)
{
    const int n = levels.size();
    const int w = samples.size();
    if (n == 0 || w == 0)
        return;
    // Only the latest line counts: a second call before the next paint replaces the first. No
    // repaint is requested here, so the caller has to see to that.
    resample_1d(levels.constData(), unsigned(n), samples.data(), unsigned(w));
    freshLine = true;
}

void VBandScope::setCenter(qint64 hz)
{
    // Measured against the old centre, so it must come before the assignment below. At width 768
    // and span 384000, tuning up by 50000 gives 768 * 50000 / 384000 = 100 pixels; a positive
    // value moves the picture left. Moves of less than a pixel truncate to 0.
    if (hz != freqTicks->center && freqTicks->span != 0)
        pendingShift = int(qint64(width()) * (hz - freqTicks->center) / freqTicks->span);
    freqTicks->center = hz;
    freqTicks->update();
}

// Both values are offsets from the centre frequency, in either order; equal values hide the
// marker.
void VBandScope::setBandwidthMarker(qint64 low, qint64 high)
{
    bandwidthMarker.low = low;
    bandwidthMarker.high = high;
}

void VBandScope::setFftAve(int n)
{
    n = std::min(10, std::max(0, n));
    // The range 0..10 maps to about 0.167..0.936. For n = 5 averaging is 0.551 and the smoothing
    // passed on below is 0.449.
    averaging = float(n) / 13.0f + 0.16666669f;
    if (magData)
        magData->smoothing = std::min(1.0f, std::max(0.0001f, 1.0f - averaging));
}

void VBandScope::addLabel(QLabel& label)
{
    const QList<QLabel*> existing = findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    for (QLabel* l : existing) {
        if (l->objectName() == label.objectName()) {
            qCDebug(logGui()) << "[INFO]" << label.objectName() << " already existed";
            return;
        }
    }
    // The widget now owns the label and deletes it with its other children. A label refused above
    // for its duplicate name stays with the caller.
    label.setParent(this);
}

// Averages, peaks and the tracked mean start afresh on each resize; only the waterfall picture is
// carried over, by resizeWaterfall.
void VBandScope::updateVals()
{
    const int w = width();
    samples.clear();
    waterfallLine.clear();
    samples.fill(curveManualRef, w);
    waterfallLine.fill(wfManualFloor, w);
    resizeWaterfall();

    magData.reset(new VBandScopeMagData);
    magData->minLevel = -145.0f;
    magData->maxLevel = 0.0f;
    magData->smoothing = averaging;
    magData->peakDecay = peakDecay;
    magData->holdFrames = holdFrames;
    magData->riseRate = 0.05;
    magData->fallRate = 0.5;
    magData->resizeBuffers(w);
    magData->locked = false;
    // The tracked mean starts at the top of the level range, here 0, so automatic references start
    // high and settle from there.
    magData->mean = magData->trackedMean = magData->maxLevel;
}

void VBandScope::resizeWaterfall()
{
    const int w = width();
    const int h = int(float(height()) * (1.0f - spectrumRatio));
    if (h < 1 || w < 1) {
        waterfall = QImage();
        return;
    }
    // A lower scope (the modem terminal's compact layout) keeps the rows it
    // no longer shows, and they keep scrolling: back at full height it shows
    // a whole waterfall at once instead of a black band.
    if (!waterfall.isNull() && waterfall.width() == w && waterfall.height() >= h) {
        waterfallRows = h;
        return;
    }
    QImage fresh(w, h, QImage::Format_RGB32);
    fresh.fill(kBlack);
    waterfallRows = h;
    if (!waterfall.isNull()) {
        // Keep the old rows from the top as far as they fit.
        const int rows = std::min(h, waterfall.height());
        // The newest row is on top, so a cut in height loses the oldest rows. The copy goes line
        // by line because images of different width have different strides.
        const int cols = std::min(w, waterfall.width());
        for (int y = 0; y < rows; ++y)
            std::memcpy(fresh.scanLine(y), waterfall.constScanLine(y), size_t(cols) * sizeof(QRgb));
    }
    waterfall = fresh;
}

void VBandScope::wheelEvent(QWheelEvent* event)
{
    // The event is valid only during this call, so receivers need a direct connection. Accepting
    // it afterwards overrides a receiver's ignore() and keeps the wheel from reaching the parent.
    emit sig_WheelEvent(event);
    event->accept();
}

void VBandScope::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateVals();
}

void VBandScope::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    colorMapName = requestedColorMapName;
    // Repaints for other reasons, such as uncovering the window, find the flag clear, so they
    // neither feed magData twice nor scroll the waterfall.
    const bool newLine = freshLine;
    freshLine = false;
    if (newLine)
        magData->process(samples);

    const bool hadWaterfall = !waterfall.isNull() && waterfall.height() > 0;
    if (hadWaterfall && pendingShift != 0) {
        shift = pendingShift;
        pendingShift = 0;
    }

    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);

    if (showCurve)
        drawCurve(painter, magData->average, magData->peak);

    if (showWaterfall) {
        bool goOn = hadWaterfall;
        // The pending resize can create or drop the image, so its presence is tested again
        // afterwards.
        if (waterfallResizePending) {
            waterfallResizePending = false;
            resizeWaterfall();
            goOn = !waterfall.isNull() && waterfall.height() > 0;
        }
        if (goOn) {
            // shiftWaterfall needs a shift smaller than the image width. The paint that shifts
            // adds no row, and the next five fresh lines are skipped as well.
            if (shift != 0 && std::abs(shift) < waterfall.width() && waterfallFollowsCenter) {
                shiftWaterfall(shift);
                shift = 0;
                skipRows = 5;
            } else if (!newLine) {
                // Nothing new to show: no row.
            } else if (skipRows >= 1) {
                // Reached only with a fresh line, so plain repaints do not use up the count.
                --skipRows;
            } else {
                // Each column moves towards its new sample by the fraction wfSmoothing: with 0.25,
                // a column at -100 and a sample of -60 become -90. Skipped lines do not enter this
                // average.
                const int n = std::min(waterfallLine.size(), samples.size());
                for (int i = 0; i < n; ++i)
                    waterfallLine[i] = wfSmoothing * samples[i] + (1.0f - wfSmoothing) * waterfallLine[i];
                drawWaterfall();
            }
            const int top = int(float(height()) - float(height()) * (1.0f - spectrumRatio));
            // The image may be taller than the visible area, so only its top waterfallRows rows
            // are drawn.
            painter.drawImage(QPoint(0, top), waterfall, QRect(0, 0, waterfall.width(), waterfallRows));
        }
    }

    if (showRegionMaps) {
        // The lists are stacked in the order 0, 2, 1, 3, each in its own 8-pixel row. qAsConst
        // keeps the loops from detaching shared containers.
        for (const VBandRegionMap& r : qAsConst(regionMap0))
            drawRegionMap(painter, r, 0, Qt::SolidPattern);
        for (const VBandRegionMap& r : qAsConst(regionMap2))
            drawRegionMap(painter, r, 1, Qt::SolidPattern);
        for (const VBandRegionMap& r : qAsConst(regionMap1))
            drawRegionMap(painter, r, 2, Qt::SolidPattern);
        for (const VBandRegionMap& r : qAsConst(regionMap3))
            drawRegionMap(painter, r, 3, Qt::BDiagPattern);
    }

    if (showFreqTicks)
        drawFrequencyTicks(painter, *freqTicks);
    if (showCenterLine)
        drawCenterLine(painter);
    if (showBandwidthMarker)
        drawBandwidthMarker(painter);
}

void VBandScope::fillUnderCurve(QPainter& painter, const QVector<int>& ys, qreal bottom, int right,
                                const QColor& color)
{
    const int n = ys.size();
    if (n == 0)
        return;
    // The area reaches from (0, bottom) through (i, ys[i]) for i >= 1 to
    // (right, bottom). The rasteriser slows with the number of edges that
    // cross a pixel row, so the area goes in strips of kStrip columns. The
    // strips meet on whole columns, where no pixel centre lies, and share
    // the curve's edges unchanged: together they cover the very pixels the
    // whole shape would.
    const int kStrip = 32;
    // If the closing point lies left of the last column, the outline runs back under the curve and
    // cannot be cut at columns, so it is filled whole.
    const bool stripped = right >= n - 1;
    int from = 0;
    while (from < n) {
        // With n = 100 the strips are 0..32, 32..64, 64..96 and 96..99. A remainder of a single
        // column joins the strip before it, since a strip of its own would have no width.
        int to = stripped ? from + kStrip : n;
        if (to >= n - 1)
            to = n;
        QPainterPath strip(QPointF(from, bottom));
        strip.setFillRule(Qt::WindingFill);
        // Runs to column to inclusive, so that this strip and the next share that edge.
        for (int i = std::max(from, 1); i < std::min(to + 1, n); ++i)
            strip.lineTo(i, ys[i]);
        strip.lineTo(to < n ? to : right, bottom);
        painter.fillPath(strip, color);
        from = to;
    }
}

void VBandScope::drawCurve(QPainter& painter, const QVector<float>& average, const QVector<float>& peak)
{
    const int n = std::min(average.size(), peak.size());
    if (n == 0 || !(spectrumRatio > 0.0f))
        return;
    const float h = float(height()) * spectrumRatio;
    // The automatic reference follows the tracked mean. With a mean of -100 and an offset of 0,
    // the bottom of the curve area stands for -97 dB.
    const float reference = autoReference ? float(magData->trackedMean) - curveRefOffset + 3.0f : curveManualRef;
    const float range = float(divisions) * dbPerDiv;
    auto y = [&](float v) { return int(h - dispY(v, h, reference, range)); };

    QPen pen(argbColor(lineColor), lineWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter.setPen(pen);

    // curveYs serves both the line and its fill, so the two meet on the same whole pixels.
    curveYs.resize(n);
    QVector<QPoint> line;
    line.reserve(n);
    for (int i = 0; i < n; ++i) {
        curveYs[i] = y(average[i]);
        line.append(QPoint(i, curveYs[i]));
    }
    painter.drawPolyline(line.constData(), line.size());

    // The peak area is filled before the average area, so the average's colour blends over it.
    if (fillPeak) {
        peakYs.resize(n);
        for (int i = 0; i < n; ++i)
            peakYs[i] = y(peak[i]);
        fillUnderCurve(painter, peakYs, h, width() - 1, QColor(255, 255, 255, 90));
    }
    fillUnderCurve(painter, curveYs, h, width() - 1, argbColor(fillColor));
}

void VBandScope::drawWaterfall()
{
    if (waterfall.isNull())
        return;
    // Darkest level of the row: a tracked mean of -100 with offset 0 puts it at -120. With a
    // wfRange of 80 and wfGain of 1, a level of -80 then gives t = 0.5 and index 127.
    const float floor = autoReference ? float(magData->trackedMean) - wfRefOffset - 20.0f : wfManualFloor;
    const int h = waterfall.height();
    const int bpl = waterfall.bytesPerLine();
    // bits() detaches the image if its data is shared, so the pointer must be fetched before
    // writing and not kept.
    uchar* bits = waterfall.bits();
    // One block move pushes every row down; the bottom row drops out.
    if (h > 1)
        std::memmove(bits + bpl, bits, size_t(bpl) * size_t(h - 1));
    QRgb* top = reinterpret_cast<QRgb*>(bits);
    const int n = std::min(waterfall.width(), waterfallLine.size());
    for (int i = 0; i < n; ++i) {
        float t = (waterfallLine[i] - floor) / wfRange;
        if (t > 1.0f)
            t = 1.0f;
        if (!(t > 0.0f))
            t = 0.0f;
        const float scaled = t * 255.0f * wfGain;
        // Limited before the cast, because converting a negative or too large float to unsigned is
        // undefined.
        const unsigned index = scaled > 0.0f ? (scaled < 65535.0f ? unsigned(scaled) : 65535u) : 0u;
        // Format_RGB32 expects 0xff in the unused top byte.
        top[i] = 0xff000000u | VColorMap::colorMap(colorMapName, index);
    }
}

// Requires abs(pixels) < width, which paintEvent checks; otherwise keep would not be positive and,
// if negative, would turn into a huge byte count.
void VBandScope::shiftWaterfall(int pixels)
{
    const int w = waterfall.width();
    const int h = waterfall.height();
    const int keep = w - std::abs(pixels);
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(waterfall.scanLine(y));
        if (pixels > 0) {
            // At width 768 and a shift of 100, columns 100..767 move to 0..667 and 668..767 turn
            // black. Source and target overlap, hence memmove.
            std::memmove(row, row + pixels, size_t(keep) * sizeof(QRgb));
            std::fill(row + keep, row + w, kBlack);
        } else {
            std::memmove(row - pixels, row, size_t(keep) * sizeof(QRgb));
            std::fill(row, row - pixels, kBlack);
        }
    }
}

void VBandScope::drawRegionMap(QPainter& painter, const VBandRegionMap& region, int row, Qt::BrushStyle style)
{
    const qint64 span = freqTicks->span;
    if (span == 0)
        return;
    const qint64 w = width();
    const qint64 left = freqTicks->center - span / 2;
    // With centre 500000, span 384000 and width 768 the left edge is 308000, so a region of 400000
    // to 450000 runs from x = 184 to 284. 64-bit values keep the product from overflowing.
    const qint64 x1 = (region.edge.low - left) * w / span;
    const qint64 x2 = (region.edge.high - left) * w / span;
    if ((x1 < 0 && x2 < 0) || std::min(x1, x2) > w)
        return;
    const int xa = int(std::max<qint64>(x1, 0));
    const int xb = int(std::min<qint64>(x2, w) - 1);
    const int ya = 8 * row + 1;
    const int yb = 8 * row + 8;
    const quint32 c = VBandPlan::regionMapColor(region.property);
    // Here red is the top byte, unlike in argbColor; the low byte is ignored in favour of a fixed
    // alpha.
    const QColor color((c >> 24) & 0xff, (c >> 16) & 0xff, (c >> 8) & 0xff, 195);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(QBrush(color, style));
    // A 1-pixel outline adds one column and one row to the given size, so row 0 covers y = 1..8
    // and row 1 covers 9..16 without overlap.
    painter.drawRect(QRect(xa, ya, xb - xa, yb - ya));
    painter.setBrush(Qt::NoBrush);
}

void VBandScope::drawFrequencyTicks(QPainter& painter, const VBandScopeFreqTicks& ticks)
{
    const QFontMetrics fm(ticks.font);
    const int base = fm.ascent() + 4 - fm.leading();
    // Grid style 0 runs the lines through the waterfall too; other styles stop them at the end of
    // the curve area.
    const int gridBottom = gridStyle == 0 ? height() : int(float(height()) * spectrumRatio);
    const int w = width();
    painter.setFont(ticks.font);
    const QPen textPen(Qt::white);
    const QPen gridPen(QBrush(Qt::gray), 1, Qt::DotLine, Qt::RoundCap, Qt::BevelJoin);
    const QVector<int>& widths = ticks.labelWidths();
    for (int i = 0; i < ticks.positions.size(); ++i) {
        // Positions are fractions of the width: 0.25 at width 768 is x = 192.
        const int x = int(double(w) * ticks.positions[i]);
        const bool hasLabel = i < ticks.labels.size();
        // There may be fewer labels than positions; widths must have an entry for each label.
        const int labelWidth = hasLabel ? widths[i] : 0;
        // A label the edge would cut is left out; its grid line still shows.
        const int textLeft = x - labelWidth / 2;
        if (textLeft >= 0 && textLeft + labelWidth <= w) {
            painter.setPen(textPen);
            painter.drawText(QPoint(textLeft, base - 2), hasLabel ? ticks.labels[i] : QString());
        }
        if (gridBottom > 0 && showGrid) {
            painter.setPen(gridPen);
            painter.drawLine(x, base, x, gridBottom);
        }
    }
}

void VBandScope::drawCenterLine(QPainter& painter)
{
    painter.setPen(QPen(QColor(255, 0, 0, 100), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    // The same column that drawBandwidthMarker takes as offset 0.
    const int x = width() / 2;
    painter.drawLine(x, 0, x, height());
}

void VBandScope::drawBandwidthMarker(QPainter& painter)
{
    const VBandwidthMarker& m = bandwidthMarker;
    const qint64 span = freqTicks->span;
    if (m.low == m.high || span == 0)
        return;
    const qint64 lo = std::min(m.low, m.high);
    const qint64 hi = std::max(m.low, m.high);
    const int w = width();
    // Limit before converting: an edge far outside the view must not overflow.
    auto toX = [&](qint64 f) {
        // At width 768 and span 384000 an offset of -3000 is -6 pixels. Limiting to one full width
        // either way still leaves distant edges outside the view, as the centre is only half a
        // width from each side.
        const float x = float(w) * float(f) / float(span);
        return int(std::max(-float(w), std::min(float(w), x)));
    };
    const int xl = w / 2 + toX(lo);
    // QRect built from two points includes both corners, hence the - 1 here and for bottom.
    // Offsets -3000 and 0 fill columns 378..383, six pixels.
    const int xh = w / 2 + toX(hi) - 1;
    const int bottom = int(float(height()) * spectrumRatio) - 1;
    // A band too narrow to cover a column, or a curve area without height, draws nothing.
    if (xh < xl || bottom < 0)
        return;
    painter.fillRect(QRect(QPoint(xl, 0), QPoint(xh, bottom)), m.color);
}
