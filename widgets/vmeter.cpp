/*
 * Draws a horizontal segmented meter with a title at the left, a row of labelled ticks above and
 * below, and a peak marker that holds and then falls towards the value. Label sizes and row
 * heights are measured ahead in recalcAll(), and painting places everything from them. setValue()
 * stores the reading and requests a repaint only when the segment row would change. The peak moves
 * on inside paintEvent(), one step per paint, so peakMoving() has to predict that step to keep
 * repaints coming.
 */
#include "vmeter.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QRegion>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Takes the colour as 0xRRGGBB and ignores the top byte, so the result is opaque: 0xFF8000 gives
// 255, 128, 0.
QColor rgbColor(uint v)
{
    return QColor((v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff);
}

QSize singleLineSize(const vmeter_tickitem_t& item)
{
    return QFontMetrics(item.font).size(Qt::TextSingleLine, item.text);
}

// Glyphs may reach a little beyond their text box.
const int kGlyphOverhang = 2;

// Scale position of v in n steps; a zero scale gives 0.
qint64 scaled(qint64 n, int v, int minimum, int maximum)
{
    // The 64-bit arithmetic keeps wide scales and large products from overflowing. With n = 50 and
    // a scale of 0 to 120, a value of 30 gives 12. The result is not clamped: it is negative well
    // below the minimum and exceeds n above the maximum, so callers bound it.
    const qint64 range = qint64(maximum) - minimum;
    if (range == 0)
        return 0;
    return n * (qint64(v) - minimum) / range;
}

} // namespace

VMeter::VMeter(QWidget* parent, int x, int y, int w, int h)
    : QWidget(parent)
    , font(QStringLiteral("PFDinMono-Regular"), 16, QFont::Normal)
{
    setGeometry(x, y, w, h);
}

void VMeter::setTickItems(const QList<vmeter_tickitem_t>& items, VMeterTickType type)
{
    if (type == Top)
        topTicks = items;
    else if (type == Bottom)
        bottomTicks = items;
    recalcAll();
}

// Caches one size per tick, in tick order. paintEvent() looks sizes up by tick index, so each list
// must be as long as its row.
void VMeter::measureLabels()
{
    auto measure = [](const QList<vmeter_tickitem_t>& row, QVector<QSize>& sizes) {
        sizes.resize(row.size());
        for (int i = 0; i < row.size(); ++i)
            sizes[i] = singleLineSize(row.at(i));
    };
    measure(topTicks, topSizes);
    measure(bottomTicks, bottomSizes);
}

void VMeter::recalcAll()
{
    measureLabels();
    auto tallest = [](const QVector<QSize>& sizes) {
        int h = 0;
        for (const QSize& s : sizes)
            h = std::max(h, s.height());
        return h;
    };
    topRowHeight = tallest(topSizes);
    bottomRowHeight = tallest(bottomSizes);
    // The bar gets the height left over by both label rows, both tick rows and four margins. In a
    // very low widget this can be zero or negative, which makes segmentRow() empty.
    barHeight = (height() - 1) - 4 * margin - topRowHeight - bottomRowHeight - topTickHeight - bottomTickHeight;
    if (!title.isEmpty()) {
        const QFontMetrics fm(font);
        // The huge rectangle leaves room for the title's natural width, so in practice only its
        // own line breaks split it. The title then takes that width over the full height of the
        // widget.
        const int w = fm.boundingRect(QRect(0, 0, 10000, 10000), Qt::TextWordWrap, title).width();
        titleRect = QRect(QPoint(0, 0), QPoint(w - 1, height() - 1));
    }
}

void VMeter::resizeEvent(QResizeEvent* event)
{
    recalcAll();
    QWidget::resizeEvent(event);
}

void VMeter::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        recalcAll();
    QWidget::changeEvent(event);
}

QRect VMeter::segmentRow() const
{
    // The top must match y0 in paintEvent(), otherwise partial repaints would miss part of the
    // bar.
    return QRect(0, topRowHeight + 2 * margin + topTickHeight, width(), barHeight);
}

// Tells whether the next paint would alter the peak or its hold count. It follows the same
// branches as the peak step in paintEvent(), and the two must change together.
bool VMeter::peakMoving() const
{
    if (!(std::fabs(peakDecay) > 1e-12))
        return false;
    if (value >= peak)
        return peak != value || peakHoldLeft != peakHoldFrames;
    if (peakHoldLeft > 0)
        return true;
    // With peak 100, value 50 and a decay of 0.1 the next peak is 95. A step that truncates back
    // to the same number counts as at rest.
    return int(double(peak) + peakDecay * (double(value) - double(peak))) != peak;
}

void VMeter::setValue(int v)
{
    value = v;
    // An empty row cannot be repainted alone, so the whole widget is updated instead. Otherwise an
    // unchanged value with a resting peak costs no paint, unless the last paint left part of the
    // row out.
    const QRect row = segmentRow();
    if (repaintWhole || row.isEmpty())
        update();
    else if (rowStale || value != shownValue || peakMoving())
        update(row);
}

void VMeter::drawBarUnit(QPainter& painter, int x, int y, uint color)
{
    painter.fillRect(QRect(x, y, unitWidth, barHeight), rgbColor(color));
    painter.fillRect(QRect(x + unitWidth, y, unitGap, barHeight), Qt::black);
}

void VMeter::paintEvent(QPaintEvent* event)
{
    {
        // The enclosing block ends this painter before the base class handler runs.
        QPainter painter(this);
        const QRect dirty = event->rect();
        const int w = width();
        const int textW = titleRect.isEmpty() ? 0 : titleRect.width();
        const int s = w - textW - 1;
        // Labels wholly outside the repainted area are not drawn (their
        // pixels would be clipped anyway; shaping them is what costs).
        auto visible = [&dirty](const QRect& box) {
            return box.adjusted(-kGlyphOverhang, -kGlyphOverhang, kGlyphOverhang, kGlyphOverhang).intersects(dirty);
        };
        if (topSizes.size() != topTicks.size() || bottomSizes.size() != bottomTicks.size())
            measureLabels();   // rows written directly, without setTickItems()

        if (!title.isEmpty() && visible(titleRect)) {
            painter.setPen(Qt::white);
            painter.setFont(font);
            painter.drawText(titleRect, Qt::AlignCenter, title);
        }

        for (int i = 0; i < topTicks.size(); ++i) {
            const vmeter_tickitem_t& item = topTicks.at(i);
            const QSize ts = topSizes.at(i);
            const vmeter_coordinate_t& c = item.coordinate;
            // The fraction picks the place on the scale and widthShift moves the label by
            // multiples of its own width. With textW 0, s 400, fraction 0.5, shift -0.5 and a 30
            // pixel label, x is 200 - 15 = 185, which centres it. The tick mark below leaves the
            // shift out.
            const int x = int(textW + c.fraction * s + c.widthShift * ts.width());
            const int y = int(c.yOffset1 + c.yOffset2);
            const QRect box(x, y, ts.width(), ts.height());
            if (visible(box)) {
                painter.setPen(item.color);
                painter.setFont(item.font);
                painter.drawText(box, Qt::TextSingleLine, item.text);
            }
            painter.fillRect(QRect(int(textW + c.fraction * s), ts.height() + margin, topTickWidth, topTickHeight),
                             Qt::white);
        }

        // Top edge of the lower label row; the labels' offsets count from here, while the tick
        // marks and the base line lie above it.
        const int b = height() - bottomRowHeight;
        for (int i = 0; i < bottomTicks.size(); ++i) {
            const vmeter_tickitem_t& item = bottomTicks.at(i);
            const QSize ts = bottomSizes.at(i);
            const vmeter_coordinate_t& c = item.coordinate;
            const int x = int(textW + c.fraction * s + c.widthShift * ts.width());
            const int y = int(b + c.yOffset1 + c.yOffset2);
            const QRect box(x, y, ts.width(), ts.height());
            if (visible(box)) {
                painter.setPen(item.color);
                painter.setFont(item.font);
                painter.drawText(box, Qt::TextSingleLine, item.text);
            }
            painter.fillRect(QRect(int(textW + c.fraction * s), b - margin - bottomTickHeight, bottomTickWidth,
                                   bottomTickHeight),
                             Qt::white);
        }

        painter.fillRect(QRect(textW, b - margin, s, 2), Qt::white);

        const int pitch = unitWidth + unitGap;
        // Number of whole segments that fit the scale: 400 pixels at a pitch of 8 give 50. The
        // check on pitch avoids a division by zero.
        const qint64 n = pitch > 0 ? s / pitch : 0;
        const qint64 lit = scaled(n, value, minimum, maximum);
        const int y0 = topRowHeight + 2 * margin + topTickHeight;
        // Lit segments past the scale's end are cut off at the widget's edge.
        const qint64 litEnd = std::min<qint64>(lit, pitch > 0 ? w / pitch + 1 : 0);
        for (qint64 i = 0; i < litEnd; ++i)
            drawBarUnit(painter, int(textW + i * pitch), y0, onColor);
        // A value below the scale can make lit negative; starting at 0 then draws the whole row
        // unlit.
        for (qint64 i = std::max<qint64>(lit, 0); i < n; ++i)
            drawBarUnit(painter, int(textW + i * pitch), y0, offColor);

        if (std::fabs(peakDecay) > 1e-12) {
            // A new high, or a value equal to the peak, restarts the hold. Below the peak, the
            // hold is used up one paint at a time before the fall begins.
            if (value >= peak) {
                peak = value;
                peakHoldLeft = peakHoldFrames;
            } else if (peakHoldLeft > 0) {
                --peakHoldLeft;
            } else {
                peak = int(double(peak) + peakDecay * (double(value) - double(peak)));
            }
            // Bounded to one segment before the scale and just past the widget's right edge, so
            // the pixel position stays small. Lit segments are numbered from 0, so with 12 lit and
            // the peak at the value, the marker takes index 12, right after the last lit one.
            const qint64 at = std::min<qint64>(std::max<qint64>(scaled(n, peak, minimum, maximum), -1),
                                               pitch > 0 ? w / pitch + 1 : 0);
            drawBarUnit(painter, int(textW + at * pitch), y0, peakColor);
        }
        // What the row now shows, unless this paint left part of it out.
        shownValue = value;
        // Tests the exact painted region, not its bounding rectangle. If any of the row was left
        // out, the next setValue() repaints it even for the same value.
        rowStale = !QRegion(segmentRow()).subtracted(event->region()).isEmpty();
    }
    QWidget::paintEvent(event);
}
