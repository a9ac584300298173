#pragma once

#include <QPixmap>
#include <QSize>
#include <QVector>
#include <QWidget>

class QPainter;

// Receive-audio waveform: the newest samples drawn across the width with a
// gain that settles the trace to a set share of the height. Passive: the
// level follower and the gain advance while painting. The samples, the gain
// control and the drawing live here, so that any widget can host the plot
// (XYPlot below, and the older program's OpenGL one).
class XYPlotDrawing
{
public:
    XYPlotDrawing();

    // Appends the block, keeping at most `maxSamples` (the newest).
    void setSamples(QVector<float>& block);
    // A new picture for a plot of `size` (a one-pixel frame around it); the
    // target amplitude is 0.4 x its height.
    void resizePicture(const QSize& size);
    // The level follower and the gain after one sample.
    void feedGain(float sample);
    // Whether paint() draws anything: samples and a picture are there.
    bool canPaint() const { return !samples.isEmpty() && !pixmap.isNull(); }
    // Draws the plot of `size` with `painter` from (0, 0).
    void paint(QPainter* painter, const QSize& size);

    QVector<float> samples;
    int maxSamples = 8000;
    QPixmap pixmap;
    float targetLevel = 0.0f;
    float gain = 500.0f;
    float maxGain = 1500.0f;
    float gainUpRate = 0.0001f;
    float gainDownRate = 0.01f;
    float level = 0.0f;
    // From the look: sample i at (i + 1) x step, and samples left of x = 1
    // skipped; otherwise sample i at i x step and every sample drawn.
    bool skipsFirstColumn;
};

class XYPlot : public QWidget, public XYPlotDrawing
{
    Q_OBJECT
public:
    XYPlot(QWidget* parent, int x, int y, int w, int h);

    void recalcVals();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};
