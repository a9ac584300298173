/*
 * Hosts the shared filter and plot drawing on OpenGL widgets: each paintGL() lets the inherited
 * drawing code fill m_frame, which then goes to the surface in one piece.
 */
#include "glwidgets.h"

#include "vglraster.h"

namespace kr530 {

VTwinFilterWidget::VTwinFilterWidget(QWidget* parent)
    : QOpenGLWidget(parent)
{
}

VTwinFilterWidget::~VTwinFilterWidget() = default;

void VTwinFilterWidget::paintGL()
{
    paintThroughImage(this, m_frame, [this](QPainter& painter) { drawFilter(&painter, size(), rect()); });
}

XYPlot::XYPlot(QWidget* parent, int x, int y, int w, int h)
    : QOpenGLWidget(parent)
{
    setGeometry(x, y, w, h);
    // Qt holds back the resize event of a hidden widget, so the picture is sized here.
    recalcVals();
}

XYPlot::~XYPlot() = default;

void XYPlot::recalcVals()
{
    resizePicture(size());
}

void XYPlot::resizeEvent(QResizeEvent* event)
{
    // The picture follows before the surface does.
    recalcVals();
    QOpenGLWidget::resizeEvent(event);
}

void XYPlot::paintGL()
{
    if (!canPaint())
        return;
    paintThroughImage(this, m_frame, [this](QPainter& painter) { paint(&painter, size()); });
}

} // namespace kr530
