#pragma once

#include "vmetertickitem.h"

#include <QFont>
#include <QList>
#include <QRect>
#include <QWidget>

// Self-painted segmented meter: a title at the left, a label row above and
// below the segments, and a held peak segment. Passive: the owner writes
// `value` and calls update(); the peak hold advances once per paint.
class VMeter : public QWidget
{
    Q_OBJECT
public:
    enum VMeterTickType { Top = 0, Bottom = 1 };
    Q_ENUM(VMeterTickType)

    VMeter(QWidget* parent, int x, int y, int w, int h);

    void setTickItems(const QList<vmeter_tickitem_t>& items, VMeterTickType type);
    void recalcAll();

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

private:
    void drawBarUnit(QPainter& painter, int x, int y, uint color);
};
