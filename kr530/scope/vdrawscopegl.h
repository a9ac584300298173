#pragma once

#include "vdrawscope.h"

#include <QOpenGLWidget>

namespace kr530 {

// The older window's audio scope: the shared audio-scope view hosted by an
// OpenGL widget (the older window shares one GL context between its scopes,
// plot and filter display). The picture is the QWidget scope's: both paint
// through VDrawScopeView::paint.
class VDrawScope : public QOpenGLWidget, public VDrawScopeView
{
    Q_OBJECT
public:
    VDrawScope(QWidget* parent, int x, int y, int w, int h);

    void recalcVals() { VDrawScopeView::recalcVals(width(), height()); }
    void replot() override;

protected:
    void paintGL() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage m_frame;   // the raster picture put on the GL surface
};

} // namespace kr530
