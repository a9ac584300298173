#pragma once

#include "vmetertickitem.h"

#include <QFont>
#include <QList>
#include <QRect>
#include <QSize>
#include <QVector>
#include <QWidget>

// Self-painted segmented meter: a title at the left, a label row above and
// below the segments, and a held peak segment. Passive: the owner calls
// setValue() (or writes `value` and calls update()); the peak hold advances
// once per paint.
class VMeter : public QWidget
{
    Q_OBJECT
public:
    enum VMeterTickType { Top = 0, Bottom = 1 };
    Q_ENUM(VMeterTickType)

    VMeter(QWidget* parent, int x, int y, int w, int h);

    void setTickItems(const QList<vmeter_tickitem_t>& items, VMeterTickType type);
    void recalcAll();
    // Stores the value and repaints the segment row when the picture can
    // change: a new value, a peak still held or falling, or a row that the
    // last paint did not cover. A steady meter is not repainted at all.
    void setValue(int v);
    // The row of segments (and the peak segment), full width.
    QRect segmentRow() const;

    // Test switch: setValue() repaints the whole meter every time, as a
    // reference for the picture the row repaints must give.
    bool repaintWhole = false;

    QString title;
    QFont font;
    int value = 50;
    int minimum = 0;
    int maximum = 100;
    uint peakColor = 0xffffff;
    uint onColor = 0x00ff00;
    uint offColor = 0x3f3f3f;

    int margin = 1;
    int topTickHeight = 2;
    int topTickWidth = 2;
    int bottomTickHeight = 2;
    int bottomTickWidth = 2;
    int topRowHeight = 0;
    int bottomRowHeight = 0;
    int barHeight = 0;
    int unitWidth = 3;
    int unitGap = 1;
    int peak = 0;
    int peakHoldLeft = 0;
    int peakHoldFrames = 10;
    double peakDecay = 0.1;
    QList<vmeter_tickitem_t> topTicks;
    QList<vmeter_tickitem_t> bottomTicks;
    QRect titleRect;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void drawBarUnit(QPainter& painter, int x, int y, uint color);
    void measureLabels();
    // True when the next paint would move the peak or its hold.
    bool peakMoving() const;

    // Single-line sizes of the labels, measured by recalcAll().
    QVector<QSize> topSizes;
    QVector<QSize> bottomSizes;
    // The value the segment row shows; rowStale when a paint advanced the
    // peak without drawing the whole row.
    int shownValue = 0;
    bool rowStale = true;
};
