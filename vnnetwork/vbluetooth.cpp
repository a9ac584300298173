#include "vbluetooth.h"

#include "logger.h"
#include "parser.h"
#include "service.h"
#include "vpaths.h"
#include "vsystembus.h"

#include <QAbstractEventDispatcher>
#include <QDebug>
#include <QMutexLocker>

#include <fcntl.h>
#include <unistd.h>

namespace {

const char kTag[] = "VBluetooth";
const char kAgentPath[] = "/org/bluez/VbleAgent";
const char kTemperatureMeasurement[] = "00002a1c-0000-1000-8000-00805f9b34fb";
const gint16 kRssiThreshold = -70;
const int kPollMs = 1000;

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

vble_adapter* VBluetooth::adapter = nullptr;
vble_agent* VBluetooth::agent = nullptr;
QMap<QString, btdevice_info_t> VBluetooth::deviceList;
QMutex VBluetooth::mutex;
qint32 VBluetooth::discoveryState = 0;
qint32 VBluetooth::connectionState = 0;
qint32 VBluetooth::errorCode = 0;
QString VBluetooth::errorMessage;
bool VBluetooth::powerState = false;
bool VBluetooth::scanFinished = false;
bool VBluetooth::isDiscoveryStateChanged = false;
bool VBluetooth::isConnectionStateChanged = false;
bool VBluetooth::isPowerStateChanged = false;
int VBluetooth::instanceCount = 0;
bool VBluetooth::adapterLost = false;

VBluetooth::VBluetooth(QObject* parent)
    : VBluetoothBase(parent)
{
    log_set_level(LOG_INFO);

    // The library's replies and signals come through GLib's default context;
    // an event loop that does not dispatch it leaves every callback silent.
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher || !dispatcher->inherits("QEventDispatcherGlib"))
        qCritical() << "[ERR] The event loop does not dispatch GLib: no Bluetooth callback will run";

    openConnection();
    qDebug() << "[DEBUG] Get DBus connection" << static_cast<void*>(connection);

    pairingTimer.setSingleShot(true);
    connect(&pairingTimer, &QTimer::timeout, this, &VBluetooth::closePairingWindow);
    connect(&timer, &QTimer::timeout, this, &VBluetooth::slot_timeOut);
    timer.start(kPollMs);
    ++instanceCount;
}

VBluetooth::~VBluetooth()
{
    timer.stop();
    if (pairingOwner == this) {
        pairingOwner = nullptr;
        pairingPath.clear();
        pairingYes = false;
        pendingKind = 0;
    }
    if (adapter) {
        vble_adapter_free(adapter);
        if (agent)
            vble_agent_free(agent);
    }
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
    adapterLost = false;
    adapter = nullptr;
    agent = nullptr;
    if (instanceCount > 0)
        --instanceCount;
}

void VBluetooth::openConnection()
{
    // A connection of our own: the shared one would end the program when the
    // bus goes away, and closing it would pull it from under other users.
    // Under a sysroot the bus is the rooted one unless an address is given,
    // never the host's.
    GError* error = nullptr;
    gchar* address = nullptr;
    if (VPaths::isRooted() && qEnvironmentVariableIsEmpty("DBUS_SYSTEM_BUS_ADDRESS"))
        address = g_strdup(VSystemBus::rootedAddress().constData());
    else
        address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (address)
        connection = g_dbus_connection_new_for_address_sync(
            address,
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                 | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
    g_clear_error(&error);
    g_free(address);
    if (connection) {
        g_dbus_connection_set_exit_on_close(connection, FALSE);
        watchBluez();
    }
}

void VBluetooth::closeConnection()
{
    if (!connection)
        return;
    unwatchBluez();
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
    connection = nullptr;
}

void VBluetooth::watchBluez()
{
    // The adapter's loss is noticed from BlueZ's own signals, so the poll
    // never waits on a stalled BlueZ.
    interfacesRemovedId = g_dbus_connection_signal_subscribe(
        connection, "org.bluez", "org.freedesktop.DBus.ObjectManager", "InterfacesRemoved", nullptr, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer) {
            if (!adapter || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oas)")))
                return;
            const gchar* path = nullptr;
            GVariantIter* ifaces = nullptr;
            g_variant_get(parameters, "(&oas)", &path, &ifaces);
            const gchar* iface = nullptr;
            while (g_variant_iter_loop(ifaces, "&s", &iface))
                if (g_str_equal(iface, "org.bluez.Adapter1") && g_str_equal(path, vble_adapter_get_path(adapter)))
                    adapterLost = true;
            g_variant_iter_free(ifaces);
        },
        nullptr, nullptr);
    nameWatchId = g_bus_watch_name_on_connection(
        connection, "org.bluez", G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
        [](GDBusConnection*, const gchar*, gpointer) {
            if (adapter)
                adapterLost = true;
        },
        nullptr, nullptr);
    closedHandler = g_signal_connect(connection, "closed", G_CALLBACK(+[](GDBusConnection*, gboolean, GError*, gpointer) {
                                         if (adapter)
                                             adapterLost = true;
                                     }),
                                     nullptr);
}

void VBluetooth::unwatchBluez()
{
    if (!connection)
        return;
    if (interfacesRemovedId)
        g_dbus_connection_signal_unsubscribe(connection, interfacesRemovedId);
    if (nameWatchId)
        g_bus_unwatch_name(nameWatchId);
    if (closedHandler)
        g_signal_handler_disconnect(connection, closedHandler);
    interfacesRemovedId = nameWatchId = 0;
    closedHandler = 0;
}

bool VBluetooth::isBluetoothReady()
{
    return adapter && agent;
}

bool VBluetooth::hasBluetoothConnected()
{
    if (!adapter || !agent)
        return false;
    GList* connected = vble_adapter_get_connected_devices(adapter);
    const bool any = connected != nullptr;
    g_list_free(connected);
    return any;
}

bool VBluetooth::isBluetoothPowerOn()
{
    const QByteArray path = VPaths::map(QStringLiteral("/usr/tmp/vavided/.pwrflag")).toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDONLY);
    if (fd < 0) {
        qDebug() << "can't open pwrflag file," << fd;
        return false;
    }
    char flag[2] = {0, 0};
    const ssize_t n = ::read(fd, flag, sizeof flag);
    ::close(fd);
    if (n < 0) {
        qDebug() << "can't read pwrflag," << n;
        return false;
    }
    return n > 0 && flag[0] == '1';
}

bool VBluetooth::isDeviceConnected(const QString& address)
{
    auto it = deviceList.constFind(address);
    return it != deviceList.constEnd() && it->connection == CONNECTED;
}

QString VBluetooth::defaultControllerMac()
{
    return adapter ? QString::fromUtf8(text(vble_adapter_get_address(adapter))) : QString();
}

void VBluetooth::slot_timeOut()
{
    // A bus that went away (a restarted system bus) is replaced by the next
    // one that answers, so Bluetooth comes back without a restart.
    if (connection && g_dbus_connection_is_closed(connection)) {
        if (adapter)
            releaseAdapter();
        closeConnection();
    }
    if (!connection) {
        openConnection();
        if (connection)
            qDebug() << "[DEBUG] Get DBus connection" << static_cast<void*>(connection);
    }
    if (!adapter) {
        if (connection && !acquireAdapter())
            return;
    } else if (adapterLost) {
        releaseAdapter();
    }
    reportChanges();
}

bool VBluetooth::acquireAdapter()
{
    adapterLost = false;
    adapter = vble_adapter_get_default(connection);
    if (!adapter)
        return false;
    if (!agent) {
        agent = vble_agent_create(adapter, kAgentPath, KEYBOARD_DISPLAY);
        vble_agent_set_request_authorization_cb(agent, on_request_authorization);
        vble_agent_set_request_passkey_cb(agent, on_request_passkey);
        vble_agent_set_request_confirmation_cb(agent, on_request_confirmation);
        vble_agent_set_request_pincode_cb(agent, on_request_pincode);
        vble_agent_set_authorize_service_cb(agent, on_authorize_service);
        vble_agent_set_display_cb(agent, on_display_code);
        vble_agent_set_cancel_cb(agent, on_request_cancelled);
        pairingOwner = this;
    }
    vble_adapter_set_powered_state_cb(adapter, on_powered_state_changed);
    vble_adapter_set_discovery_cb(adapter, on_scan_result);
    vble_adapter_set_discovery_state_cb(adapter, on_discovery_state_changed);
    vble_adapter_set_device_removed_cb(adapter, on_device_removed);
    if (!vble_adapter_get_powered_state(adapter))
        vble_adapter_power_on(adapter);
    vble_adapter_set_discovery_filter(adapter, kRssiThreshold, nullptr, nullptr);
    vble_adapter_start_discovery(adapter);
    return true;
}

void VBluetooth::releaseAdapter()
{
    qDebug() << "[ERR] No adapter exists";
    closePairingWindow();
    // Clears every entry's handle through the device-removed callback.
    vble_adapter_free(adapter);
    adapter = nullptr;
    qDebug() << "[OK] Free Adapter";
    if (agent) {
        vble_agent_free(agent);
        agent = nullptr;
        qDebug() << "[OK] Free Agent";
    }
    adapterLost = false;
}

void VBluetooth::reportChanges()
{
    if (scanFinished) {
        scanFinished = false;
        emit sig_updateDeviceList(deviceList);
    }
    if (isDiscoveryStateChanged) {
        isDiscoveryStateChanged = false;
        emit sig_updateDeviceList(deviceList);
        emit sig_discoveryStateChanged(discoveryState);
    }
    if (isConnectionStateChanged) {
        isConnectionStateChanged = false;
        emit sig_updateDeviceList(deviceList);
        emit sig_connectionStateChanged(connectionState);
    }
}

void VBluetooth::startDiscovering()
{
    if (adapter)
        vble_adapter_start_discovery(adapter);
}

void VBluetooth::stopDiscovering()
{
    if (adapter)
        vble_adapter_stop_discovery(adapter);
}

void VBluetooth::setPowerState(bool) {}

vble_device* VBluetooth::currentDevice(const QString& address)
{
    const QByteArray a = address.toUtf8();
    if (!adapter || a.size() != 17)
        return nullptr;
    return vble_adapter_get_device_by_address(adapter, a.constData());
}

void VBluetooth::connectDevice(QString& address)
{
    if (!adapter || !agent) {
        connectionState = 0;
        isConnectionStateChanged = true;
        return;
    }
    auto it = deviceList.find(address);
    // The entry's handle may be stale: the library frees records on its own.
    vble_device* device = it == deviceList.end() ? nullptr : currentDevice(address);
    if (!device) {
        qDebug() << "WARNING:" << address << "not exist.";
        return;
    }
    it->device = device;
    stopDiscovering();
    vble_device_set_connection_state_change_cb(device, on_connection_state_changed);
    vble_device_set_services_resolved_cb(device, on_services_resolved);
    vble_device_set_bonding_state_changed_cb(device, on_bonding_state_changed);
    vble_device_set_notify_char_cb(device, on_notify);
    vble_device_set_notify_state_cb(device, on_notification_state_changed);
    vble_device_set_read_desc_cb(device, on_desc_read);
    vble_device_connect(device);
}

void VBluetooth::disconnectDevice(QString& address)
{
    if (!adapter || !agent) {
        connectionState = 0;
        isConnectionStateChanged = true;
        return;
    }
    auto it = deviceList.find(address);
    vble_device* device = it == deviceList.end() ? nullptr : currentDevice(address);
    if (!device) {
        qDebug() << "WARNING:" << address << "not exist.";
        return;
    }
    it->device = device;
    vble_device_disconnect(device);
}

void VBluetooth::on_powered_state_changed(vble_adapter* adapter, gboolean state)
{
    log_info(kTag, "powered '%s' (%s)", state ? "on" : "off", text(vble_adapter_get_path(adapter)));
    powerState = state;
    isPowerStateChanged = true;
}

void VBluetooth::on_scan_result(vble_adapter* adapter, vble_device* device)
{
    fill(deviceList[QString::fromUtf8(text(vble_device_get_address(device)))], device);
    GList* connected = vble_adapter_get_connected_devices(adapter);
    for (GList* l = connected; l; l = l->next) {
        vble_device* d = static_cast<vble_device*>(l->data);
        btdevice_info_t& entry = deviceList[QString::fromUtf8(text(vble_device_get_address(d)))];
        fill(entry, d);
        entry.connection = CONNECTED;
        entry.paired = true;
    }
    g_list_free(connected);
    scanFinished = true;
}

void VBluetooth::on_discovery_state_changed(vble_adapter* adapter, DiscoveryState state, const GError* error)
{
    if (error)
        log_info(kTag, "discovery error (error %d: %s)", error->code, error->message);
    else
        log_info(kTag, "discovery '%s' (%s)", vble_adapter_get_discovery_state_name(adapter),
                 text(vble_adapter_get_path(adapter)));
    QMutexLocker lock(&mutex);
    discoveryState = state;
    errorCode = error ? error->code : 0;
    errorMessage = error ? QString::fromUtf8(error->message) : QString();
    isDiscoveryStateChanged = true;
}

void VBluetooth::on_device_removed(vble_adapter*, vble_device* device)
{
    for (auto it = deviceList.begin(); it != deviceList.end(); ++it)
        if (it->device == device)
            it->device = nullptr;
}

void VBluetooth::on_connection_state_changed(vble_device* device, ConnectionState state, const GError* error)
{
    if (error)
        log_info(kTag, "(dis)connect failed (error %d: %s), state: %d", error->code, error->message, int(state));
    else
        log_info(kTag, "'%s' (%s) state: %s (%d)", text(vble_device_get_name(device)),
                 text(vble_device_get_address(device)), connectionStateName(state), int(state));
    const QString address = QString::fromUtf8(text(vble_device_get_address(device)));
    const QString path = QString::fromUtf8(text(vble_device_get_path(device)));
    {
        QMutexLocker lock(&mutex);
        connectionState = state;
        auto it = deviceList.find(address);
        if (it != deviceList.end())
            it->connection = state;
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
    if (attemptOver && pairingOwner && path == pairingPath)
        pairingOwner->closePairingWindow();
}

void VBluetooth::on_services_resolved(vble_device* device)
{
    log_debug(kTag, "'%s' services resolved", text(vble_device_get_name(device)));
    GList* services = vble_device_get_services(device);
    if (!services) {
        log_debug(kTag, "can't found service");
        return;
    }
    for (GList* l = services; l; l = l->next)
        log_debug(kTag, "add services uuid: %s", text(vble_service_get_uuid(static_cast<vble_service*>(l->data))));
}

void VBluetooth::on_bonding_state_changed(vble_device* device, BondingState new_state, BondingState old_state,
                                          const GError*)
{
    log_debug(kTag, "bonding state changed from %d to %d", int(old_state), int(new_state));
    // Bonded: the pairing the window was opened for is done.
    if (new_state != BONDED || !pairingOwner || !device)
        return;
    if (QString::fromUtf8(text(vble_device_get_path(device))) == pairingPath)
        pairingOwner->closePairingWindow();
}

void VBluetooth::on_notify(vble_characteristic* characteristic, const GByteArray* byteArray)
{
    // A flags byte, then a four-byte value: anything shorter is not a measurement.
    if (!byteArray || byteArray->len < 5) {
        log_warn(kTag, "notification of %u bytes skipped", byteArray ? byteArray->len : 0u);
        return;
    }
    vble_parser* parser = parser_create(const_cast<GByteArray*>(byteArray), LITTLE_ENDIAN_ORDER);
    parser_set_offset(parser, 1);
    if (g_strcmp0(vble_characteristic_get_uuid(characteristic), kTemperatureMeasurement) == 0)
        log_debug(kTag, "temperature %.1f", parser_get_float(parser));
    parser_free(parser);
}

void VBluetooth::on_notification_state_changed(vble_characteristic* characteristic, const GError* error)
{
    const char* uuid = text(vble_characteristic_get_uuid(characteristic));
    if (error)
        log_debug(kTag, "notifying <%s> failed (error %d: %s)", uuid, error->code, error->message);
    else
        log_debug(kTag, "<%s> notifying %s", uuid, vble_characteristic_is_notifying(characteristic) ? "true" : "false");
}

void VBluetooth::on_desc_read(vble_descriptor*, const GByteArray* byteArray, const GError* error)
{
    if (error) {
        log_error(kTag, "descriptor read failed (error %d: %s)", error->code, error->message);
        return;
    }
    if (!byteArray)
        return;
    log_debug(kTag, "on descriptor read");
    vble_parser* parser = parser_create(const_cast<GByteArray*>(byteArray), LITTLE_ENDIAN_ORDER);
    GString* cud = parser_get_string(parser);
    log_debug(kTag, "CUD %s", cud ? cud->str : "");
    if (cud)
        g_string_free(cud, TRUE);
    parser_free(parser);
}
