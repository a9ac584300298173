#pragma once

class VRadioSystemSetting;

namespace kr530 {

// FIRMWARE UPGRADE: the upgrade dialog on the device record's loader entry
// (GPIO into the boot loader; the record pauses its own reader), with the
// menu as its only parent, at the menu's geometry, run modally. Nothing is
// connected to the window.
void openFirmwareUpgrade(VRadioSystemSetting* menu);

} // namespace kr530
