#pragma once

#include <QImage>
#include <QOpenGLWidget>
#include <QPainter>

namespace kr530 {

// The older window's GL widgets draw with the raster painter into a frame
// image of the widget's size and put that on the GL surface in one piece:
// the picture is exactly the QWidget one's (the GL paint engine places thin
// lines half a pixel differently).
template <typename Draw>
void paintThroughImage(QOpenGLWidget* widget, QImage& frame, Draw draw)
{
    if (frame.size() != widget->size())
        frame = QImage(widget->size(), QImage::Format_RGB32);
    frame.fill(Qt::black);
    {
        QPainter p(&frame);
        draw(p);
    }
    QPainter out(widget);
    out.drawImage(0, 0, frame);
}

} // namespace kr530
