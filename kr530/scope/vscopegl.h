#pragma once

#include "vcolormap.h"

#include <QFont>
#include <QImage>
#include <QList>
#include <QOpenGLWidget>
#include <QPixmap>
#include <QString>
#include <QVector>

class QPainter;

namespace kr530 {

// The older window's band scope: the receiver's spectrum as a filled curve
// with an optional peak-hold curve, a grid with frequency labels, the
// receive passband as a translucent box with a centre line, a short text at
// the top right, and a scrolling waterfall below. Everything is drawn with a
// QPainter into an off-screen pixmap and image (render), which are then
// put on the widget; render also draws on any other painter (tests,
// benchmarks). The display tick writes the members directly.
class VScopeGL : public QOpenGLWidget
{
    Q_OBJECT
public:
    static constexpr float Floor = -145.0f;

    VScopeGL(QWidget* parent, int x, int y, int w, int h);
    ~VScopeGL() override;

    // Copies the values, resampled to one per column.
    void setSamples(const QVector<float>& samples);
    // Share of the height the spectrum takes; applied at the next resize.
    void setHeightShare(float share);
    // New pixmap, image and columns for the widget's size, grids recomputed.
    void rebuild();
    // One paint: steps the smoothing, peaks, reference and waterfall, and
    // draws the whole widget on `target`.
    void render(QPainter& target);

    // The label of vertical line i (0-based) of `count` at span e (Hz): its
    // offset from the centre in kHz.
    static float lineOffsetKhz(int i, int count, float e);
    static QString labelText(float khz);

    QList<float> vGrid;                // x of each vertical grid line
    QList<float> hGrid;                // y of each horizontal grid line
    QList<float> freqLabels;           // kHz, one per vertical line
    QVector<float> spectrum;           // one value per column
    QVector<float> smoothed;
    QVector<float> peak;
    QVector<qint32> peakCounter;
    qint32 peakHoldTime = 100;         // paints
    float smoothing = 1.0f;            // weight of the new value
    float peakDecay = 0.01f;
    float scopeHeight = 100.0f;
    float divisions = 7.0f;
    float dbPerDiv = 10.0f;
    float levelOffset = 0.0f;
    float waterfallOffset = 0.0f;
    float refLevel = -80.0f;           // automatic reference
    float waterfallRef = -135.0f;      // the reference of the last paint
    float waterfallGain = 1.0f;
    float span = 96000.0f;             // Hz across the width at zoom 1
    float zoom = 1.0f;
    float displayOffset = 0.0f;        // Hz
    float passbandLow = 300.0f;
    float passbandHigh = 3000.0f;
    float heightShare = 0.5f;
    qint32 mode = 6;
    VColorMap colorMap;
    QPixmap scopePixmap;
    QImage waterfall;
    QFont labelFont;
    QString text;
    quint8 resetPeaks = 0;
    double levelSum = -80.0;
    float meanLevel = -80.0f;
    float refTarget = -80.0f;
    float refApproach = 0.2f;
    float refInUse = -80.0f;
    qint32 meanCount = 0;
    qint32 deviationCount = 0;
    quint8 refMoving = 0;
    quint8 fixedRef = 0;               // transmitting: -100 dB, automatic held
    quint8 peakHoldEnabled = 0;
    qint32 peakHoldDelay = 0;          // paints before peak hold starts
    quint8 peakHoldActive = 0;

protected:
    void paintGL() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void paintSpectrum(QPainter& p, int c, int ph);
    void trackReference(int c);
    void paintPassband(QPainter& p, int c, int ph, float g, float e);
    void scrollWaterfall();
    void peakStep(int i, float v);

    QVector<QPoint> m_line;            // reused by every paint
    QImage m_frame;                    // the raster picture put on the GL surface
};

} // namespace kr530
