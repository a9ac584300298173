#pragma once

class VRadioSystemSetting;

namespace kr530 {

// FIRMWARE UPGRADE: the upgrade dialog with the menu as its only parent, at
// the menu's geometry. Nothing is connected to the window: the dialog
// reaches the board through the device layer itself.
void openFirmwareUpgrade(VRadioSystemSetting* menu);

} // namespace kr530
