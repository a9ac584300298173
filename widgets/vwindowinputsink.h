#pragma once

#include "vradioinputsink.h"

#include <QEvent>

#include <functional>

class QKeyEvent;
class QObject;
class QWheelEvent;

// The program's receiver of the input worker: builds the key, wheel and
// VRadioEvent events and posts them to the active window (without one: the
// open modal panel, else the main window), chosen in the GUI thread when the
// event is delivered. Safe from any thread.
class VWindowInputSink : public VRadioInputSink
{
public:
    void key(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, const QString& text,
             bool autoRepeat) override;
    void wheel(int delta, Qt::KeyboardModifiers modifiers) override;
    void radioEvent(QEvent::Type type, quint32 code) override;
};

// Post to the window the input reaches, as above; the event is owned from
// here on.
void post_key_event(QKeyEvent* ev);
void post_wheel_event(QWheelEvent* ev);
// Creates and posts a VRadioEvent the same way.
void post_user_event(QEvent::Type type, unsigned code);

// Sees each key event of the input worker in the GUI thread before the
// receiving window is picked, so a key whose meaning must not depend on the
// window on top (letting go of the built-in PTT) is seen whatever is open.
// Returns true when it has taken the event; no window gets it then.
using KeyEventWatch = std::function<bool(const QKeyEvent&)>;
// Installs `watch` for as long as `owner` lives. GUI thread only.
void watch_key_events(QObject* owner, KeyEventWatch watch);
