#pragma once

#include "vpressedkeys.h"
#include "vradioevent.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QList>
#include <QPair>
#include <QWheelEvent>
#include <QWidget>

// Stands in for the main window: records the key, wheel and radio-key events
// that a panel, menu or keyboard hands on to its parent.
class KeyRecorder : public QWidget
{
public:
    struct Key
    {
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool autoRepeat;
        bool handedOn;   // a copy another window handed on
    };
    QList<Key> keys;
    int wheels = 0;
    QList<QPair<int, quint32>> radio;   // type and code of each radio-key event

protected:
    void keyPressEvent(QKeyEvent* e) override { record(e); }
    void keyReleaseEvent(QKeyEvent* e) override { record(e); }
    void wheelEvent(QWheelEvent*) override { ++wheels; }
    void customEvent(QEvent* e) override
    {
        if (const auto* r = dynamic_cast<const VRadioEvent*>(e))
            radio.append({int(e->type()), r->code()});
    }

private:
    void record(QKeyEvent* e)
    {
        keys.append({e->type(), e->key(), e->modifiers(), e->text(), e->isAutoRepeat(), VPressedKeys::isHandedOn(*e)});
    }
};

namespace uitest {

inline void sendKey(QWidget* w, QEvent::Type type, int key, const QString& text = QString(),
                    bool autoRepeat = false, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent ev(type, key, mods, text, autoRepeat, 1);
    QCoreApplication::sendEvent(w, &ev);
}

inline void clickKey(QWidget* w, int key, const QString& text = QString())
{
    sendKey(w, QEvent::KeyPress, key, text);
    sendKey(w, QEvent::KeyRelease, key, text);
}

// A knob turn as the input devices deliver it: the raw step count as the
// vertical delta, the knob named by the modifier field (0 multi-function
// knob, raw value 1 main tuning knob, Alt the second tuning control).
inline void turnKnob(QWidget* w, int delta, int modifierValue = 0)
{
    QWheelEvent ev(QPointF(0, 0), QPointF(0, 0), QPoint(0, 0), QPoint(0, delta), Qt::NoButton,
                   Qt::KeyboardModifiers(QFlag(modifierValue)), Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &ev);
}

} // namespace uitest
