#include "vwindowfocus.h"

#include <QWidget>

namespace VWindowFocus {

void restore(QWidget* window, QWidget* selected)
{
    if (!window || !window->isVisible())
        return;
    window->raise();
    window->activateWindow();
    if (selected && selected->isVisible())
        selected->setFocus(Qt::OtherFocusReason);
}

} // namespace VWindowFocus
