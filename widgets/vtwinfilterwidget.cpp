/*
 * Draws two audio passbands as trapezoids over a shared frequency axis. VTwinFilterDrawing holds
 * the state and the painting, and the widget only passes its size and the area to repaint.
 * setFpass and setTitle store values without asking for a repaint, so the host has to call update
 * itself. drawFilter maps the edges to pixels, builds both outlines, paints the active one last
 * and then adds the axis, title, edge values and index box as the show flags allow.
 */
#include "vtwinfilterwidget.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

VTwinFilterDrawing::VTwinFilterDrawing()
    : font(QStringLiteral("Bahnschrift SemiBold SemiConden"), 14)
    , title(QStringLiteral("FILTER 1"))
{
}

VTwinFilterWidget::VTwinFilterWidget(QWidget* parent)
    : QWidget(parent)
{
}

void VTwinFilterDrawing::setFpass(unsigned mask, const vnnamespace::vtwinfilter_fp_t& fp)
{
    // With the default axis of 50 to 3600, an edge of 20 becomes 50 and one of 5000 becomes 3600.
    auto limit = [this](float f) { return std::min(maxFreq, std::max(minFreq, f)); };
    const vnnamespace::vtwinfilter_fp_t limited(limit(fp.lo), limit(fp.hi));
    if (mask & 1u)
        filter1 = limited;
    if (mask & 2u)
        filter2 = limited;
}

void VTwinFilterDrawing::setFpass(unsigned mask, float low, float high)
{
    setFpass(mask, vnnamespace::vtwinfilter_fp_t(low, high));
}

void VTwinFilterDrawing::setTitle(const QString& text)
{
    title = text;
    subtitle = text;
}

void VTwinFilterWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    drawFilter(&painter, size(), event->rect());
}

void VTwinFilterDrawing::drawFilter(QPainter* painter, const QSize& size, const QRect& area) const
{
    const float w = float(size.width());
    const float h = float(size.height());
    const float mid = w * 0.5f;
    const float lw = lineWidth;

    const QFontMetrics fm(font);
    // The four extra zeros widen the title's box, which also keeps the edge values further from
    // the text; its height sets how much room is left below the axis.
    const QRect textBox = fm.boundingRect(title + QStringLiteral("0000"));
    const int tw = textBox.width();
    const int th = textBox.height();
    const float base = h - float(th);

    const float span = maxFreq - minFreq;
    // Maps a frequency to a column within 0 to w. On the default axis and a width of 710, 300
    // gives (300 - 50) * 710 / 3550 = 50. An axis of zero length puts everything at column 0
    // instead of dividing by zero.
    auto x = [&](float f) {
        const float v = span != 0.0f ? (f - minFreq) * w / span : 0.0f;
        return std::min(w, std::max(0.0f, v));
    };
    const float a = x(filter1.lo);
    const float b = x(filter1.hi);
    float s1 = 15.0f;
    // A passband too narrow for two 15-pixel slopes gets shorter ones, so that the sides do not
    // cross: 21 pixels wide gives slopes of 10 and a flat top of 1.
    if (b - a < 30.0f)
        s1 = std::max(0.0f, ((b - a) - 1.0f) * 0.5f);
    QPainterPath path1;
    path1.setFillRule(Qt::WindingFill);
    path1.moveTo(a, base);
    path1.lineTo(a + s1, lw * 0.5f);
    path1.lineTo(b - s1, lw * 0.5f);
    path1.lineTo(b, base);

    const float c = x(filter2.lo);
    const float d = x(filter2.hi);
    float s2 = 15.0f;
    // This outline is inset by lw on both sides, so the limit grows by 2 * lw. With lw 4 and a
    // band of 28 pixels, s2 is 10 and the two top corners meet at c + 14.
    if (d - c < 2.0f * lw + 30.0f)
        s2 = std::max(0.0f, ((d - c) - 2.0f * lw) * 0.5f);
    QPainterPath path2;
    path2.setFillRule(Qt::WindingFill);
    path2.moveTo(c + lw, base);
    // The top lies at 2 * lw, below the first trapezoid's lw / 2, so the two top edges stay apart
    // even when the passbands are equal.
    path2.lineTo(c + s2 + lw, 2.0f * lw);
    path2.lineTo(d - s2 - lw, 2.0f * lw);
    path2.lineTo(d - lw, base);

    painter->fillRect(area, background);
    painter->save();

    const QColor fill(255, 127, 0, 120);
    const QColor blue(0, 0, 255);
    const QColor red(255, 0, 0);
    auto outline = [](const QColor& col, int width) {
        return QPen(col, width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    };
    // Only bit 0 counts: an even value makes filter 1 active. The active one is painted last with
    // the full line width, the other gets a 1-pixel outline.
    if ((activeFilter & 1) == 0) {
        painter->fillPath(path2, fill);
        painter->strokePath(path2, outline(red, 1));
        painter->fillPath(path1, fill);
        painter->strokePath(path1, outline(blue, int(lw)));
    } else {
        painter->fillPath(path1, fill);
        painter->strokePath(path1, outline(blue, 1));
        painter->fillPath(path2, fill);
        painter->strokePath(path2, outline(red, int(lw)));
    }

    painter->setPen(QPen(Qt::white, 2));
    painter->drawLine(int(mid), int(base - 10), int(mid), int(base));
    const int axisY = int(base + lw * 0.5f);
    painter->drawLine(2, axisY, int(w - 2), axisY);

    painter->setFont(font);
    // The title wins when both flags are set; the subtitle appears only with showTitle off.
    const QString& shownTitle = showTitle ? title : subtitle;
    if (showTitle || showSubtitle) {
        painter->setPen(Qt::white);
        painter->drawText(QRect(int(mid - (tw / 2) - 1), int(base + lw), tw, th), Qt::AlignCenter, shownTitle);
    }

    if (showEdges) {
        painter->setPen(QColor(255, 127, 0));
        // The values shown are those of the overlap, the higher lower edge and the lower upper
        // edge: the defaults 300 to 2500 and 800 to 3000 give 800 and 2500.
        const QString lower =
            QString::asprintf("%3d", int(std::max(filter1.lo, filter2.lo))) + QStringLiteral("  ");
        const QString upper =
            QString::asprintf("%3d", int(std::min(filter1.hi, filter2.hi))) + QStringLiteral("  ");
        const QRect lowerBox = fm.boundingRect(lower);
        const QRect upperBox = fm.boundingRect(upper);
        const int y = int(base + lw);
        // Centred under its edge but moved left where it would run into the title's box; the clamp
        // to 0 comes last and so wins in a narrow picture.
        int lowerLeft = std::min(int(std::max(a, c)) - lowerBox.width() / 2, int(mid - tw / 2 - lowerBox.width()));
        lowerLeft = std::max(0, lowerLeft);
        int upperLeft = int(std::min(b, d)) - upperBox.width() / 2;
        upperLeft = std::min(upperLeft, int(w + upperBox.width() / 2));
        // Applied last, so keeping clear of the title's right side outranks the limit before it.
        upperLeft = std::max(upperLeft, int(mid - (tw / 2) - 1) + tw + 1);
        painter->drawText(QRect(lowerLeft, y, lowerBox.width(), lowerBox.height()), Qt::AlignCenter, lower);
        painter->drawText(QRect(upperLeft, y, upperBox.width(), upperBox.height()), Qt::AlignCenter, upper);
    }

    if (showIndex) {
        QFont indexFont(QStringLiteral("DejaVu Sans Mono"), 16, QFont::Bold);
        painter->setFont(indexFont);
        const bool second = (activeFilter & 1) != 0;
        painter->setPen(second ? red : blue);
        const QRect square(QPoint(10, 10), QPoint(35, 35));
        painter->drawRect(square);
        painter->drawText(square, Qt::AlignCenter, second ? QStringLiteral("2") : QStringLiteral("1"));
    }

    painter->restore();
}
