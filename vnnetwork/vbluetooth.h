#pragma once

#include "vbluezmanager.h"

// The newer model's Bluetooth manager: its 1 s poll finds the default
// adapter, registers the pairing agent, powers the adapter on, discovers
// devices at -70 dBm or stronger and reports what changed; it notices the
// adapter's and the bus's loss and searches again. Connecting, the device
// list and the pairing window are the shared body's (VBluezManager).
class VBluetooth : public VBluezManager
{
    Q_OBJECT

public:
    explicit VBluetooth(QObject* parent);
    ~VBluetooth() override;

    static bool isBluetoothReady();
    static bool hasBluetoothConnected();

    bool isReady() const override { return isBluetoothReady(); }

public slots:
    void slot_timeOut() override;
    // Without an adapter and agent a request only reports state 0.
    void connectDevice(QString& address) override;
    void disconnectDevice(QString& address) override;

private:
    // Acquires the adapter and the agent and starts discovery (searching tick).
    bool acquireAdapter();
    // Frees adapter and agent after BlueZ lost them; the list keeps its entries.
    void releaseAdapter();
    // The connection with BlueZ's signals watched, and without.
    void openWatchedConnection();
    void closeWatchedConnection();
    void watchBluez();
    void unwatchBluez();
    // A refused request: state 0, reported by the next tick.
    static bool refuseWithoutAdapter();

    guint interfacesRemovedId = 0;
    guint nameWatchId = 0;
    gulong closedHandler = 0;
    // Set from GLib callbacks, handled by the next tick.
    static bool adapterLost;
};
