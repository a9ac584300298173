#pragma once

#include "vbandplan.h"
#include "vbandscopefreqticks.h"
#include "vbandscopemagdata.h"
#include "vbandwidthmarker.h"
#include "vcolormap.h"

#include <QImage>
#include <QList>
#include <QVector>
#include <QWidget>

#include <memory>

class QLabel;

// RF panorama: spectrum curve with tick labels, grid, band-plan strips,
// centre line and passband marker over a waterfall. Passive: the owner feeds
// it through setters and public members and repaints it; smoothing, peak
// hold and the waterfall advance once per paint.
class VBandScope : public QWidget
{
    Q_OBJECT
public:
    explicit VBandScope(QWidget* parent = nullptr);
    ~VBandScope() override;

    void setSamples(QVector<float>& levels);
    void setCenter(qint64 hz);
    void setBandwidthMarker(qint64 low, qint64 high);
    void setFftAve(int n);
    void addLabel(QLabel& label);
    void updateVals();
    void resizeWaterfall();

    // Pixel height of a level above the reference, limited to 0..height.
    static float dispY(float level, float height, float reference, float range);
    // Fills the area below the polyline (0, bottom), (i, ys[i]) for i >= 1,
    // (right, bottom) with `color`, aliased, as one winding-rule shape would.
    static void fillUnderCurve(QPainter& painter, const QVector<int>& ys, qreal bottom, int right,
                               const QColor& color);

    QVector<float> samples;
    QVector<float> waterfallLine;
    QImage waterfall;   // null while the scope has no waterfall
    int waterfallRows = 0; // rows shown: the image may hold more (see resizeWaterfall)
    std::unique_ptr<VColorMap> colorMap;
    std::unique_ptr<VBandScopeFreqTicks> freqTicks;
    std::unique_ptr<VBandScopeMagData> magData;
    VBandwidthMarker bandwidthMarker;
    QList<VBandRegionMap> regionMap0;
    QList<VBandRegionMap> regionMap1;
    QList<VBandRegionMap> regionMap2;
    QList<VBandRegionMap> regionMap3;
    float spectrumRatio = 0.5f;
    bool waterfallResizePending = false;
    int divisions = 7;
    float dbPerDiv = 10.0f;
    float curveManualRef = -60.0f;
    float curveRefOffset = 0.0f;
    float wfManualFloor = -100.0f;
    float wfRefOffset = 0.0f;
    float wfRange = 100.0f;
    float wfGain = 1.2f;
    float wfSmoothing = 0.2f;
    bool autoReference = true;
    float averaging = 0.75f;
    float peakDecay = 0.1f;
    int holdFrames = 10;
    bool fillPeak = false;
    quint8 lineWidth = 1;
    quint32 lineColor = 0xff00ff00;
    quint32 fillColor = 0x1f00ff00;
    VColorMapName requestedColorMapName = JetMap;
    VColorMapName colorMapName = JetMap;
    int gridStyle = 0;
    bool waterfallFollowsCenter = false;
    bool showCenterLine = true;
    bool showFreqTicks = true;
    bool showGrid = true;
    bool showRegionMaps = true;
    bool showCurve = true;
    bool showWaterfall = true;
    bool showBandwidthMarker = true;

signals:
    void sig_WheelEvent(QWheelEvent* event);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void drawCurve(QPainter& painter, const QVector<float>& average, const QVector<float>& peak);
    void drawWaterfall();
    void drawRegionMap(QPainter& painter, const VBandRegionMap& region, int row, Qt::BrushStyle style);
    void drawFrequencyTicks(QPainter& painter, const VBandScopeFreqTicks& ticks);
    void drawCenterLine(QPainter& painter);
    void drawBandwidthMarker(QPainter& painter);
    void shiftWaterfall(int pixels);

    QVector<int> curveYs;   // pixel rows of the curve, kept between paints
    QVector<int> peakYs;
    int pendingShift = 0;
    int shift = 0;
    int skipRows = 0;
    // A line came since the last paint: only then do the averages move and
    // the waterfall get a row, so a repaint for any other reason (a label,
    // a setting) leaves the picture's history alone.
    bool freshLine = false;
};
