#pragma once

#include <QEvent>
#include <QString>
#include <Qt>

// Where the input worker delivers what the front panel and the hand
// microphone produce, as plain values: the worker knows no window. The
// program hands one in; its calls come from the worker's thread, so an
// implementation must be safe to call from there.
class VRadioInputSink
{
public:
    virtual ~VRadioInputSink() = default;

    // A key press or release (QEvent::KeyPress / QEvent::KeyRelease), count
    // 1. `autoRepeat`: a press the kernel repeats while the key is held (a
    // release never is), as Qt marks a held key's presses; a handler that
    // flips a state ignores it, so one physical press acts once.
    virtual void key(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, const QString& text,
                     bool autoRepeat) = 0;
    // A knob step: `delta` is the raw step count (not multiples of 120); the
    // modifiers tell the knobs apart.
    virtual void wheel(int delta, Qt::KeyboardModifiers modifiers) = 0;
    // A click or long press of a key-table key (VRadioEvent's types).
    virtual void radioEvent(QEvent::Type type, quint32 code) = 0;
};
