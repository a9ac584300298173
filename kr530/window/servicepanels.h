#pragma once

#include "dialogfactorymode.h"

namespace kr530 {

class MainWidget;

// The service panels the window opens, each modal and deleted once closed.
//
// The SWR sweep (tools menu): over the band scope, 800 pixels wide, down to
// the window's bottom. The window's SWR readings feed it, and its transmit
// and next-point requests go to the window's slots.
void openSwrScanner(MainWidget* window);
// The factory calibration dialog (ENTER held, with the factory mode of the
// manufacturing file): at the band scope's left, y 300, 800 wide, down to
// the window's bottom. It reads and writes the board's calibration block
// itself and keys through the device layer; none of its signals is
// connected.
void openFactoryMode(MainWidget* window);

// The calibration dialog on the older board: biases from the board's block
// and sent in the register block while in factory mode (not posted), the
// block written on each band change, Save as write and commit, Exit without
// saving, the small knob by ones and the tuning knob by tens (not on the
// biases), the older presets and limits, no frequency check on ENTER.
DialogFactoryModeProfile factoryModeProfile();

} // namespace kr530
