#pragma once

#include <QColor>
#include <QFont>
#include <QString>

// Where a meter label sits: along the scale, shifted by a part of its own
// width, and offset vertically within its row.
struct vmeter_coordinate_t
{
    double fraction = 0.0;    // 0..1 along the scale
    double widthShift = 0.0;  // in units of the label's width; -0.5 centres it
    double yOffset1 = 0.0;
    double yOffset2 = 0.0;
};

// One label of a meter's tick row.
struct vmeter_tickitem_t
{
    vmeter_tickitem_t(const vmeter_coordinate_t& c, const QString& t, const QColor& col, const QFont& f)
        : coordinate(c), text(t), color(col), font(f)
    {
    }
    vmeter_tickitem_t(const vmeter_tickitem_t& other) = default;
    vmeter_tickitem_t& operator=(const vmeter_tickitem_t& other) = default;

    vmeter_coordinate_t coordinate;
    QString text;
    QColor color;
    QFont font;
};
