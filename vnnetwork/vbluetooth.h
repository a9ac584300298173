#pragma once

#include "vbluetoothbase.h"

#include "adapter.h"
#include "agent.h"
#include "characteristic.h"
#include "descriptor.h"
#include "device.h"

#include <QMutex>
#include <QTimer>

// The newer model's Bluetooth manager: finds the default adapter through the
// BLE library, registers the pairing agent, powers the adapter on, discovers
// devices at -70 dBm or stronger, connects and disconnects on request and
// reports what changed once a second. Its state is class-wide: the library's
// callbacks are plain functions. Everything runs on the GUI thread, whose
// event loop must dispatch GLib's default context (Qt's GLib dispatcher).
//
// Pairing goes to the operator: the agent's requests are accepted only for
// the device of an open pairing window (openPairingWindow(), opened by the
// panel's CONNECT, closed by that attempt's state 0 or 1 and after 120 s),
// and only after the operator's answer; every other request is rejected.
class VBluetooth : public VBluetoothBase
{
    Q_OBJECT

public:
    explicit VBluetooth(QObject* parent);
    ~VBluetooth() override;

    static bool isBluetoothReady();
    static bool hasBluetoothConnected();
    static bool isBluetoothPowerOn();

    bool isReady() const override { return isBluetoothReady(); }
    const btdevice_list_t& devices() const override { return deviceList; }
    bool isDeviceConnected(const QString& address) override;
    QString defaultControllerMac() override;

    // The manager's own bus connection (null without a bus).
    GDBusConnection* dbusConnection() const { return connection; }

    // The pairing window's device path, empty while none is open.
    static QString pairingWindowPath();

    // Class-wide state (read by the panel through the signals' references).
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
    void slot_timeOut();
    void startDiscovering() override;
    void stopDiscovering() override;
    void connectDevice(QString& address) override;
    void disconnectDevice(QString& address) override;
    void setPowerState(bool on) override;
    bool isPairingWindowOpen() const override;
    void openPairingWindow(const QString& address) override;
    void closePairingWindow() override;
    void answerPairing(bool yes) override;
    void supplyPasskey(quint32 passkey) override;

private:
    // Acquires the adapter and the agent and starts discovery (searching tick).
    bool acquireAdapter();
    // Frees adapter and agent after BlueZ lost them; the list keeps its entries.
    void releaseAdapter();
    void reportChanges();
    // The manager's own bus connection: opened at start and again after the
    // bus went away; closed with its watches.
    void openConnection();
    void closeConnection();
    void watchBluez();
    void unwatchBluez();
    // The entry's current library record, looked up by address.
    vble_device* currentDevice(const QString& address);
    // Pairing: answers a request now or keeps it for the operator.
    static AgentAnswer askOperator(int kind, vble_device* device, const QString& code);
    void endPendingRequest();

    QTimer timer;
    QTimer pairingTimer;
    GDBusConnection* connection = nullptr;
    guint interfacesRemovedId = 0;
    guint nameWatchId = 0;
    gulong closedHandler = 0;
    // Set from GLib callbacks, handled by the next tick.
    static bool adapterLost;
    // The pairing window and the request waiting for the operator.
    static VBluetooth* pairingOwner;
    static QString pairingPath;
    static bool pairingYes;
    static int pendingKind;
};
