#pragma once

#include "fcmarker.h"

#include <QFont>
#include <QMap>
#include <QPixmap>
#include <QVector>
#include <QWidget>

// Audio-frequency spectrum from 0 to 4 kHz: a smoothed curve with a fill,
// named marker lines and a frequency axis. Passive: smoothing advances once
// per paint.
class VDrawScope : public QWidget
{
    Q_OBJECT
public:
    VDrawScope(QWidget* parent, int x, int y, int w, int h);

    float magToDispY(float level) const;
    void recalcVals();

    float sampleRate = 16000.0f;
    float divisions = 10.0f;
    float dbPerDiv = 10.0f;
    float refLevel = -100.0f;
    float refOffset = 0.0f;
    float smoothing = 1.0f;

    QMap<QString, fcmarker_t> markers;
    float lowFreq = 0.0f;
    float highFreq = 4000.0f;
    float plotHeight = 0.0f;
    QVector<float> inputLine;
    QVector<float> smoothedLine;
    QPixmap pixmap;
    QFont labelFont;
    bool showAxis = true;
    int tickCount = 4;

public slots:
    void addMarker(const QString& mn, fcmarker_t mk);
    void setMarkerFc(const QString& mn, float fc);
    void setMarkerColor(const QString& mn, int32_t c);
    void setMarkerStyle(const QString& mn, int s);
    void removeMarker(const QString& mn);
    void setSamples(QVector<float>& ySam);
    void replot();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};
