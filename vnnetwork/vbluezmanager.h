#pragma once

#include "vbluetoothbase.h"

#include "adapter.h"
#include "agent.h"
#include "characteristic.h"
#include "descriptor.h"
#include "device.h"

#include <QAtomicInt>
#include <QMutex>
#include <QTimer>

// The body both models' Bluetooth managers share: the class-wide state the
// BLE library's callbacks write (the callbacks are plain functions), the
// device list, discovery, connecting, the operator's pairing window, the
// manager's own bus connection with BlueZ watched on it, the adapter lookup,
// letting a lost adapter go and the flag-file reader. A manager adds when
// it looks for the adapter and registers the agent (its poll or its power
// switch) and what its poll watches.
//
// Everything runs on the GUI thread, whose event loop must dispatch GLib's
// default context (Qt's GLib dispatcher). The callbacks change the state
// under the class mutex; reportChanges() copies it under the mutex and emits
// after, so a receiver may spin a nested event loop.
//
// Pairing goes to the operator: the agent's requests are accepted only for
// the device of an open pairing window (openPairingWindow(), opened by the
// panel's CONNECT, closed once that device bonds, its attempt fails or after
// 120 s), and only after the operator's answer; every other request is
// rejected.
class VBluezManager : public VBluetoothBase
{
    Q_OBJECT

public:
    ~VBluezManager() override;

    // Whether the flag file (a system path) reads '1' first; a missing or
    // unreadable file counts as clear and is logged with `name`.
    static bool readFlagFile(const QString& path, const char* name);
    // The radio module is powered: "/usr/tmp/vavided/.pwrflag".
    static bool isBluetoothPowerOn();

    const btdevice_list_t& devices() const override { return deviceList; }
    bool isDeviceConnected(const QString& address) override;
    QString defaultControllerMac() override;

    // The manager's own bus connection (null without a bus).
    GDBusConnection* dbusConnection() const { return connection; }
    // Whether a connect to the bus is out.
    bool isConnecting() const { return connecting != nullptr; }
    // Whether a lookup for the adapter is out.
    bool isSearching() const { return searching != nullptr; }
    // Connects asked by any manager and not answered yet (those of managers
    // gone included).
    static int connectsOut() { return pendingConnects.loadAcquire(); }

    // The pairing window's device path, empty while none is open.
    static QString pairingWindowPath();

    // Class-wide state (read by the panel through the signals).
    static vble_adapter* adapter;
    static vble_agent* agent;
    static QMap<QString, btdevice_info_t> deviceList;
    static QMutex mutex;
    static qint32 discoveryState;
    static qint32 connectionState;
    static qint32 errorCode;
    static QString errorMessage;
    static bool powerState;
    static bool scanFinished;
    static bool isDiscoveryStateChanged;
    static bool isConnectionStateChanged;
    static bool isPowerStateChanged;
    static int instanceCount;

    // Library callbacks.
    static AgentAnswer on_request_authorization(vble_agent* agent, vble_device* device);
    static AgentAnswer on_request_passkey(vble_agent* agent, vble_device* device, guint32* passkey);
    static AgentAnswer on_request_confirmation(vble_agent* agent, vble_device* device, guint32 passkey);
    static AgentAnswer on_request_pincode(vble_agent* agent, vble_device* device, const char* pincode);
    static AgentAnswer on_authorize_service(vble_agent* agent, vble_device* device, const char* uuid);
    static void on_display_code(vble_agent* agent, vble_device* device, const char* code);
    static void on_request_cancelled(vble_agent* agent);
    static void on_powered_state_changed(vble_adapter* adapter, gboolean state);
    static void on_scan_result(vble_adapter* adapter, vble_device* device);
    static void on_discovery_state_changed(vble_adapter* adapter, DiscoveryState state, const GError* error);
    static void on_device_removed(vble_adapter* adapter, vble_device* device);
    static void on_connection_state_changed(vble_device* device, ConnectionState state, const GError* error);
    static void on_services_resolved(vble_device* device);
    static void on_bonding_state_changed(vble_device* device, BondingState new_state, BondingState old_state,
                                         const GError* error);
    static void on_notify(vble_characteristic* characteristic, const GByteArray* byteArray);
    static void on_notification_state_changed(vble_characteristic* characteristic, const GError* error);
    static void on_desc_read(vble_descriptor* descriptor, const GByteArray* byteArray, const GError* error);

public slots:
    // The 1 s poll.
    virtual void slot_timeOut() = 0;
    void startDiscovering() override;
    void stopDiscovering() override;
    // An address not in the list, or one BlueZ no longer knows, only warns.
    void connectDevice(QString& address) override;
    void disconnectDevice(QString& address) override;
    bool isPairingWindowOpen() const override;
    void openPairingWindow(const QString& address) override;
    void closePairingWindow() override;
    void answerPairing(bool yes) override;
    void supplyPasskey(quint32 passkey) override;

protected:
    // `tag` names the manager in the library's log lines; the adapter's
    // power changes are logged at `poweredLevel`.
    VBluezManager(QObject* parent, const char* tag, int poweredLevel);

    // The agent that answers BlueZ for this manager: the class-wide one
    // unless the manager hands in its own slot.
    vble_agent* pairingAgent() const { return *agentSlot; }
    void useOwnAgentSlot(vble_agent** slot) { agentSlot = slot; }

    // Starts opening the manager's own bus connection when there is none
    // and none is being opened (never GLib's shared one: losing the bus
    // must not end the program, and closing it must not pull it from under
    // other users). Under a sysroot the bus is the rooted one unless an
    // address is given. The connect never waits: its answer comes through
    // GLib's default context, watches BlueZ on the connection and calls
    // connectionOpened() once open; a failure is logged unless `logFailure`
    // is false. Returns whether the connection is open now.
    bool openConnection(bool logFailure = true);
    // Also drops a connect and an adapter lookup still out.
    void closeConnection();
    // The connection has just been opened (through openConnection()).
    virtual void connectionOpened() {}

    // Asks BlueZ for the default adapter without waiting, unless a lookup
    // is still out: one at a time, dropped with the connection (so a late
    // answer reaches nothing). An answer that finds one calls adapterFound(),
    // whose adapter is the manager's to keep or free; none calls nothing.
    void searchAdapter();
    virtual void adapterFound(vble_adapter* found) = 0;
    // Set once the adapter in use went with BlueZ: its object removed,
    // BlueZ's name lost its owner (stopped or restarted) or the bus closed.
    // The manager releases it from its poll and looks again.
    static bool adapterLost;
    // Frees the lost adapter and this manager's agent (registered with the
    // BlueZ that went); the list keeps its entries.
    void releaseAdapter();

    // Whether an adapter is in use and at least one device is connected.
    static bool anyDeviceConnected();
    // Frees the class adapter and this manager's agent (from a manager's destructor).
    void freeAdapterAndAgent();

    // A new agent at "/org/bluez/VbleAgent" (KeyboardDisplay) on the class
    // adapter with the pairing callbacks; this manager owns the pairing.
    vble_agent* createAgent();
    // The class adapter's callbacks; powered on or off as `powered` says;
    // the discovery filter at `rssi` dBm.
    void setUpAdapter(gint16 rssi, bool powered);
    // Every connected device of `adapter` listed connected and paired (the
    // caller holds the mutex). Returns how many there were.
    static int markConnectedDevices(vble_adapter* adapter);
    // Emits what the callbacks flagged: the list; the list and the
    // discovery state; the list and the connection state.
    void reportChanges();
    // The entry's current library record, looked up by address.
    vble_device* currentDevice(const QString& address);
    // The same for a listed address, kept in the entry; null (warned) for
    // an address not listed or no longer known.
    vble_device* listedDevice(const QString& address);

    QTimer timer;
    GDBusConnection* connection = nullptr;

    static const char* logTag;
    static int poweredLogLevel;

private:
    static void onConnected(GObject* source, GAsyncResult* result, gpointer self);
    static void onAdapterFound(vble_adapter* found, gpointer self);
    // BlueZ's signals on the connection, so the poll never waits on a
    // stalled BlueZ to learn it went.
    void watchBluez();
    void unwatchBluez();

    // The connect and the lookup still out (null: none); cancelled when the
    // manager goes, so a late answer reaches nothing.
    GCancellable* connecting = nullptr;
    GCancellable* searching = nullptr;
    guint interfacesRemovedId = 0;
    guint nameWatchId = 0;
    gulong closedHandler = 0;
    vble_agent** agentSlot = &agent;
    bool logConnectFailure = true;
    static QAtomicInt pendingConnects;

    // Pairing: answers a request now or keeps it for the operator.
    static AgentAnswer askOperator(int kind, vble_device* device, const QString& code);
    void endPendingRequest();

    QTimer pairingTimer;
    // The pairing window and the request waiting for the operator.
    static VBluezManager* pairingOwner;
    static QString pairingPath;
    static bool pairingYes;
    static int pendingKind;
};
