#pragma once

#include "dialogbluetoothprofile.h"

class QObject;
class QWidget;
class VParamAdmin;

namespace kr530 {

class VBluetooth;

// The older panel's differences: one environment box (module, service and
// bluetoothctl power, discoverable and pairable on, "sleep 2") staying 2 s,
// the wait box staying 2 s too, no readiness tests (the manager is asked
// and the boxes show even without an adapter), the title's address kept
// from the last set-up, the scan-state step on the first tick, and the hand
// microphone's LOCK key to the panel base.
DialogBluetoothProfile bluetoothPanelProfile();

// The system menu's BLUETOOTH entry: the panel over the whole menu, run
// modally and deleted afterwards. The manager is the main window's (the
// menu's parent's) child.
void openBluetoothPanel(QWidget* menu, VParamAdmin* store);

// The delayed start's manager, a child of the window; switched on in the
// background when "bten" is set. Its static hasBluetoothConnected() feeds the icon.
VBluetooth* startBluetoothManager(QObject* window, VParamAdmin* store);

} // namespace kr530
