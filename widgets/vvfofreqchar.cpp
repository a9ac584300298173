/*
 * Paints a digit cell by hand and turns wheel movement into a signal, leaving its effect to the
 * listener.
 */
#include "vvfofreqchar.h"

#include <QPainter>
#include <QWheelEvent>

VVfoFreqChar::VVfoFreqChar(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
}

void VVfoFreqChar::wheelEvent(QWheelEvent* event)
{
    // The event lives only for this call, so the slot must be connected directly, not queued.
    emit sig_OnWheelEvent(event);
}

void VVfoFreqChar::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    QPainter p(this);
    p.setFont(font());
    // Covers what the base class has just drawn.
    p.fillRect(rect(), backColor);
    const QRect box(QPoint(0, textTop), rect().bottomRight());
    if (selected) {
        p.fillRect(box, textColor);
        p.setPen(backColor);
    } else {
        p.setPen(textColor);
    }
    p.drawText(box, Qt::AlignCenter, text());
}
