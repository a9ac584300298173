#include "vbluetooth.h"

#include "logger.h"

#include <QDebug>

namespace {

const char kTag[] = "VBluetooth";
const gint16 kRssiThreshold = -70;
// BlueZ answers the adapter lookup within this or it counts as none; the
// next tick after that asks again.
const gint kLookupTimeoutMs = 2000;

} // namespace

bool VBluetooth::adapterLost = false;

VBluetooth::VBluetooth(QObject* parent, std::function<bool()> switchedOn)
    : VBluezManager(parent, kTag, LOG_INFO)
    , switchedOn(std::move(switchedOn))
{
    log_set_level(LOG_INFO);
    openWatchedConnection();
}

VBluetooth::~VBluetooth()
{
    freeAdapterAndAgent();
    agent = nullptr;
    closeWatchedConnection();
    adapterLost = false;
}

void VBluetooth::openWatchedConnection()
{
    // Quiet: the poll retries every second while there is no bus. The
    // answer watches BlueZ; the next tick looks for the adapter.
    openConnection(false);
}

void VBluetooth::connectionOpened()
{
    qDebug() << "[DEBUG] Get DBus connection" << static_cast<void*>(connection);
    watchBluez();
}

void VBluetooth::closeWatchedConnection()
{
    if (searching) {
        g_cancellable_cancel(searching);
        g_clear_object(&searching);
    }
    unwatchBluez();
    closeConnection();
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
    return agent && anyDeviceConnected();
}

void VBluetooth::slot_timeOut()
{
    // A bus that went away (a restarted system bus) is replaced by the next
    // one that answers, so Bluetooth comes back without a restart.
    if (connection && g_dbus_connection_is_closed(connection)) {
        if (adapter)
            releaseAdapter();
        closeWatchedConnection();
    }
    if (!connection)
        openWatchedConnection();
    if (!adapter) {
        if (connection) {
            // The answer acquires the adapter and reports.
            searchAdapter();
            return;
        }
    } else if (adapterLost) {
        releaseAdapter();
    } else {
        followSwitch();
    }
    reportChanges();
}

void VBluetooth::searchAdapter()
{
    if (searching)
        return;
    adapterLost = false;
    searching = g_cancellable_new();
    vble_adapter_get_default_async(connection, kLookupTimeoutMs, searching, &VBluetooth::onAdapterFound, this);
}

void VBluetooth::onAdapterFound(vble_adapter* found, gpointer self)
{
    auto* manager = static_cast<VBluetooth*>(self);
    g_clear_object(&manager->searching);
    if (!found)
        return;
    // As a searching tick that finds one: acquired, then reported at once.
    manager->acquireAdapter(found);
    manager->reportChanges();
}

void VBluetooth::acquireAdapter(vble_adapter* found)
{
    if (adapter) {
        vble_adapter_free(found);
        return;
    }
    adapter = found;
    if (!agent)
        agent = createAgent();
    appliedOn = switchedOn && switchedOn();
    setUpAdapter(kRssiThreshold, appliedOn);
    if (appliedOn)
        vble_adapter_start_discovery(adapter);
}

void VBluetooth::followSwitch()
{
    const bool on = switchedOn && switchedOn();
    if (adapter && on != appliedOn)
        setPowerState(on);
}

void VBluetooth::setPowerState(bool on)
{
    appliedOn = on;
    if (!adapter)
        return;   // the adapter found later is set up as the switch says
    // Asked whatever the cached state says: a change asked just before may
    // not have been reported back yet.
    if (on) {
        vble_adapter_power_on(adapter);
        vble_adapter_start_discovery(adapter);
    } else {
        vble_adapter_stop_discovery(adapter);
        vble_adapter_power_off(adapter);
    }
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

bool VBluetooth::refuseWithoutAdapter()
{
    if (adapter && agent)
        return false;
    connectionState = 0;
    isConnectionStateChanged = true;
    return true;
}

void VBluetooth::connectDevice(QString& address)
{
    if (!refuseWithoutAdapter())
        VBluezManager::connectDevice(address);
}

void VBluetooth::disconnectDevice(QString& address)
{
    if (!refuseWithoutAdapter())
        VBluezManager::disconnectDevice(address);
}
