#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QKeyEvent;

// What a model's Bluetooth panel does its own way, handed in by the opener.
struct DialogBluetoothProfile
{
    // The environment box's command lines when Bluetooth is switched on.
    // When `environmentSwitch` names a "wparam" item that reads 0,
    // `environmentOff` runs instead, as a switch-off (a quit lets it finish);
    // an empty name: always `environmentOn`.
    QStringList environmentOn;
    QStringList environmentOff;
    QString environmentSwitch;
    // 100 ms ticks the environment and wait boxes stay after their last command.
    int lingerTicks = 0;
    // Scans and CONNECT need the manager's adapter and agent; without them
    // they do nothing (false: the manager is asked anyway and the boxes show).
    bool checksReadiness = true;
    // Each status refresh reads the controller's address again (false: the
    // address read by the last environment set-up stays in the title).
    bool refreshAsksAddress = true;
    // The first scan-timing tick also runs the scan-state step.
    bool scanStepOnFirstTick = false;
    // A key besides F1 to F5 that goes to the panel base.
    std::function<bool(const QKeyEvent&)> panelKey;

    // The newer model's panel: "rfswitch" by "inter_wifi_bt", Ctrl+L.
    static DialogBluetoothProfile standard();
};
