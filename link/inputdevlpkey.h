#pragma once

#include <QObject>

#include <linux/input.h>

// Click / long-press detector of one key, stepped once per pass of the input
// loop. The threshold is in passes, so the loop's pace is its clock.
class InputDevLpkey : public QObject
{
    Q_OBJECT
public:
    InputDevLpkey(QObject* parent, unsigned keyCode, unsigned threshold);

    // One pass with its current event: notes a press or release of this key,
    // reports a click on release, counts while held and reports a long press
    // once when the count reaches the threshold.
    void timing(const input_event& ev);
    // Notes an event that was not the pass's last one: presses and releases
    // (and the click) take effect, the hold count does not advance.
    void note(const input_event& ev);

    quint32 keyCode() const { return m_code; }

signals:
    void sig_Clicked(quint32 keyCode);
    void sig_LongPressed(quint32 keyCode);
    void sig_UserDefinedEvent(quint32 keyCode);

private:
    // Steps 1 and 2 of a pass; true when a release ended the press.
    bool mark(const input_event& ev);

    quint32 m_code;
    quint32 m_threshold;
    quint32 m_count = 0;
    bool m_longPressed = false;
    bool m_pressed = false;
    bool m_released = false;
};
