// The older main window's key handling.
#include "mainwidget.h"

#include "screenshot.h"
#include "vparamadmin.h"

#include <QDebug>
#include <QKeyEvent>

namespace kr530 {

void MainWidget::keyPressEvent(QKeyEvent* event)
{
    qDebug() << event;
    if (event->key() == Qt::Key_L && event->modifiers() == Qt::ControlModifier) {
        if (event->text().contains(QLatin1String("HMIC-"))) {
            // The hand microphone's LOCK key.
            paramAdmin()->modifyParamItem(QStringLiteral("wparam"), QStringLiteral("lock"), 1, -1, -1);
        } else {
            // The window itself is the target: the whole 800 x 480 area.
            Screenshot shot(this, nullptr);
            shot.setFormat(Screenshot::Format::older());
            shot.shootScreen();
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace kr530
