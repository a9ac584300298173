/*
 * Turns one key's events into click or long-press signals: timing() and note() both latch them
 * through mark(), but only timing() advances the hold count.
 */
#include "inputdevlpkey.h"

InputDevLpkey::InputDevLpkey(QObject* parent, unsigned keyCode, unsigned threshold)
    : QObject(parent)
    , m_code(keyCode)
    , m_threshold(threshold)
{
}

bool InputDevLpkey::mark(const input_event& ev)
{
    if ((ev.code & 0xFF) == m_code) {
        if (ev.value != 0)
            m_pressed = true;
        else
            m_released = true;
    }
    if (!m_released)
        return false;
    // A release after a long press, or with no press noted, resets the state without a click.
    const bool click = m_pressed && !m_longPressed;
    m_count = 0;
    m_pressed = false;
    m_released = false;
    m_longPressed = false;
    if (click) {
        emit sig_Clicked(m_code);
        emit sig_UserDefinedEvent(m_code);
    }
    return true;
}

void InputDevLpkey::note(const input_event& ev)
{
    if (m_code == 0)
        return;
    mark(ev);
}

void InputDevLpkey::timing(const input_event& ev)
{
    if (m_code == 0)
        return;
    if (mark(ev))
        return;
    if (!m_pressed || m_longPressed)
        return;
    // With threshold 3, the pressing pass and two more count to 3; the fourth reports.
    if (m_count < m_threshold) {
        ++m_count;
        return;
    }
    m_longPressed = true;
    emit sig_LongPressed(m_code);
    emit sig_UserDefinedEvent(m_code);
}
