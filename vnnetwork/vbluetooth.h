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
    // Whether a lookup for the adapter is out.
    bool isSearching() const { return searching != nullptr; }

public slots:
    void slot_timeOut() override;
    // Without an adapter and agent a request only reports state 0.
    void connectDevice(QString& address) override;
    void disconnectDevice(QString& address) override;
    // Powers the adapter and starts discovery, or stops both.
    void setPowerState(bool on) override;

private:
    // Asks BlueZ for the default adapter unless a lookup is still out
    // (searching tick); its answer acquires it.
    void searchAdapter();
    static void onAdapterFound(vble_adapter* found, gpointer self);
    // Takes the adapter found, acquires the agent and, switched on, starts
    // discovery.
    void acquireAdapter(vble_adapter* found);
    // Brings the adapter to the switch when it differs from what was applied.
    void followSwitch();
    // Frees adapter and agent after BlueZ lost them; the list keeps its entries.
    void releaseAdapter();
    // The connection with BlueZ's signals watched (once its connect is
    // answered), and without.
    void openWatchedConnection();
    void connectionOpened() override;
    void closeWatchedConnection();
    void watchBluez();
    void unwatchBluez();
    // A refused request: state 0, reported by the next tick.
    static bool refuseWithoutAdapter();

    std::function<bool()> switchedOn;
    bool appliedOn = false;   // what the adapter was last brought to
    guint interfacesRemovedId = 0;
    guint nameWatchId = 0;
    gulong closedHandler = 0;
    // The adapter lookup still out (null: none); cancelled when the
    // connection closes, so a late answer reaches nothing.
    GCancellable* searching = nullptr;
    // Set from GLib callbacks, handled by the next tick.
    static bool adapterLost;
};
