/*
 * Draws an audio spectrum as a filled curve with marker lines and a frequency axis. setSamples()
 * cuts the shown band out of a spectrum line and resamples it to one level per pixel column in
 * inputLine; paint() blends that into smoothedLine, draws the picture into the pixmap and copies
 * it to the target. recalcVals() sizes the pixmap and both lines together, and until it has run
 * with a usable size, setSamples() and paint() do nothing. The widget class only ties this to Qt's
 * paint and resize events.
 */
#include "vdrawscope.h"
#include "vresample.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

VDrawScopeView::VDrawScopeView()
    : labelFont(QStringLiteral("DejaVu Sans Mono"), 10)
{
}

void VDrawScopeView::recalcVals(int w, int h)
{
    const int pw = std::max(0, w - 2);
    const int ph = std::max(0, h - 2);
    pixmap = QPixmap(pw, ph);
    inputLine.fill(-145.0f, pw);
    smoothedLine.fill(-145.0f, pw);
    // What is left below the plot holds the axis ticks and labels.
    plotHeight = float(ph) - float(QFontMetrics(labelFont).height()) - 4.0f;
}

float VDrawScopeView::magToDispY(float level) const
{
    // With plotHeight 200, 10 divisions of 10 dB, refLevel -100 and no offset, a level of -80 is
    // 40 pixels high and gives row 160.
    float x = (level - refLevel + refOffset) * plotHeight / (divisions * dbPerDiv);
    if (x > plotHeight)
        x = plotHeight;
    // Written as a negation so that a level that is not a number also lands on the baseline.
    if (!(x > 0.0f))
        x = 0.0f;
    return plotHeight - x;
}

void VDrawScopeView::addMarker(const QString& mn, fcmarker_t mk)
{
    markers.insert(mn, mk);
}

void VDrawScopeView::setMarkerFc(const QString& mn, float fc)
{
    auto it = markers.find(mn);
    if (it != markers.end())
        it->fc = fc;
}

void VDrawScopeView::setMarkerColor(const QString& mn, int32_t c)
{
    auto it = markers.find(mn);
    if (it != markers.end())
        it->color = c;
}

void VDrawScopeView::setMarkerStyle(const QString& mn, int s)
{
    auto it = markers.find(mn);
    if (it != markers.end())
        it->style = s;
}

void VDrawScopeView::removeMarker(const QString& mn)
{
    if (mn.isEmpty())
        markers.clear();
    else
        markers.remove(mn);
}

void VDrawScopeView::setSamples(QVector<float>& ySam)
{
    const int n = ySam.size();
    if (n == 0 || !(sampleRate > 0.0f))
        return;
    // The n bins span 0 to half the sample rate. For 1024 bins at 16000 Hz and a view of 0 to 4000
    // Hz, start is 0 and count is 513, both end bins included.
    const float start = float(int(2.0f * n * lowFreq / sampleRate));
    float count = float(int(2.0f * n * highFreq / sampleRate)) + 1.0f - start;
    if (!(count > 0.0f) || start < 0.0f || start >= float(n))
        return;
    // The view can hold no more bins than the line has after its start.
    count = std::min(count, float(n) - start);
    const int first = int(start);
    const int cnt = int(count);
    const int w = inputLine.size();
    if (w == 0)
        return;
    const float* in = ySam.constData() + first;
    float* out = inputLine.data();
    resample_1d(in, unsigned(cnt), out, unsigned(w));
}

void VDrawScopeView::paint(QPainter& target, int widgetWidth, int widgetHeight)
{
    const int w = inputLine.size();
    if (pixmap.isNull() || w == 0)
        return;
    pixmap.fill(Qt::black);
    {
        QPainter p(&pixmap);
        const QColor yellow(255, 255, 0);
        p.setPen(QPen(yellow, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        QVector<QPoint> line(w);
        QPainterPath fill(QPointF(0, plotHeight));
        fill.setFillRule(Qt::WindingFill);
        for (int i = 0; i < w; ++i) {
            // smoothing is the weight of the new line: 1 shows it unsmoothed.
            smoothedLine[i] = (1.0f - smoothing) * smoothedLine[i] + smoothing * inputLine[i];
            line[i] = QPoint(i, int(magToDispY(smoothedLine[i])));
            if (i >= 1)
                fill.lineTo(line[i]);
        }
        p.drawPolyline(line.constData(), line.size());
        fill.lineTo(w - 1, plotHeight);
        p.fillPath(fill, QColor(255, 255, 0, 75));

        for (auto it = markers.cbegin(); it != markers.cend(); ++it) {
            const fcmarker_t& m = it.value();
            if (m.style == 0 || !(highFreq != 0.0f))
                continue;
            // With lowFreq 0, highFreq 4000 and w 400, a marker at 1000 falls on column 101.
            const int x = int((m.fc + lowFreq) * w / highFreq + 1);
            const quint32 c = quint32(m.color);
            p.setPen(QPen(QColor((c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff), 1));
            p.drawLine(x, 1, x, int(plotHeight));
        }

        if (showAxis) {
            const QColor green(0, 255, 0);
            p.setPen(QPen(green, 1));
            p.drawLine(0, int(plotHeight + 1), w, int(plotHeight + 1));
            p.setFont(labelFont);
            const QFontMetrics fm(labelFont);
            // Only inner ticks are drawn: a tickCount of 4 over 0 to 4000 Hz gives 1000, 2000 and
            // 3000.
            for (int j = 1; j < tickCount; ++j) {
                const int x = int(float(j) * w / tickCount);
                for (int dx = -1; dx <= 1; ++dx)
                    p.drawLine(x + dx, int(plotHeight + 2), x + dx, int(plotHeight + 4));
                const QString label =
                    QStringLiteral(" %1 ").arg(int(float(j) * (highFreq - lowFreq) / float(tickCount)));
                const QRect br = fm.boundingRect(label);
                p.drawText(QRect(x - br.width() / 2, int(plotHeight + 4), br.width(), br.height()),
                           Qt::AlignCenter, label);
            }
        }
    }
    target.drawPixmap(0, 0, pixmap);
    target.setPen(QPen(Qt::white, 1));
    target.drawRect(QRect(QPoint(1, 1), QPoint(widgetWidth - 3, widgetHeight - 2)));
}

VDrawScope::VDrawScope(QWidget* parent, int x, int y, int w, int h)
    : QWidget(parent)
{
    setGeometry(x, y, w, h);
    // A widget not yet shown gets no resize event from setGeometry() at once, so the buffers are
    // sized here.
    recalcVals();
}

void VDrawScope::resizeEvent(QResizeEvent* event)
{
    recalcVals();
    QWidget::resizeEvent(event);
}

void VDrawScope::replot()
{
    update();
}

void VDrawScope::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    paint(painter, width(), height());
}
