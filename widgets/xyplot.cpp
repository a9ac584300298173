/*
 * Draws a waveform into an off-screen picture and copies it to a widget, moving the gain on sample
 * by sample. Samples come in through setSamples(), a resize makes a new picture and target level,
 * and paint() needs both before it shows anything. Since paint() itself calls feedGain(), a
 * repaint changes level and gain even when the samples are the same.
 */
#include "xyplot.h"

#include "vlook.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

XYPlotDrawing::XYPlotDrawing()
    : skipsFirstColumn(VLook::current().plotSkipsFirstColumn)
{
}

void XYPlotDrawing::resizePicture(const QSize& size)
{
    pixmap = QPixmap(std::max(0, size.width() - 2), std::max(0, size.height() - 2));
    targetLevel = 0.4f * float(pixmap.height());
}

void XYPlotDrawing::setSamples(QVector<float>& block)
{
    // A block longer than the plot holds keeps only its newest samples.
    if (block.size() >= maxSamples) {
        samples = block.mid(block.size() - maxSamples);
        return;
    }
    // The block is shorter than maxSamples here, so the excess fits in what is held: 7000 held
    // plus 2000 new drops the 1000 oldest.
    const int excess = samples.size() + block.size() - maxSamples;
    if (excess > 0)
        samples.remove(0, excess);
    samples += block;
}

void XYPlotDrawing::feedGain(float sample)
{
    // Rises fast, falls slowly: from 0, samples of 0.2 give 0.1, then 0.15; a drop closes a
    // thousandth of the gap per sample.
    const float a = std::fabs(sample);
    if (a > level)
        level += 0.5f * (a - level);
    else if (a < level)
        level += 0.001f * (a - level);

    // Settles where level x gain meets the target: target 40 at level 0.1 pulls a gain of 500
    // towards 400, first by 0.01 x 10.
    const float e = targetLevel - level * gain;
    if (e > 0.0f)
        gain += gainUpRate * e;
    else if (e < 0.0f)
        gain += gainDownRate * e;
    if (gain > maxGain)
        gain = maxGain;
    if (gain <= 1.0f)
        gain = 1.0f;
}

void XYPlotDrawing::paint(QPainter* painter, const QSize& size)
{
    if (!canPaint())
        return;
    pixmap.fill(Qt::black);
    {
        QPainter p(&pixmap);
        p.setPen(QPen(QColor(255, 255, 0), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        const float mid = float(size.height()) / 2.0f;
        const float step = float(pixmap.width()) / float(samples.size());
        QPointF prev(0, mid);
        float x = 0.0f;
        for (int i = 0; i < samples.size(); ++i) {
            float v = samples.at(i);
            // A broken sample must not poison the gain for good.
            if (!std::isfinite(v))
                v = 0.0f;
            if (skipsFirstColumn) {
                // At a step of 0.05 roughly the first 19 samples are skipped, and they do not feed
                // the gain either.
                x += step;
                if (x < 1.0f)
                    continue;
            } else {
                x = float(i) * step;
            }
            const QPointF pt(x, mid + gain * v);
            p.drawLine(prev, pt);
            prev = pt;
            feedGain(v);
        }
    }
    painter->drawPixmap(0, 0, pixmap);
    painter->setPen(QPen(Qt::white, 1));
    painter->drawRect(QRect(QPoint(1, 1), QPoint(size.width() - 3, size.height() - 2)));
}

XYPlot::XYPlot(QWidget* parent, int x, int y, int w, int h)
    : QWidget(parent)
{
    setGeometry(x, y, w, h);
    // A hidden widget gets its resize event only when shown, so the first picture is made here.
    recalcVals();
}

void XYPlot::recalcVals()
{
    resizePicture(size());
}

void XYPlot::resizeEvent(QResizeEvent* event)
{
    recalcVals();
    QWidget::resizeEvent(event);
}

void XYPlot::paintEvent(QPaintEvent* event)
{
    if (!canPaint()) {
        QWidget::paintEvent(event);
        return;
    }
    QPainter painter(this);
    paint(&painter, size());
}
