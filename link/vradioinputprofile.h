#pragma once

#include <QString>
#include <QVector>
#include <Qt>

#include <functional>

// One hand-microphone code: the key it posts, and what else it stands for.
struct VRadioHandKey
{
    quint32 code;
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* text;
    bool release;          // a release is posted when the key is let go
    quint16 frontCode;     // front-panel key it also acts as (0: none)
    int volumeStep;        // non-zero: steps the volume instead of posting
};

// What one model's front panel and hand microphone are: the tables the input
// worker reads its events by, and the actions the model takes itself. The
// worker's loop, detectors and posting are the same for every model.
struct VRadioInputProfile
{
    // A key with click / long-press detection; passes held for a long press.
    struct Detector
    {
        quint16 code;
        quint32 passes;
    };
    // A detector key whose click is a Ctrl+digit key press (a menu key).
    struct CtrlDigit
    {
        quint16 code;
        int digit;
    };
    // A relative axis that turns into a wheel event: delta = sign * value.
    struct Wheel
    {
        quint16 axis;
        int sign;
        Qt::KeyboardModifiers modifiers;
    };
    // A mode key: steps through its modes, from any other mode to the first.
    struct ModeKey
    {
        quint16 code;
        QVector<int> modes;
    };

    QVector<Detector> detectors;   // in the order they are stepped
    QVector<CtrlDigit> ctrlDigits;
    QVector<VRadioHandKey> handKeys;
    QVector<Wheel> wheels;
    QVector<ModeKey> modeKeys;
    quint16 volumeAxis = 1;
    // Modes in which the volume knob's squelch function is the FM squelch.
    QVector<int> fmSquelchModes;
    // Key that steps "ts" in VFO mode (0: none).
    quint16 tuningStepKey = 0;

    // The built-in PTT key's level, besides its posted key (null: none):
    // called in the worker's thread before the key is posted, on the press
    // and the release only (a held key's repeats keep the request standing;
    // they never start one).
    std::function<void(bool on)> builtinPtt;
    // Every fresh press (no repeat) of a key the worker posts, as key |
    // modifiers, in the worker's thread before the key is posted (null:
    // none): a transmission the key stops ends there.
    std::function<void(int key)> keyPressed;
    // The power key's long press (null: sig_PowerOff, write back, a second,
    // then powerOffCommand).
    std::function<void()> powerHold;
    QString powerOffCommand;

    // The newer radio's panel and microphones.
    static VRadioInputProfile standard();

    const VRadioHandKey* handKey(quint32 code) const;
    // 0 when `code` is no menu key.
    int ctrlDigit(quint16 code) const;
    // The mode after `mode` for mode key `code`; -1 when it is no mode key.
    int nextMode(quint16 code, int mode) const;
};
