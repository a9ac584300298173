#pragma once

#include "vbluezmanager.h"

#include <functional>

// The newer model's Bluetooth manager: its 1 s poll looks for the default
// adapter without waiting for BlueZ (one lookup out at a time, its answer
// handled from the window's event loop), registers the pairing agent and,
// while Bluetooth is switched on, powers the adapter and discovers devices at
// -70 dBm or stronger (switched off, the adapter is powered off and nothing
// is searched); it reports what changed; it notices the adapter's and the
// bus's loss and searches again. Connecting, the device list and the pairing
// window are the shared body's (VBluezManager).
class VBluetooth : public VBluezManager
{
    Q_OBJECT

public:
    // `switchedOn` tells whether the operator's switch wants Bluetooth; the
    // poll reads it each time and brings the adapter to it.
    VBluetooth(QObject* parent, std::function<bool()> switchedOn);
    ~VBluetooth() override;

    static bool isBluetoothReady();
    static bool hasBluetoothConnected();

    bool isReady() const override { return isBluetoothReady(); }

public slots:
    void slot_timeOut() override;
    // Without an adapter and agent a request only reports state 0.
    void connectDevice(QString& address) override;
    void disconnectDevice(QString& address) override;
    // Powers the adapter and starts discovery, or stops both.
    void setPowerState(bool on) override;

private:
    // The searching tick's lookup found one: acquired, then reported at once.
    void adapterFound(vble_adapter* found) override;
    // Takes the adapter found, acquires the agent and, switched on, starts
    // discovery.
    void acquireAdapter(vble_adapter* found);
    // Brings the adapter to the switch when it differs from what was applied.
    void followSwitch();
    // Quiet: the poll retries every second while there is no bus.
    void openWatchedConnection() { openConnection(false); }
    void connectionOpened() override;
    // A refused request: state 0, reported by the next tick.
    static bool refuseWithoutAdapter();

    std::function<bool()> switchedOn;
    bool appliedOn = false;   // what the adapter was last brought to
};
