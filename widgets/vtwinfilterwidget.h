#pragma once

#include "vtwinfilter.h"

#include <QBrush>
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

class QPainter;

// The two passbands of the twin audio filter drawn as overlapping trapezoids
// on a frequency axis; the active filter is drawn on top. The state and the
// drawing live here, so that any widget can host the picture
// (VTwinFilterWidget below, and the older program's OpenGL one).
class VTwinFilterDrawing
{
public:
    VTwinFilterDrawing();

    // Bit 0 of the mask sets filter 1, bit 1 filter 2; edges limited to the axis.
    void setFpass(unsigned mask, const vnnamespace::vtwinfilter_fp_t& fp);
    void setFpass(unsigned mask, float low, float high);
    // Both title texts (the filter's name, or "FIL%1" with its number).
    void setTitle(const QString& text);

    // Draws the picture of `size` with `painter`; `area` (the part to
    // repaint) is filled with the background first.
    void drawFilter(QPainter* painter, const QSize& size, const QRect& area) const;

    bool showIndex = true;
    bool showEdges = true;
    bool showTitle = true;
    bool showSubtitle = true;
    float minFreq = 50.0f;
    float maxFreq = 3600.0f;
    vnnamespace::vtwinfilter_fp_t filter1 {300.0f, 2500.0f};
    vnnamespace::vtwinfilter_fp_t filter2 {800.0f, 3000.0f};
    float lineWidth = 4.0f;
    int activeFilter = 0;
    QBrush background {Qt::black};
    QFont font;
    QString title;
    QString subtitle;
};

class VTwinFilterWidget : public QWidget, public VTwinFilterDrawing
{
    Q_OBJECT
public:
    explicit VTwinFilterWidget(QWidget* parent = nullptr);

    // The picture's font, not the widget's.
    using VTwinFilterDrawing::font;

protected:
    void paintEvent(QPaintEvent* event) override;
};
