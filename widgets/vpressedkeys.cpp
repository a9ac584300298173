#include "vpressedkeys.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace {

// Queue turns a release's copy gets before a window under it forgets the
// key. The turn is posted while the release is delivered, before the panel's
// handler posts its copy, so the first turn runs ahead of the copy and the
// second behind it. Each further hand-on step is a release delivered anew
// and starts its own wait.
constexpr int kHandOnTurns = 2;

// The native modifiers of a handed-on copy: no key of the front panel or
// the hand microphone carries native data, so the mark cannot be a key's.
constexpr quint32 kHandedOnMark = 0x4b52484fu;

QEvent::Type sweepType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

struct SweepEvent : QEvent
{
    SweepEvent(quint64 releaseId, int turnsLeft)
        : QEvent(sweepType())
        , release(releaseId)
        , turns(turnsLeft)
    {
    }
    quint64 release;
    int turns;
};

// Whether `w` is `ancestor` or one of its panels, at any depth (across window
// boundaries, unlike QWidget::isAncestorOf).
bool isWithin(const QWidget* w, const QWidget* ancestor)
{
    for (; w; w = w->parentWidget()) {
        if (w == ancestor)
            return true;
    }
    return false;
}

} // namespace

// Sees every key event of the program, whichever window it goes to, so a
// window's record learns about presses and releases that went elsewhere.
class VPressedKeysWatch : public QObject
{
public:
    static VPressedKeysWatch* instance()
    {
        if (!current && QCoreApplication::instance()) {
            current = new VPressedKeysWatch(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(current);
        }
        return current;
    }
    static VPressedKeysWatch* existing() { return current; }

    ~VPressedKeysWatch() override
    {
        if (current == this)
            current = nullptr;
    }

    QList<VPressedKeys*> guards;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !watched->isWidgetType())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->isAutoRepeat())
            return false;
        const QWidget* at = static_cast<QWidget*>(watched)->window();
        const VPressedKeys::Key k(key->key(), key->text());
        quint64 awaited = 0;
        const QList<VPressedKeys*> all = guards;
        for (VPressedKeys* g : all) {
            if (g->window == at || !g->pressed.contains(k))
                continue;
            if (type == QEvent::KeyPress) {
                // Pressed anew: let go since this window saw it. A press in
                // a window this one is a panel of may be the copy this one
                // handed on there.
                if (!isWithin(g->window, at))
                    g->forget(k);
            } else if (isWithin(at, g->window)) {
                // Released over one of its panels, which may hand it on.
                if (!awaited)
                    awaited = ++lastRelease;
                g->pressed[k] = awaited;
            } else {
                g->forget(k);
            }
        }
        if (awaited)
            QCoreApplication::postEvent(this, new SweepEvent(awaited, kHandOnTurns));
        return false;
    }

protected:
    void customEvent(QEvent* event) override
    {
        if (event->type() != sweepType())
            return;
        auto* sweep = static_cast<SweepEvent*>(event);
        if (sweep->turns > 1) {
            QCoreApplication::postEvent(this, new SweepEvent(sweep->release, sweep->turns - 1));
            return;
        }
        const QList<VPressedKeys*> all = guards;
        for (VPressedKeys* g : all) {
            QPointer<VPressedKeys> alive(g);
            const QList<VPressedKeys::Key> keys = g->pressed.keys(sweep->release);
            for (const VPressedKeys::Key& k : keys) {
                if (alive)
                    alive->forget(k);
            }
        }
    }

private:
    explicit VPressedKeysWatch(QObject* parent)
        : QObject(parent)
    {
    }

    static VPressedKeysWatch* current;
    quint64 lastRelease = 0;
};

VPressedKeysWatch* VPressedKeysWatch::current = nullptr;

VPressedKeys::VPressedKeys(QWidget* watched, Unseen whenUnseen)
    : QObject(watched)
    , window(watched)
    , unseen(whenUnseen)
{
    window->installEventFilter(this);
    if (VPressedKeysWatch* watch = VPressedKeysWatch::instance())
        watch->guards.append(this);
}

VPressedKeys::~VPressedKeys()
{
    if (VPressedKeysWatch* watch = VPressedKeysWatch::existing())
        watch->guards.removeOne(this);
}

VPressedKeys* VPressedKeys::guard(QWidget* window, Unseen unseen)
{
    return window ? new VPressedKeys(window, unseen) : nullptr;
}

QKeyEvent* VPressedKeys::handOnCopy(const QKeyEvent& event)
{
    return new QKeyEvent(event.type(), event.key(), event.modifiers(), 0, 0, kHandedOnMark, event.text(),
                         event.isAutoRepeat(), 1);
}

bool VPressedKeys::isHandedOn(const QKeyEvent& event)
{
    return event.nativeModifiers() == kHandedOnMark;
}

bool VPressedKeys::isDown(int key, const QString& text) const
{
    return pressed.contains(Key(key, text));
}

void VPressedKeys::drawUpWhenForgotten(const QList<QAbstractButton*>& buttons, int firstKey)
{
    for (int i = 0; i < buttons.size(); ++i) {
        QAbstractButton* button = buttons.at(i);
        if (!button)
            continue;
        const int key = firstKey + i;
        // The button is the context: once it is gone, so is the connection.
        connect(this, &VPressedKeys::forgotten, button, [button, key](int forgottenKey, const QString&) {
            if (forgottenKey == key)
                button->setDown(false);
        });
    }
}

void VPressedKeys::forget(const Key& key)
{
    if (pressed.remove(key))
        emit forgotten(key.first, key.second);
}

void VPressedKeys::forgetAll()
{
    const QList<Key> keys = pressed.keys();
    pressed.clear();
    for (const Key& key : keys)
        emit forgotten(key.first, key.second);
}

bool VPressedKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != window)
        return false;
    if (event->type() == QEvent::Hide) {
        // A hidden window gets no more keys: whatever it saw pressed is
        // released elsewhere.
        forgetAll();
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        pressed.insert(Key(key->key(), key->text()), 0);
        return false;
    }
    if (event->type() != QEvent::KeyRelease)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const Key k(key->key(), key->text());
    if (pressed.contains(k)) {
        // A desktop keyboard's auto-repeat sends releases between the
        // repeated presses; the key is still down until the last one. The
        // note goes before the window acts, which may run a modal panel.
        if (!key->isAutoRepeat())
            pressed.remove(k);
        return false;
    }
    QWidget* parent = window->parentWidget();
    if (parent && unseen == ToParent)
        QCoreApplication::postEvent(parent, handOnCopy(*key));
    // Taken: it goes no further here, nor up to a parent widget at once.
    key->accept();
    return true;
}
