#pragma once

#include "fcmarker.h"

#include <QFont>
#include <QMap>
#include <QPixmap>
#include <QVector>
#include <QWidget>

class QPainter;

// The audio-frequency spectrum from 0 to 4 kHz without a widget: a smoothed
// curve with a fill, named marker lines and a frequency axis. Passive:
// smoothing advances once per paint. The QWidget below and the older model's
// OpenGL host both draw through paint(), so both show the same picture.
class VDrawScopeView
{
public:
    VDrawScopeView();
    virtual ~VDrawScopeView() = default;

    float magToDispY(float level) const;
    // New pixmap and both lines (at -145) for a w x h widget.
    void recalcVals(int w, int h);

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

    void addMarker(const QString& mn, fcmarker_t mk);
    void setMarkerFc(const QString& mn, float fc);
    void setMarkerColor(const QString& mn, int32_t c);
    void setMarkerStyle(const QString& mn, int s);
    void removeMarker(const QString& mn);
    void setSamples(QVector<float>& ySam);
    // Asks the widget for a repaint.
    virtual void replot() = 0;

    // One paint: the pixmap redrawn, then put on `target` with the frame of
    // a w x h widget.
    void paint(QPainter& target, int w, int h);
};

class VDrawScope : public QWidget, public VDrawScopeView
{
    Q_OBJECT
public:
    VDrawScope(QWidget* parent, int x, int y, int w, int h);

    void recalcVals() { VDrawScopeView::recalcVals(width(), height()); }

public slots:
    void addMarker(const QString& mn, fcmarker_t mk) { VDrawScopeView::addMarker(mn, mk); }
    void setMarkerFc(const QString& mn, float fc) { VDrawScopeView::setMarkerFc(mn, fc); }
    void setMarkerColor(const QString& mn, int32_t c) { VDrawScopeView::setMarkerColor(mn, c); }
    void setMarkerStyle(const QString& mn, int s) { VDrawScopeView::setMarkerStyle(mn, s); }
    void removeMarker(const QString& mn) { VDrawScopeView::removeMarker(mn); }
    void setSamples(QVector<float>& ySam) { VDrawScopeView::setSamples(ySam); }
    void replot() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};
