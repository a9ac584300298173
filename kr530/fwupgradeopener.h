#pragma once

class QWidget;

namespace kr530 {

// The system menu's UPGRADE entry: the firmware-upgrade dialog on the
// device record's loader entry, run modally and deleted when closed.
// Returns the dialog's result.
int openFirmwareUpgrade(QWidget* parent);

} // namespace kr530
