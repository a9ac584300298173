#pragma once

#include <QWheelEvent>

namespace krtest {

// One detent of a knob as the input thread posts it: the steps in the
// vertical angle delta, the knob told apart by the modifier value.
inline QWheelEvent knobEvent(int delta, int modifier)
{
    return QWheelEvent(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton,
                       Qt::KeyboardModifiers(modifier), Qt::NoScrollPhase, false);
}

} // namespace krtest
