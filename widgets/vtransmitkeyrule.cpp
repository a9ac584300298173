/*
 * Decides which events would change what is on the air, so that they can be dropped while a
 * transmission is kept. Clicks and long presses are looked up in a list of type and code pairs,
 * key presses are matched against fixed keys, and wheel events by their modifier value. refuses
 * combines that answer with the caller's `kept` callback, while handOnRadioEvent applies the
 * shared rule to events passed between windows. That shared rule starts with an empty list, so
 * setCurrent has to run before any key-table key is held back.
 */
#include "vtransmitkeyrule.h"

#include "vradioevent.h"

#include <QCoreApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QWidget>

#include <utility>

namespace {

// Built on first use, so it is ready however early a caller asks; current and setCurrent both work
// on this one object.
VTransmitKeyRule& installedRule()
{
    static VTransmitKeyRule rule;
    return rule;
}

// Key presses that change frequency, band, memory mode, mode or the VFOs:
// BAND-UP and BAND-DOWN (or the next channel), the microphone's band digits,
// its Up and Down steps, V/M, its mode step M and the typed frequency's entry
// line (its ENTER). The store refuses their changes as well; here the
// refusal is shown.
bool keyChangesTheAir(const QKeyEvent& k)
{
    const int key = k.key();
    const Qt::KeyboardModifiers mods = k.modifiers();
    if (key == Qt::Key_PageUp || key == Qt::Key_PageDown)
        return true;
    // Only bare digits and the point count here: 5 matches, Ctrl+5 does not.
    if (mods == Qt::NoModifier && ((key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_Period))
        return true;
    // The microphone's keys are told from the same keys elsewhere by the event's text, so a plain
    // Up or Enter passes.
    const bool handMic = k.text().startsWith(QLatin1String("HMIC-"));
    if (!handMic)
        return false;
    // Ctrl must be the sole modifier for V and M, while Up, Down and Enter match with any.
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Enter
           || ((key == Qt::Key_V || key == Qt::Key_M) && mods == Qt::ControlModifier);
}

} // namespace

VTransmitKeyRule::VTransmitKeyRule(QVector<RadioKey> onAir)
    : m_onAir(std::move(onAir))
{
}

VTransmitKeyRule VTransmitKeyRule::forKeys(const KeyTable& keys)
{
    const int click = VRadioEvent::Clicked;
    const int hold = VRadioEvent::LongPressed;
    // splitHold is listed for the long press alone, so a click of that key still goes through.
    return VTransmitKeyRule({{click, keys.vfo}, {hold, keys.vfo}, {click, keys.tuner}, {hold, keys.tuner},
                             {click, keys.memory}, {hold, keys.memory}, {hold, keys.splitHold}});
}

const VTransmitKeyRule& VTransmitKeyRule::current()
{
    return installedRule();
}

void VTransmitKeyRule::setCurrent(const VTransmitKeyRule& rule)
{
    installedRule() = rule;
}

bool VTransmitKeyRule::changesTheAir(const QEvent& event) const
{
    const int type = int(event.type());
    if (type == VRadioEvent::Clicked || type == VRadioEvent::LongPressed) {
        const auto* radio = dynamic_cast<const VRadioEvent*>(&event);
        if (!radio)
            return false;
        // Type and code must both match: the same code can be held back when held down and let
        // through when clicked.
        for (const RadioKey& k : m_onAir)
            if (k.type == type && k.code == radio->code())
                return true;
        return false;
    }
    if (event.type() == QEvent::KeyPress)
        return keyChangesTheAir(static_cast<const QKeyEvent&>(event));
    if (event.type() == QEvent::Wheel) {
        // The tuning knob (Alt, or the newer radio's main knob, modifier
        // value 1); the multi-function knob's settings change nothing on
        // the air that a transmission depends on.
        const int knob = int(static_cast<const QWheelEvent&>(event).modifiers());
        return knob == int(Qt::AltModifier) || knob == 1;
    }
    return false;
}

bool VTransmitKeyRule::refuses(const QEvent& event, const std::function<bool()>& kept) const
{
    // The order matters: `kept` runs only for a key that changes the air, and an empty callback
    // counts as no transmission kept.
    if (!changesTheAir(event) || !kept || !kept())
        return false;
    qDebug() << "[INFO] key refused while a transmission is kept:" << int(event.type());
    return true;
}

QString VTransmitKeyRule::refusalText()
{
    return QStringLiteral("TRANSMITTING: KEY IGNORED");
}

QString VTransmitKeyRule::refusalText(VAirGuard::Refusal why)
{
    switch (why) {
    case VAirGuard::Refusal::BoardLost:
        return QStringLiteral("BASEBAND DISCONNECTED: KEY IGNORED");
    case VAirGuard::Refusal::PowerOff:
        return QStringLiteral("POWERING OFF: KEY IGNORED");
    case VAirGuard::Refusal::KeyOnFailed:
        return QStringLiteral("KEY-ON FAILED: KEY IGNORED");
    // These two have no wording of their own and fall through to the general text.
    case VAirGuard::Refusal::None:
    case VAirGuard::Refusal::Kept:
        break;
    }
    return refusalText();
}

QString VTransmitKeyRule::endedText(VAirGuard::Refusal why)
{
    switch (why) {
    case VAirGuard::Refusal::BoardLost:
        return QStringLiteral("BASEBAND DISCONNECTED: TRANSMISSION ENDED");
    case VAirGuard::Refusal::PowerOff:
        return QStringLiteral("POWERING OFF: TRANSMISSION ENDED");
    case VAirGuard::Refusal::KeyOnFailed:
        return QStringLiteral("KEY-ON FAILED: TRANSMISSION ENDED");
    case VAirGuard::Refusal::None:
    case VAirGuard::Refusal::Kept:
        break;
    }
    return QStringLiteral("TRANSMISSION ENDED");
}

bool VTransmitKeyRule::handOnRadioEvent(QWidget* target, const QEvent& event, bool all)
{
    const int type = int(event.type());
    if (type != VRadioEvent::Clicked && type != VRadioEvent::LongPressed)
        return false;
    const auto* radio = dynamic_cast<const VRadioEvent*>(&event);
    if (!radio)
        return false;
    // The event being handled stays its sender's, so a copy is posted; the event queue owns the
    // copy and delivers it later.
    if (target && (all || !current().changesTheAir(event)))
        QCoreApplication::postEvent(target, new VRadioEvent(event.type(), radio->code()));
    // True even when nothing was posted, so the caller can tell a key-table event that was held
    // back from an event of another kind.
    return true;
}
