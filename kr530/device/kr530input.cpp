#include "kr530input.h"

namespace kr530 {

VRadioInputProfile inputProfile()
{
    const quint32 kLong = 1000;
    VRadioInputProfile p;
    p.detectors = { { 213, kLong }, { 207, kLong }, { 214, kLong }, { 208, kLong }, { 192, kLong },
                    { 198, kLong }, { 193, kLong }, { 199, kLong }, { 200, kLong }, { 194, kLong },
                    { 116, 3000 },  { 216, kLong }, { 209, kLong } };
    p.ctrlDigits = { { 192, 1 }, { 198, 2 }, { 193, 3 }, { 199, 4 }, { 194, 5 }, { 200, 6 } };
    // The older microphone has a part of the newer one's codes; its TUNE key
    // also acts as the tuner key 209.
    const VRadioInputProfile standard = VRadioInputProfile::standard();
    for (quint32 code : { 0x22, 0xE1, 0xE2, 0xE4, 0x61, 0x62, 0x64, 0xA1, 0xA2, 0xA4, 0x21, 0x84, 0x04, 0x48,
                          0x44, 0x24, 0x28, 0xC1, 0xC2, 0xC4, 0x81, 0x82, 0xE8, 0x68, 0xA8 }) {
        VRadioHandKey k = *standard.handKey(code);
        if (code == 0xC2)
            k.frontCode = 209;
        p.handKeys.append(k);
    }
    // The tuning knob turns against its delta, the multi-function knob with it.
    p.wheels = { { 0, -1, Qt::AltModifier }, { 2, 1, Qt::NoModifier } };
    p.modeKeys = { { 201, { 6, 7 } }, { 202, { 4, 5 } }, { 203, { 0, 1, 2, 3 } } };
    p.tuningStepKey = 215;
    p.powerOffCommand = QStringLiteral("poweroff");
    return p;
}

} // namespace kr530
