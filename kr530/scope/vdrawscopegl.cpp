/*
 * Hosts the shared scope view on an OpenGL widget, renewing its size-dependent values on
 * construction and resize.
 */
#include "vdrawscopegl.h"

#include "vglraster.h"

namespace kr530 {

VDrawScope::VDrawScope(QWidget* parent, int x, int y, int w, int h)
    : QOpenGLWidget(parent)
{
    setGeometry(x, y, w, h);
    recalcVals();
}

void VDrawScope::replot()
{
    // Only schedules the repaint; Qt calls paintGL() later.
    update();
}

void VDrawScope::paintGL()
{
    paintThroughImage(this, m_frame, [this](QPainter& p) { paint(p, width(), height()); });
}

void VDrawScope::resizeEvent(QResizeEvent* event)
{
    recalcVals();
    QOpenGLWidget::resizeEvent(event);
}

} // namespace kr530
