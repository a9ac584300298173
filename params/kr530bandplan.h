#pragma once

#include "vbandplan.h"

// The older radio's band plan: its eleven amateur bands from 160 m to 6 m
// and the stretches around them, 23 rows in all (row 2k + 1 is band k, the
// even rows lie below, between and above the bands), each row's default
// setting being its band-stack slot's.
namespace kr530 {

VBandPlanTable bandPlanTable();

} // namespace kr530
