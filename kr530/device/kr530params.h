#pragma once

#include <QString>

class VParamAdmin;

// The small getters the older window reads the older store by.
namespace kr530 {

// The front VFO row's AGC text: "AGC-" followed by "S" (agc 1), "F" (2),
// "A" (3), "U" (4), else "-".
QString agcName(int agc);

// Where the signal sits against the tuned frequency, in Hz: CW the pitch
// ("cwtone"), CWR minus it, AM and NFM 50, other modes 0. The band scope
// draws the passband moved by it.
int modeFreqOffset(const VParamAdmin& store, int mode);
// The same for the front VFO's mode.
int modeFreqOffset(const VParamAdmin& store);

// "rxvol".
int rxVolume(const VParamAdmin& store);

} // namespace kr530
