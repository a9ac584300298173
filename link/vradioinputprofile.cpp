/*
 * Fills one radio's tables of microphone codes, detector keys, menu digits, wheels and modes, and
 * looks codes up in them. The profile is returned by value, so a caller can adjust its copy before
 * handing it to the input worker, which keeps it constant. Lookups walk a table from the front,
 * stop at the first entry that fits and change nothing; a miss comes back as null, 0 or -1,
 * depending on the lookup.
 */
#include "vradioinputprofile.h"

namespace {

// Front codes 207 and 208 also stand in the detector table below, so these microphone keys can
// feed the same click and long-press detection as the panel keys. Codes 0x14 and 0x15 step the
// volume by +1 and -1 instead of posting, hence their key 0 and null text.
const VRadioHandKey kStandardHandKeys[] = {
    { 0x22, Qt::Key_0, Qt::NoModifier, "0", true, 0, 0 },
    { 0xE1, Qt::Key_1, Qt::NoModifier, "1", true, 0, 0 },
    { 0xE2, Qt::Key_2, Qt::NoModifier, "2", true, 0, 0 },
    { 0xE4, Qt::Key_3, Qt::NoModifier, "3", true, 0, 0 },
    { 0x61, Qt::Key_4, Qt::NoModifier, "4", true, 0, 0 },
    { 0x62, Qt::Key_5, Qt::NoModifier, "5", true, 0, 0 },
    { 0x64, Qt::Key_6, Qt::NoModifier, "6", true, 0, 0 },
    { 0xA1, Qt::Key_7, Qt::NoModifier, "7", true, 0, 0 },
    { 0xA2, Qt::Key_8, Qt::NoModifier, "8", true, 0, 0 },
    { 0xA4, Qt::Key_9, Qt::NoModifier, "9", true, 0, 0 },
    { 0x84, Qt::Key_Up, Qt::NoModifier, "HMIC-UP", true, 0, 0 },
    { 0x04, Qt::Key_Down, Qt::NoModifier, "HMIC-DOWN", true, 0, 0 },
    { 0x48, Qt::Key_F11, Qt::NoModifier, "HMIC-F11", true, 0, 0 },
    { 0x44, Qt::Key_F12, Qt::NoModifier, "HMIC-F12", true, 0, 0 },
    { 0x13, Qt::Key_F13, Qt::NoModifier, "HMIC-F13", false, 0, 0 },
    { 0x12, Qt::Key_PageUp, Qt::NoModifier, "MC5-BAND-UP", true, 0, 0 },
    { 0x11, Qt::Key_PageDown, Qt::NoModifier, "MC5-BAND-DOWN", true, 0, 0 },
    { 0x21, Qt::Key_Period, Qt::NoModifier, ".", true, 0, 0 },
    { 0x24, Qt::Key_Backspace, Qt::NoModifier, "HMIC-BACKSPACE", true, 0, 0 },
    { 0x28, Qt::Key_Enter, Qt::NoModifier, "HMIC-Enter", true, 0, 0 },
    { 0xC1, Qt::Key_L, Qt::ControlModifier, "HMIC-LOCK", true, 0, 0 },
    { 0xC2, Qt::Key_T, Qt::ControlModifier, "HMIC-TUNE", true, 208, 0 },
    { 0x16, Qt::Key_X, Qt::ControlModifier, "HMIC-X", true, 207, 0 },
    { 0xC4, Qt::Key_X, Qt::ControlModifier, "HMIC-X", true, 207, 0 },
    { 0x81, Qt::Key_V, Qt::ControlModifier, "HMIC-V", true, 0, 0 },
    { 0x82, Qt::Key_W, Qt::ControlModifier, "HMIC-W", true, 0, 0 },
    { 0xE8, Qt::Key_M, Qt::ControlModifier, "HMIC-M", true, 0, 0 },
    { 0x68, Qt::Key_F, Qt::ControlModifier, "HMIC-F", true, 0, 0 },
    { 0xA8, Qt::Key_G, Qt::ControlModifier, "HMIC-G", true, 0, 0 },
    { 0x17, Qt::Key_0, Qt::NoModifier, "MC5-0", false, 0, 0 },
    { 0x18, Qt::Key_3, Qt::NoModifier, "MC5-3", false, 0, 0 },
    { 0x19, Qt::Key_4, Qt::NoModifier, "MC5-4", false, 0, 0 },
    { 0x1A, Qt::Key_5, Qt::NoModifier, "MC5-5", false, 0, 0 },
    { 0x1B, Qt::Key_6, Qt::NoModifier, "MC5-6", false, 0, 0 },
    { 0x1C, Qt::Key_7, Qt::NoModifier, "MC5-7", false, 0, 0 },
    { 0x1D, Qt::Key_8, Qt::NoModifier, "MC5-8", false, 0, 0 },
    { 0x1E, Qt::Key_9, Qt::NoModifier, "MC5-9", false, 0, 0 },
    { 0x1F, Qt::Key_Period, Qt::NoModifier, "MC5-DOT", false, 0, 0 },
    { 0x14, 0, Qt::NoModifier, nullptr, false, 0, 1 },
    { 0x15, 0, Qt::NoModifier, nullptr, false, 0, -1 },
};

} // namespace

VRadioInputProfile VRadioInputProfile::standard()
{
    // Thresholds count polling passes of about 1 ms: 1000 is roughly one second, and the 3000 of
    // key 116 roughly three.
    const quint32 kLong = 1000;
    // Fields not set below keep the struct's defaults: volume axis 1 (absent from the wheels), no
    // tuning-step key, null hooks.
    VRadioInputProfile p;
    p.detectors = { { 221, kLong }, { 207, kLong }, { 222, kLong }, { 220, kLong }, { 192, kLong },
                    { 193, kLong }, { 194, kLong }, { 198, kLong }, { 200, kLong }, { 199, kLong },
                    { 116, 3000 },  { 216, kLong }, { 208, kLong }, { 209, kLong } };
    // Each code here also needs its entry in the detectors, because the digit is sent on a
    // detected click.
    p.ctrlDigits = { { 192, 1 }, { 193, 2 }, { 194, 3 }, { 198, 4 }, { 199, 5 }, { 200, 6 } };
    for (const VRadioHandKey& k : kStandardHandKeys)
        p.handKeys.append(k);
    // No Qt modifier has the value 1: the dispatcher knows the main tuning
    // knob by it.
    p.wheels = { { 0, 1, Qt::AltModifier },
                 { 2, -1, Qt::NoModifier },
                 { 3, -1, Qt::KeyboardModifiers(Qt::KeyboardModifier(1)) } };
    p.modeKeys = { { 201, { 6, 7, 8, 9 } }, { 202, { 4, 5 } }, { 203, { 0, 1, 2, 3 } } };
    p.fmSquelchModes = { 8, 9 };
    p.powerOffCommand = QStringLiteral("stty -F /dev/ttyS1 1152000 && echo s > /dev/ttyS1 && poweroff");
    return p;
}

// The pointer leads into handKeys, so it lasts only until that vector changes or the profile goes
// away.
const VRadioHandKey* VRadioInputProfile::handKey(quint32 code) const
{
    for (const VRadioHandKey& k : handKeys)
        if (k.code == code)
            return &k;
    return nullptr;
}

int VRadioInputProfile::ctrlDigit(quint16 code) const
{
    for (const CtrlDigit& c : ctrlDigits)
        if (c.code == code)
            return c.digit;
    return 0;
}

int VRadioInputProfile::nextMode(quint16 code, int mode) const
{
    for (const ModeKey& k : modeKeys) {
        if (k.code != code || k.modes.isEmpty())
            continue;
        const int i = k.modes.indexOf(mode);
        // With key 202 and its modes 4 and 5, mode 4 gives 5, mode 5 wraps to 4 ((1 + 1) % 2 = 0),
        // and mode 0, not in the list, gives 4.
        return i < 0 ? k.modes.first() : k.modes.at((i + 1) % k.modes.size());
    }
    return -1;
}
