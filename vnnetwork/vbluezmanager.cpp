/*
 * Keeps one process-wide picture of the adapter, agent and devices in static members, which the
 * library's plain-function callbacks fill and a one-second timer reports. Start-up is a chain of
 * answers: openConnection() leads to onConnected(), the derived manager then calls
 * searchAdapter(), and onAdapterFound() hands over the adapter for createAgent() and
 * setUpAdapter(). Callbacks change the shared state under the mutex and raise flags;
 * reportChanges() turns the flags into signals. A lost BlueZ merely raises adapterLost, on which
 * the derived manager calls releaseAdapter(). Pending bus calls carry the manager's pointer, so
 * closeConnection() must cancel them before the manager goes.
 */
#include "vbluezmanager.h"

#include "logger.h"
#include "parser.h"
#include "privatesystembus.h"
#include "service.h"
#include "vpaths.h"

#include <QAbstractEventDispatcher>
#include <QDebug>
#include <QMutexLocker>

#include <fcntl.h>
#include <unistd.h>

namespace {

const char kAgentPath[] = "/org/bluez/VbleAgent";
const int kPollMs = 1000;
// A BlueZ that does not answer the adapter lookup in this time has no
// adapter yet; the manager asks again later.
const gint kLookupTimeoutMs = 2000;
// Written in lower case because on_notify() compares it with g_strcmp0(), which is case sensitive.
const char kTemperatureMeasurement[] = "00002a1c-0000-1000-8000-00805f9b34fb";

// Library strings may be null; passing null to a "%s" format is undefined, so they go through here
// first.
const char* text(const char* s) { return s ? s : ""; }

const char* connectionStateName(ConnectionState state)
{
    switch (state) {
    case DISCONNECTED:
        return "DISCONNECTED";
    case CONNECTED:
        return "CONNECTED";
    case CONNECTING:
        return "CONNECTING";
    case DISCONNECTING:
        return "DISCONNECTING";
    }
    return "UNKNOWN";
}

// Overwrites the entry with the library's current values. The strings are copied and outlive the
// record, while the handle is borrowed and is cleared again by on_device_removed(). Takes no lock
// itself: the callers hold the mutex.
void fill(btdevice_info_t& entry, vble_device* device)
{
    entry.device = device;
    entry.address = QString::fromUtf8(text(vble_device_get_address(device)));
    entry.name = QString::fromUtf8(text(vble_device_get_name(device)));
    entry.alias = QString::fromUtf8(text(vble_device_get_alias(device)));
    entry.connection = vble_device_get_connection_state(device);
    entry.paired = vble_device_get_paired(device);
    entry.trusted = vble_device_get_trusted(device);
}

} // namespace

// Static because the library's callbacks here are plain functions without a manager pointer. Two
// managers alive together would share this state, and the destructor of either resets it.
vble_adapter* VBluezManager::adapter = nullptr;
vble_agent* VBluezManager::agent = nullptr;
QMap<QString, btdevice_info_t> VBluezManager::deviceList;
QMutex VBluezManager::mutex;
qint32 VBluezManager::discoveryState = 0;
qint32 VBluezManager::connectionState = 0;
qint32 VBluezManager::errorCode = 0;
QString VBluezManager::errorMessage;
bool VBluezManager::powerState = false;
bool VBluezManager::scanFinished = false;
bool VBluezManager::isDiscoveryStateChanged = false;
bool VBluezManager::isConnectionStateChanged = false;
bool VBluezManager::isPowerStateChanged = false;
int VBluezManager::instanceCount = 0;
bool VBluezManager::adapterLost = false;
// Connects started and not yet answered, cancelled ones included, so it can stay above zero after
// closeConnection().
QAtomicInt VBluezManager::pendingConnects;
const char* VBluezManager::logTag = "VBluetooth";
int VBluezManager::poweredLogLevel = LOG_INFO;

VBluezManager::VBluezManager(QObject* parent, const char* tag, int poweredLevel)
    : VBluetoothBase(parent)
{
    // Also static: the manager built last decides the tag and level for the callbacks' log lines.
    logTag = tag;
    poweredLogLevel = poweredLevel;
    // The library's replies and signals come through GLib's default context;
    // an event loop that does not dispatch it leaves every callback silent.
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    // Just logged, construction goes on: the manager exists, but its lookups would get no answer
    // under such a loop.
    if (!dispatcher || !dispatcher->inherits("QEventDispatcherGlib"))
        qCritical() << "[ERR] The event loop does not dispatch GLib: no Bluetooth callback will run";
    pairingTimer.setSingleShot(true);
    connect(&pairingTimer, &QTimer::timeout, this, &VBluezManager::closePairingWindow);
    connect(&timer, &QTimer::timeout, this, &VBluezManager::slot_timeOut);
    timer.start(kPollMs);
    ++instanceCount;
}

// The manager's own adapter and agent are freed by the manager before this runs.
VBluezManager::~VBluezManager()
{
    timer.stop();
    // The static callbacks reach a manager through pairingOwner. Left set, the next pairing event
    // would call into a destroyed object.
    if (pairingOwner == this) {
        pairingOwner = nullptr;
        pairingPath.clear();
        pairingYes = false;
        pendingKind = 0;
    }
    // Cancels the pending connect and lookup, whose answers would otherwise arrive with a pointer
    // to this object.
    closeConnection();
    deviceList.clear();
    errorCode = 0;
    discoveryState = 0;
    connectionState = 0;
    errorMessage.clear();
    powerState = false;
    scanFinished = false;
    isPowerStateChanged = false;
    isConnectionStateChanged = false;
    isDiscoveryStateChanged = false;
    adapter = nullptr;
    agent = nullptr;
    adapterLost = false;
    if (instanceCount > 0)
        --instanceCount;
}

// True means the bus is open already and the caller may go on at once. False covers both a connect
// just started and one still out; success then arrives through connectionOpened(). After a failure
// `connecting` is clear again, so a later call retries.
bool VBluezManager::openConnection(bool logFailure)
{
    if (connection)
        return true;
    if (connecting)
        return false;
    logConnectFailure = logFailure;
    connecting = g_cancellable_new();
    // Counted before the call goes out, to pair with the deref() at the top of onConnected().
    pendingConnects.ref();
    vnOpenPrivateSystemBusAsync(connecting, &VBluezManager::onConnected, this);
    return false;
}

void VBluezManager::onConnected(GObject*, GAsyncResult* result, gpointer self)
{
    // Comes before the cancel test so that cancelled connects are counted down too.
    pendingConnects.deref();
    GError* error = nullptr;
    // A cancelled connect's manager may be gone: only its error is looked at.
    GDBusConnection* opened = vnOpenPrivateSystemBusFinish(result, &error, false);
    // `self` may dangle on this path and must not be used. A connection that opened just before
    // the cancel would have no owner, so its reference is dropped here.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        if (opened)
            g_object_unref(opened);
        g_error_free(error);
        return;
    }
    auto* manager = static_cast<VBluezManager*>(self);
    // Cleared before success or failure is looked at: while it is set, openConnection() refuses to
    // start another connect.
    g_clear_object(&manager->connecting);
    if (!opened) {
        if (manager->logConnectFailure)
            qDebug() << "no system bus:" << (error ? error->message : "");
        g_clear_error(&error);
        return;
    }
    g_clear_error(&error);
    // The manager takes over the reference; closeConnection() gives it back.
    manager->connection = opened;
    // Subscribed before connectionOpened() can start a lookup, so an adapter found through this
    // bus is watched from the start.
    manager->watchBluez();
    manager->connectionOpened();
}

// Leaves the manager as before the first openConnection(), ready to connect anew. A second call
// finds nothing to do, which lets a derived destructor and the base destructor both call it.
void VBluezManager::closeConnection()
{
    for (GCancellable** out : {&connecting, &searching}) {
        if (*out) {
            g_cancellable_cancel(*out);
            g_clear_object(out);
        }
    }
    // Must run while `connection` is still set, since the subscriptions are removed through it.
    unwatchBluez();
    if (!connection)
        return;
    // Closed by GDBus's own thread: the window never waits for its flush.
    g_dbus_connection_close(connection, nullptr, nullptr, nullptr);
    // The asynchronous close holds its own reference until it is done, so ours can go now.
    g_object_unref(connection);
    connection = nullptr;
}

// One lookup at a time; a call without a bus is ignored. The answer comes in onAdapterFound().
void VBluezManager::searchAdapter()
{
    if (searching || !connection)
        return;
    // An earlier loss concerns the previous adapter; left set, the poll would release the new one
    // at once.
    adapterLost = false;
    searching = g_cancellable_new();
    vble_adapter_get_default_async(connection, kLookupTimeoutMs, searching, &VBluezManager::onAdapterFound, this);
}

void VBluezManager::onAdapterFound(vble_adapter* found, gpointer self)
{
    // Not called once cancelled: the manager is there.
    auto* manager = static_cast<VBluezManager*>(self);
    // Cleared even when nothing was found, so the next searchAdapter() can ask again.
    g_clear_object(&manager->searching);
    // Ownership passes with the call: adapterFound() has to keep the adapter or free it.
    if (found)
        manager->adapterFound(found);
}

void VBluezManager::watchBluez()
{
    // Subscribed without an object path, so removals of devices arrive here as well and the
    // handler sorts them out.
    interfacesRemovedId = g_dbus_connection_signal_subscribe(
        connection, "org.bluez", "org.freedesktop.DBus.ObjectManager", "InterfacesRemoved", nullptr, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer) {
            // g_variant_get() requires a matching type, so a signal with another signature is
            // dropped before unpacking.
            if (!adapter || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oas)")))
                return;
            const gchar* path = nullptr;
            GVariantIter* ifaces = nullptr;
            // The "&" leaves `path` pointing into `parameters`, so it is not freed; the iterator
            // is allocated and is freed below.
            g_variant_get(parameters, "(&oas)", &path, &ifaces);
            const gchar* iface = nullptr;
            // Both tests are needed. With our adapter at /org/bluez/hci0, removal of Adapter1
            // there counts as a loss, while removal of Adapter1 at /org/bluez/hci1, or of another
            // interface at hci0, does not.
            while (g_variant_iter_loop(ifaces, "&s", &iface))
                if (g_str_equal(iface, "org.bluez.Adapter1") && g_str_equal(path, vble_adapter_get_path(adapter)))
                    adapterLost = true;
            g_variant_iter_free(ifaces);
        },
        nullptr, nullptr);
    // A restarted BlueZ is a new owner of the name: the adapter and the
    // agent's registration were the old one's.
    nameWatchId = g_bus_watch_name_on_connection(
        connection, "org.bluez", G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
        [](GDBusConnection*, const gchar*, gpointer) {
            // GLib also reports the name as vanished when it has no owner as the watch starts. No
            // adapter is held then, so that report changes nothing.
            if (adapter)
                adapterLost = true;
        },
        nullptr, nullptr);
    // The "+" turns the lambda into a plain function pointer, which G_CALLBACK can cast.
    closedHandler = g_signal_connect(connection, "closed", G_CALLBACK(+[](GDBusConnection*, gboolean, GError*, gpointer) {
                                         if (adapter)
                                             adapterLost = true;
                                     }),
                                     nullptr);
}

void VBluezManager::unwatchBluez()
{
    if (!connection)
        return;
    if (interfacesRemovedId)
        g_dbus_connection_signal_unsubscribe(connection, interfacesRemovedId);
    if (nameWatchId)
        g_bus_unwatch_name(nameWatchId);
    if (closedHandler)
        g_signal_handler_disconnect(connection, closedHandler);
    // Zero means not subscribed, so the ids are not removed twice and watchBluez() can fill them
    // for the next bus.
    interfacesRemovedId = nameWatchId = 0;
    closedHandler = 0;
}

// For a loss while the manager lives on: unlike freeAdapterAndAgent() it leaves the timer running
// and keeps the bus, so the poll can look for a new adapter. Call it with an adapter set and the
// mutex free, because the removal callback takes the mutex.
void VBluezManager::releaseAdapter()
{
    qDebug() << "[ERR] No adapter exists";
    closePairingWindow();
    // Clears every entry's handle through the device-removed callback.
    vble_adapter_free(adapter);
    adapter = nullptr;
    qDebug() << "[OK] Free Adapter";
    // The agent goes after the adapter. The slot may be a derived manager's own member, chosen
    // with useOwnAgentSlot(), hence the access through a pointer.
    if (*agentSlot) {
        vble_agent_free(*agentSlot);
        *agentSlot = nullptr;
        qDebug() << "[OK] Free Agent";
    }
    adapterLost = false;
}

// Judges by the first byte alone: "1" and "1\n" are true; "0", an empty file, or one that cannot
// be opened or read is false.
bool VBluezManager::readFlagFile(const QString& path, const char* name)
{
    // Held in a variable because open() uses a pointer into its buffer.
    const QByteArray mapped = VPaths::map(path).toLocal8Bit();
    const int fd = ::open(mapped.constData(), O_RDONLY);
    if (fd < 0) {
        qDebug().noquote() << QStringLiteral("can't open %1 file,").arg(QLatin1String(name)) << fd;
        return false;
    }
    char flag[2] = {0, 0};
    const ssize_t n = ::read(fd, flag, sizeof flag);
    ::close(fd);
    if (n < 0) {
        qDebug().noquote() << QStringLiteral("can't read %1,").arg(QLatin1String(name)) << n;
        return false;
    }
    return n > 0 && flag[0] == '1';
}

bool VBluezManager::isBluetoothPowerOn()
{
    return readFlagFile(QStringLiteral("/usr/tmp/vavided/.pwrflag"), "pwrflag");
}

// Answers from the list as last updated, without asking BlueZ; an unknown address counts as not
// connected.
bool VBluezManager::isDeviceConnected(const QString& address)
{
    auto it = deviceList.constFind(address);
    return it != deviceList.constEnd() && it->connection == CONNECTED;
}

QString VBluezManager::defaultControllerMac()
{
    return adapter ? QString::fromUtf8(text(vble_adapter_get_address(adapter))) : QString();
}

bool VBluezManager::anyDeviceConnected()
{
    if (!adapter)
        return false;
    // Asks the library rather than deviceList, so the poll notices a change that no callback
    // recorded.
    GList* connected = vble_adapter_get_connected_devices(adapter);
    const bool any = connected != nullptr;
    // Frees the list cells alone; the device records stay the library's.
    g_list_free(connected);
    return any;
}

// A derived destructor has to call this itself: agentSlot may point to its member, which no longer
// exists when the base destructor runs.
void VBluezManager::freeAdapterAndAgent()
{
    // Stopped first so that no further tick polls an adapter that has been freed.
    timer.stop();
    if (!adapter)
        return;
    vble_adapter_free(adapter);
    adapter = nullptr;
    if (*agentSlot)
        vble_agent_free(*agentSlot);
    *agentSlot = nullptr;
}

// Needs `adapter` set. The manager that created the latest agent becomes pairingOwner, the one to
// which the static callbacks report pairing.
vble_agent* VBluezManager::createAgent()
{
    vble_agent* created = vble_agent_create(adapter, kAgentPath, KEYBOARD_DISPLAY);
    vble_agent_set_request_authorization_cb(created, on_request_authorization);
    vble_agent_set_request_passkey_cb(created, on_request_passkey);
    vble_agent_set_request_confirmation_cb(created, on_request_confirmation);
    vble_agent_set_request_pincode_cb(created, on_request_pincode);
    vble_agent_set_authorize_service_cb(created, on_authorize_service);
    vble_agent_set_display_cb(created, on_display_code);
    vble_agent_set_cancel_cb(created, on_request_cancelled);
    pairingOwner = this;
    return created;
}

// The callbacks are set before the power is touched, so the change made here is reported through
// them. Power is switched just when it differs from the state asked for.
void VBluezManager::setUpAdapter(gint16 rssi, bool powered)
{
    vble_adapter_set_powered_state_cb(adapter, on_powered_state_changed);
    vble_adapter_set_discovery_cb(adapter, on_scan_result);
    vble_adapter_set_discovery_state_cb(adapter, on_discovery_state_changed);
    vble_adapter_set_device_removed_cb(adapter, on_device_removed);
    const bool poweredNow = vble_adapter_get_powered_state(adapter);
    if (powered && !poweredNow)
        vble_adapter_power_on(adapter);
    else if (!powered && poweredNow)
        vble_adapter_power_off(adapter);
    vble_adapter_set_discovery_filter(adapter, rssi, nullptr, nullptr);
}

// Takes no lock: a caller that shares the list with callbacks holds the mutex. Returns how many
// devices are connected, 0 for a null adapter.
int VBluezManager::markConnectedDevices(vble_adapter* from)
{
    GList* connected = from ? vble_adapter_get_connected_devices(from) : nullptr;
    int count = 0;
    for (GList* l = connected; l; l = l->next, ++count) {
        vble_device* d = static_cast<vble_device*>(l->data);
        // operator[] adds an entry for a device not listed yet, so one connected before any scan
        // appears too.
        btdevice_info_t& entry = deviceList[QString::fromUtf8(text(vble_device_get_address(d)))];
        fill(entry, d);
        // Set after fill(), which would otherwise overwrite both values with the record's own.
        entry.connection = CONNECTED;
        entry.paired = true;
    }
    g_list_free(connected);
    return count;
}

// Callbacks between two ticks collapse into one report of the latest state: CONNECTING at 0.2 s
// and CONNECTED at 0.7 s give a single signal at the next tick, with CONNECTED.
void VBluezManager::reportChanges()
{
    // Copied under the lock, emitted after it: a receiver may run a nested
    // event loop, in which the callbacks take the lock again.
    QMutexLocker lock(&mutex);
    const bool list = scanFinished;
    const bool discovery = isDiscoveryStateChanged;
    const bool connectionChanged = isConnectionStateChanged;
    // Cleared in the same locked section as the copies, so a change that comes during the signals
    // raises its flag anew and goes out on the next tick.
    scanFinished = isDiscoveryStateChanged = isConnectionStateChanged = false;
    // Locals also because the signals take non-const references: a receiver can alter these copies
    // but not the shared state.
    btdevice_list_t devicesNow = deviceList;
    qint32 discoveryNow = discoveryState;
    qint32 connectionNow = connectionState;
    lock.unlock();
    if (list)
        emit sig_updateDeviceList(devicesNow);
    if (discovery) {
        // The list goes out before the state, so a receiver handling the state already has the
        // matching devices.
        emit sig_updateDeviceList(devicesNow);
        emit sig_discoveryStateChanged(discoveryNow);
    }
    if (connectionChanged) {
        emit sig_updateDeviceList(devicesNow);
        emit sig_connectionStateChanged(connectionNow);
    }
}

void VBluezManager::startDiscovering()
{
    if (adapter)
        vble_adapter_start_discovery(adapter);
}

void VBluezManager::stopDiscovering()
{
    if (adapter)
        vble_adapter_stop_discovery(adapter);
}

vble_device* VBluezManager::currentDevice(const QString& address)
{
    const QByteArray a = address.toUtf8();
    // Six two-digit groups and five colons make 6 * 2 + 5 = 17 characters; other lengths are
    // turned away before the library sees them.
    if (!adapter || a.size() != 17)
        return nullptr;
    return vble_adapter_get_device_by_address(adapter, a.constData());
}

// Null unless the address is in the list and the library still has a record for it. The entry then
// gets the fresh handle.
vble_device* VBluezManager::listedDevice(const QString& address)
{
    auto it = deviceList.find(address);
    // The entry's handle may be stale: the library frees records on its own.
    vble_device* device = it == deviceList.end() ? nullptr : currentDevice(address);
    if (!device) {
        qDebug() << "WARNING:" << address << "not exist.";
        return nullptr;
    }
    it->device = device;
    return device;
}

void VBluezManager::connectDevice(QString& address)
{
    vble_device* device = listedDevice(address);
    if (!device)
        return;
    // Virtual, so a derived manager's version also drops a scan it was keeping for later.
    stopDiscovering();
    // All callbacks are in place before vble_device_connect(), so the first state change already
    // reaches them.
    vble_device_set_connection_state_change_cb(device, on_connection_state_changed);
    vble_device_set_services_resolved_cb(device, on_services_resolved);
    vble_device_set_bonding_state_changed_cb(device, on_bonding_state_changed);
    vble_device_set_notify_char_cb(device, on_notify);
    vble_device_set_notify_state_cb(device, on_notification_state_changed);
    vble_device_set_read_desc_cb(device, on_desc_read);
    vble_device_connect(device);
}

void VBluezManager::disconnectDevice(QString& address)
{
    if (vble_device* device = listedDevice(address))
        vble_device_disconnect(device);
}

void VBluezManager::on_powered_state_changed(vble_adapter* from, gboolean state)
{
    log_log_at_level(poweredLogLevel, logTag, "powered '%s' (%s)", state ? "on" : "off",
                     text(vble_adapter_get_path(from)));
    QMutexLocker lock(&mutex);
    powerState = state;
    isPowerStateChanged = true;
}

void VBluezManager::on_scan_result(vble_adapter* from, vble_device* device)
{
    QMutexLocker lock(&mutex);
    // Overwrites the whole entry; the pass over the connected devices after it puts their
    // connected and paired marks back. The lock spans both, so the poll does not copy the list in
    // between.
    fill(deviceList[QString::fromUtf8(text(vble_device_get_address(device)))], device);
    markConnectedDevices(from);
    // Raised for each result, not at the end of a scan: it tells reportChanges() that the list has
    // changed.
    scanFinished = true;
}

void VBluezManager::on_discovery_state_changed(vble_adapter* from, DiscoveryState state, const GError* error)
{
    if (error)
        log_info(logTag, "discovery error (error %d: %s)", error->code, error->message);
    else
        log_info(logTag, "discovery '%s' (%s)", vble_adapter_get_discovery_state_name(from),
                 text(vble_adapter_get_path(from)));
    QMutexLocker lock(&mutex);
    discoveryState = state;
    // Reset to 0 on success, so the pair describes the latest event rather than the last failure.
    errorCode = error ? error->code : 0;
    errorMessage = error ? QString::fromUtf8(error->message) : QString();
    isDiscoveryStateChanged = true;
}

// The entry stays, only its handle goes, so the device remains listed and listedDevice() can fetch
// a new record by address.
void VBluezManager::on_device_removed(vble_adapter*, vble_device* device)
{
    QMutexLocker lock(&mutex);
    // Matched by handle, not address, so an entry that already points to a newer record is left
    // alone.
    for (auto it = deviceList.begin(); it != deviceList.end(); ++it)
        if (it->device == device)
            it->device = nullptr;
}

void VBluezManager::on_connection_state_changed(vble_device* device, ConnectionState state, const GError* error)
{
    if (error)
        log_info(logTag, "(dis)connect failed (error %d: %s), state: %d", error->code, error->message, int(state));
    else
        log_info(logTag, "'%s' (%s) state: %s (%d)", text(vble_device_get_name(device)),
                 text(vble_device_get_address(device)), connectionStateName(state), int(state));
    const QString address = QString::fromUtf8(text(vble_device_get_address(device)));
    // Taken before the removal below, since the pairing test after the block still needs it. On
    // DISCONNECTED that test reads nothing more from the device, which may have been removed by
    // then.
    const QString path = QString::fromUtf8(text(vble_device_get_path(device)));
    {
        QMutexLocker lock(&mutex);
        connectionState = state;
        auto it = deviceList.find(address);
        if (it != deviceList.end())
            it->connection = state;
        // A device that was never bonded is forgotten when its link drops, both in the list and in
        // BlueZ. A bonded one stays listed as disconnected.
        if (state == DISCONNECTED && vble_device_get_bonding_state(device) != BONDED) {
            deviceList.remove(address);
            if (adapter)
                vble_adapter_remove_device(adapter, device);
        }
        errorCode = error ? error->code : 0;
        errorMessage = error ? QString::fromUtf8(error->message) : QString();
        isConnectionStateChanged = true;
    }
    // BlueZ asks the agent only once the link is up, so "connected" ends the
    // attempt only for a device that is bonded already; a new device keeps
    // the window until it bonds, the link drops or the window's time ends.
    const bool attemptOver = state == DISCONNECTED
        || (state == CONNECTED && vble_device_get_bonding_state(device) == BONDED);
    // Outside the locked block, so whatever closing the window sets off can take the mutex. The
    // path comparison keeps another device's link from ending this pairing.
    if (attemptOver && pairingOwner && path == pairingPath)
        pairingOwner->closePairingWindow();
}

// Only logs; no shared state changes here.
void VBluezManager::on_services_resolved(vble_device* device)
{
    log_debug(logTag, "'%s' services resolved", text(vble_device_get_name(device)));
    GList* services = vble_device_get_services(device);
    if (!services) {
        log_debug(logTag, "can't found service");
        return;
    }
    for (GList* l = services; l; l = l->next)
        log_debug(logTag, "add services uuid: %s", text(vble_service_get_uuid(static_cast<vble_service*>(l->data))));
}

void VBluezManager::on_bonding_state_changed(vble_device* device, BondingState new_state, BondingState old_state,
                                             const GError*)
{
    log_debug(logTag, "bonding state changed from %d to %d", int(old_state), int(new_state));
    if (device) {
        // The list says paired as soon as BlueZ does, not from the next scan on.
        QMutexLocker lock(&mutex);
        auto it = deviceList.find(QString::fromUtf8(text(vble_device_get_address(device))));
        // Acts on a real change only: from unpaired to BONDED the entry flips and the list is
        // reported, while a repeated BONDED reports nothing.
        if (it != deviceList.end() && it->paired != (new_state == BONDED)) {
            it->paired = new_state == BONDED;
            scanFinished = true;
        }
    }
    // Bonded: the pairing the window was opened for is done.
    if (new_state != BONDED || !pairingOwner || !device)
        return;
    // Another device may bond while the window is open; it must not close it.
    if (QString::fromUtf8(text(vble_device_get_path(device))) == pairingPath)
        pairingOwner->closePairingWindow();
}

void VBluezManager::on_notify(vble_characteristic* characteristic, const GByteArray* byteArray)
{
    // A flags byte, then a four-byte value: anything shorter is not a measurement.
    if (!byteArray || byteArray->len < 5) {
        log_warn(logTag, "notification of %u bytes skipped", byteArray ? byteArray->len : 0u);
        return;
    }
    vble_parser* parser = parser_create(const_cast<GByteArray*>(byteArray), LITTLE_ENDIAN_ORDER);
    // Skips the flags in byte 0; the value is then read from bytes 1 to 4, which the length test
    // above guarantees.
    parser_set_offset(parser, 1);
    // Notifications of other characteristics pass the length test too but are not decoded.
    if (g_strcmp0(vble_characteristic_get_uuid(characteristic), kTemperatureMeasurement) == 0)
        log_debug(logTag, "temperature %.1f", parser_get_float(parser));
    parser_free(parser);
}

void VBluezManager::on_notification_state_changed(vble_characteristic* characteristic, const GError* error)
{
    const char* uuid = text(vble_characteristic_get_uuid(characteristic));
    if (error)
        log_debug(logTag, "notifying <%s> failed (error %d: %s)", uuid, error->code, error->message);
    else
        log_debug(logTag, "<%s> notifying %s", uuid,
                  vble_characteristic_is_notifying(characteristic) ? "true" : "false");
}

void VBluezManager::on_desc_read(vble_descriptor*, const GByteArray* byteArray, const GError* error)
{
    // Tested before the bytes, because a failed read may come without any.
    if (error) {
        log_error(logTag, "descriptor read failed (error %d: %s)", error->code, error->message);
        return;
    }
    if (!byteArray)
        return;
    log_debug(logTag, "on descriptor read");
    vble_parser* parser = parser_create(const_cast<GByteArray*>(byteArray), LITTLE_ENDIAN_ORDER);
    // The string belongs to the caller, so it is freed here along with its buffer (TRUE).
    GString* cud = parser_get_string(parser);
    log_debug(logTag, "CUD %s", cud ? cud->str : "");
    if (cud)
        g_string_free(cud, TRUE);
    parser_free(parser);
}
