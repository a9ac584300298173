#include "vwindowinputsink.h"

#include "vradioevent.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QVector>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// An input event on its way to the window that should take it.
class RoutedInputEvent : public QEvent
{
public:
    static QEvent::Type routedType()
    {
        static const int type = QEvent::registerEventType();
        return QEvent::Type(type);
    }
    explicit RoutedInputEvent(QEvent* inner)
        : QEvent(routedType())
        , event(inner)
    {
    }
    std::unique_ptr<QEvent> event;
};

// Picks the receiving window in the GUI thread, when the event is delivered:
// the active window, as on the radio, unless an open modal panel blocks it;
// without one (no window manager hands the focus back when a panel closes)
// the open modal panel, else the main window. Lives in the GUI thread
// whichever thread first posts.
class InputRouter : public QObject
{
public:
    static InputRouter* instance()
    {
        static InputRouter* router = [] {
            auto* r = new InputRouter;
            if (QCoreApplication::instance())
                r->moveToThread(QCoreApplication::instance()->thread());
            return r;
        }();
        return router;
    }

    void addWatch(QObject* owner, KeyEventWatch watch) { watches.append({owner, std::move(watch)}); }

    bool event(QEvent* e) override
    {
        if (e->type() != RoutedInputEvent::routedType())
            return QObject::event(e);
        QEvent* inner = static_cast<RoutedInputEvent*>(e)->event.get();
        if ((inner->type() == QEvent::KeyPress || inner->type() == QEvent::KeyRelease)
            && takenByWatch(*static_cast<QKeyEvent*>(inner)))
            return true;
        QWidget* target = QApplication::activeWindow();
        QWidget* modal = QApplication::activeModalWidget();
        // A modal panel just shown is made active only when the platform's
        // activation comes in; until then the window it blocks is still the
        // active one, and a key sent there would act behind the panel.
        if (modal && !(target && withinWindowOf(modal, target)))
            target = modal;
        if (!target) {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->isVisible() && (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog)) {
                    target = w;
                    break;
                }
            }
        }
        if (target)
            QCoreApplication::sendEvent(target, inner);
        return true;
    }

private:
    // `w` is `top` or a window opened from it (a modal panel's own dialogs).
    static bool withinWindowOf(const QWidget* top, const QWidget* w)
    {
        for (; w; w = w->parentWidget())
            if (w == top)
                return true;
        return false;
    }

    struct Watch
    {
        QPointer<QObject> owner;
        KeyEventWatch watch;
    };

    // Every live watch sees the event, also when an earlier one took it.
    bool takenByWatch(const QKeyEvent& key)
    {
        watches.erase(std::remove_if(watches.begin(), watches.end(), [](const Watch& w) { return !w.owner; }),
                      watches.end());
        bool taken = false;
        // A copy: a watch may install another.
        const QVector<Watch> now = watches;
        for (const Watch& w : now)
            if (w.owner && w.watch(key))
                taken = true;
        return taken;
    }

    QVector<Watch> watches;
};

void route(QEvent* ev)
{
    if (!QCoreApplication::instance()) {
        delete ev;
        return;
    }
    QCoreApplication::postEvent(InputRouter::instance(), new RoutedInputEvent(ev));
}

} // namespace

void post_key_event(QKeyEvent* ev)
{
    if (ev)
        route(ev);
}

void post_wheel_event(QWheelEvent* ev)
{
    if (ev)
        route(ev);
}

void post_user_event(QEvent::Type type, unsigned code)
{
    route(new VRadioEvent(type, code));
}

void VWindowInputSink::key(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, const QString& text,
                           bool autoRepeat)
{
    post_key_event(new QKeyEvent(type, key, modifiers, text, autoRepeat, 1));
}

void VWindowInputSink::wheel(int delta, Qt::KeyboardModifiers modifiers)
{
    // The raw step count, not multiples of 120: the dispatcher counts steps.
    post_wheel_event(new QWheelEvent(QPointF(0, 0), QPointF(0, 0), QPoint(0, 0), QPoint(0, delta), Qt::NoButton,
                                     modifiers, Qt::NoScrollPhase, false));
}

void VWindowInputSink::radioEvent(QEvent::Type type, quint32 code)
{
    post_user_event(type, code);
}

void watch_key_events(QObject* owner, KeyEventWatch watch)
{
    if (owner && watch)
        InputRouter::instance()->addWatch(owner, std::move(watch));
}
