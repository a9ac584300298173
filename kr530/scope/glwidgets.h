#pragma once

#include "vtwinfilterwidget.h"
#include "xyplot.h"

#include <QImage>
#include <QOpenGLWidget>

namespace kr530 {

// The older program draws its filter display and its waveform plot on
// OpenGL surfaces (one context group, set by main()). These hosts draw with
// the shared painting routines through a raster frame (vglraster.h), so the
// pictures are the QWidget ones; they add no OpenGL code.

class VTwinFilterWidget : public QOpenGLWidget, public VTwinFilterDrawing
{
    Q_OBJECT
public:
    explicit VTwinFilterWidget(QWidget* parent = nullptr);
    ~VTwinFilterWidget() override;

    // The picture's font, not the widget's.
    using VTwinFilterDrawing::font;

protected:
    void paintGL() override;

private:
    QImage m_frame;   // the raster picture put on the GL surface
};

class XYPlot : public QOpenGLWidget, public XYPlotDrawing
{
    Q_OBJECT
public:
    XYPlot(QWidget* parent, int x, int y, int w, int h);
    ~XYPlot() override;

    void recalcVals();

protected:
    void paintGL() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage m_frame;
};

} // namespace kr530
