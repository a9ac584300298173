#pragma once

#include <QEvent>

// A click or long press of a front-panel function key, posted to the active
// window for the main window's dispatcher.
class VRadioEvent : public QEvent
{
public:
    enum : int { Clicked = 1000, LongPressed = 1001, UserDefined = 1002 };

    VRadioEvent(QEvent::Type type, quint32 code)
        : QEvent(type)
        , m_code(code)
    {
    }
    quint32 code() const { return m_code; }

private:
    quint32 m_code;
};
