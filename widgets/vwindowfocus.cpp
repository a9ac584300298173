#include "vwindowfocus.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace VWindowFocus {

void restore(QWidget* window, QWidget* selected)
{
    if (!window || !window->isVisible())
        return;
    window->raise();
    window->activateWindow();
    // activateWindow() only asks the window system, which may not answer
    // (no window manager, or one that keeps the focus where it was): the
    // application's own active window is set too, so that the focus below
    // is real at once.
    if (QApplication::activeWindow() != window->window())
        QApplication::setActiveWindow(window);
    if (selected && selected->isVisible())
        selected->setFocus(Qt::OtherFocusReason);
}

namespace {

class Keeper : public QObject
{
public:
    Keeper(QWidget* window, std::function<bool()> reactivateOpen)
        : QObject(window)
        , window(window)
        , reactivateOpen(std::move(reactivateOpen))
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Every panel is the window's child and is deleted once closed. The
        // child is half gone here: look again once it is.
        if (watched == window && event->type() == QEvent::ChildRemoved)
            QTimer::singleShot(0, this, [this] { settle(); });
        return false;
    }

private:
    void settle()
    {
        if (!window->isVisible() || QApplication::activeModalWidget() || QApplication::activeWindow())
            return;
        if (reactivateOpen && reactivateOpen())
            return;
        restore(window, window->focusWidget());
    }

    QWidget* window;
    std::function<bool()> reactivateOpen;
};

} // namespace

void keepActive(QWidget* window, std::function<bool()> reactivateOpen)
{
    if (window)
        new Keeper(window, std::move(reactivateOpen));
}

} // namespace VWindowFocus
