#pragma once

#include "vtwinfilter.h"

#include <QBrush>
#include <QFont>
#include <QString>
#include <QWidget>

// The two passbands of the twin audio filter drawn as overlapping trapezoids
// on a frequency axis; the active filter is drawn on top.
class VTwinFilterWidget : public QWidget
{
    Q_OBJECT
public:
    explicit VTwinFilterWidget(QWidget* parent = nullptr);

    // Bit 0 of the mask sets filter 1, bit 1 filter 2; edges limited to the axis.
    void setFpass(unsigned mask, const vnnamespace::vtwinfilter_fp_t& fp);
    void setFpass(unsigned mask, float low, float high);
    // Both title texts (the filter's name, or "FIL%1" with its number).
    void setTitle(const QString& text);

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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawFilter(QPainter* painter, QPaintEvent* event);
};
