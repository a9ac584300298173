#pragma once

#include "vairguard.h"

#include <QEvent>
#include <QString>
#include <QVector>

#include <functional>

class QWidget;

// What a key may do while a transmission is kept (the SWR sweep, the
// calibration keyed, a modem or voice message, the PTT or CAT keyed). A key
// that changes what goes on the air (frequency, VFO A/B and A=B, split,
// memory mode and memory to VFO, band, the tuner and its cycle, the tuning
// knob) waits until the transmission ends: it does nothing. Every other key
// (backlight, lock, screen, volume, the receive settings, the menus) acts as
// always; the keys that stop the transmission are its keeper's and never
// come this far. The one table both programs' main windows ask at their key
// entry, which every key handed on by a panel passes.
//
// The key table's codes differ between the models: each main window installs
// its own; the key presses and knobs are the same on both.
class VTransmitKeyRule
{
public:
    // A click (VRadioEvent::Clicked) or long press of a key-table key.
    struct RadioKey
    {
        int type;
        quint32 code;
    };

    // A model's key table by the keys' roles.
    struct KeyTable
    {
        quint32 vfo;         // A/B; held: A=B
        quint32 tuner;       // the tuner on or off; held: its cycle
        quint32 memory;      // V/M; held: the channel to the VFO
        quint32 splitHold;   // held: split
    };

    VTransmitKeyRule() = default;
    explicit VTransmitKeyRule(QVector<RadioKey> onAir);
    // The clicks and long presses of those keys change the air.
    static VTransmitKeyRule forKeys(const KeyTable& keys);

    // The rule the program's main window installed (until then one that
    // lets every key-table key through).
    static const VTransmitKeyRule& current();
    static void setCurrent(const VTransmitKeyRule& rule);

    // Whether `event` changes what is on the air: while a transmission is
    // kept it must do nothing. Releases never do.
    bool changesTheAir(const QEvent& event) const;
    // The main window's key entry: whether `event` must do nothing now,
    // asking `kept` only for a key that changes the air (logged).
    bool refuses(const QEvent& event, const std::function<bool()>& kept) const;
    // The short refusal the window shows.
    static QString refusalText();
    // The refusal a source shows where it asked, by the owner's reason.
    static QString refusalText(VAirGuard::Refusal why);
    // What a source shows when its grant was taken back and it ended.
    static QString endedText(VAirGuard::Refusal why);

    // A window that is no panel hands on a click or long press to `target`
    // (its parent) only when it changes nothing on the air; a panel hands on
    // every one (`all`) and leaves the rule to the main window. Says whether
    // the event was one to hand on (posted or not).
    static bool handOnRadioEvent(QWidget* target, const QEvent& event, bool all);

private:
    QVector<RadioKey> m_onAir;
};
