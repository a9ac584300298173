#pragma once

#include "vcommandqueue.h"

class VCommandSequence;
class VParamAdmin;

// The built-in Wi-Fi/Bluetooth module is switched only through its command
// queue, so every switch keeps the operator's order. A switch-off that waits
// there reads the store when its turn comes: once Wi-Fi or Bluetooth is
// wanted again ("wifien", "bten"), the module stays on.
class VModuleSwitch
{
public:
    // "wifien" or "bten" is set, read now.
    static bool wanted(VParamAdmin* store);
    // Guards read when the line's turn comes: neither radio is wanted;
    // Bluetooth is not wanted.
    static VCommandQueue::Guard whileNeitherWanted(VParamAdmin* store);
    static VCommandQueue::Guard whileBluetoothOff(VParamAdmin* store);
    // `item` ("wifien", "bten") still set when the line's turn comes: a
    // switch-on left queued is skipped once a later switch-off has superseded
    // it.
    static VCommandQueue::Guard whileSet(VParamAdmin* store, const char* item);

    // The module switched off in the background, behind what its queue
    // holds: "usrbluetooth stop" first when asked (skipped once Bluetooth is
    // wanted), then "rfswitch off" (skipped once either radio is), each a
    // switch-off a quit lets finish. The sequence deletes itself when done.
    static VCommandSequence* switchOffInBackground(VParamAdmin* store, bool stopBluetooth);

    // Lines of the module run in the background behind what its queue
    // holds, each skipped when `guard` says no at its turn. The sequence
    // deletes itself when done.
    static VCommandSequence* runInBackground(const QStringList& lines, VCommandQueue::Guard guard);

    static const char* const kRfSwitchOff;
    static const char* const kBluetoothStop;
    // Wi-Fi leaves its network (and NetworkManager does not join again by
    // itself).
    static const char* const kWifiDisconnect;
};
