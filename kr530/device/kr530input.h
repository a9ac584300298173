#pragma once

#include "vradioinputprofile.h"

namespace kr530 {

// The older radio's front panel and hand microphone: its thirteen keys with
// click and long press (the power key among them, held three times as long),
// its menu keys, its microphone codes (TUNE and X acting as keys 209 and
// 207), the mode and tuning-step keys and its two wheel knobs. The actions
// the device record takes itself (built-in PTT, power-off) are left empty
// here: the record fills them in (vradio_input_profile()).
VRadioInputProfile inputProfile();

} // namespace kr530
