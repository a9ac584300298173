#include "vbluetooth.h"

#include "logger.h"

#include <QDebug>

namespace {

const char kTag[] = "VBluetooth";
const gint16 kRssiThreshold = -70;

} // namespace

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
    closeConnection();
}

void VBluetooth::connectionOpened()
{
    // BlueZ is watched from here on; the next tick looks for the adapter.
    qDebug() << "[DEBUG] Get DBus connection" << static_cast<void*>(connection);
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
        closeConnection();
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

void VBluetooth::adapterFound(vble_adapter* found)
{
    acquireAdapter(found);
    reportChanges();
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
