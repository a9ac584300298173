#pragma once

#include <QPixmap>
#include <QVector>
#include <QWidget>

// Receive-audio waveform: the newest samples drawn across the width with a
// gain that settles the trace to a set share of the height. Passive: the
// level follower and the gain advance while painting.
class XYPlot : public QWidget
{
    Q_OBJECT
public:
    XYPlot(QWidget* parent, int x, int y, int w, int h);

    void setSamples(QVector<float>& block);
    void recalcVals();

    QVector<float> samples;
    int maxSamples = 8000;
    QPixmap pixmap;
    float targetLevel = 0.0f;
    float gain = 500.0f;
    float maxGain = 1500.0f;
    float gainUpRate = 0.0001f;
    float gainDownRate = 0.01f;
    float level = 0.0f;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};
