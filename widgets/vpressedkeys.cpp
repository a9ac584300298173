#include "vpressedkeys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

VPressedKeys::VPressedKeys(QWidget* watched, Unseen whenUnseen)
    : QObject(watched)
    , window(watched)
    , unseen(whenUnseen)
{
    window->installEventFilter(this);
}

void VPressedKeys::guard(QWidget* window, Unseen unseen)
{
    if (window)
        new VPressedKeys(window, unseen);
}

bool VPressedKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != window)
        return false;
    if (event->type() == QEvent::KeyPress) {
        pressed.insert(static_cast<QKeyEvent*>(event)->key());
        return false;
    }
    if (event->type() != QEvent::KeyRelease)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (pressed.contains(key->key())) {
        // A desktop keyboard's auto-repeat sends releases between the
        // repeated presses; the key is still down until the last one. The
        // note goes before the window acts, which may run a modal panel.
        if (!key->isAutoRepeat())
            pressed.remove(key->key());
        return false;
    }
    QWidget* parent = window->parentWidget();
    if (parent && unseen == ToParent)
        QCoreApplication::postEvent(parent, new QKeyEvent(key->type(), key->key(), key->modifiers(), key->text(),
                                                          key->isAutoRepeat(), key->count()));
    // Taken: it goes no further here, nor up to a parent widget at once.
    key->accept();
    return true;
}
