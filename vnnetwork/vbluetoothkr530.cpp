#include "vbluetoothkr530.h"

#include "logger.h"
#include "vcommandqueue.h"
#include "vcommandsequence.h"

#include <QDebug>
#include <QMutexLocker>

namespace kr530 {

namespace {

const char kTag[] = "Main";
const gint16 kRssiThreshold = -100;

// Run one after the other; their results are not used.
const char* const kPowerOnLines[] = {
    "bluetoothctl power on",
    "bluetoothctl discoverable on",
    "bluetoothctl pairable on",
    "sleep 1",
};

} // namespace

VBluetooth::VBluetooth(QObject* parent)
    : VBluezManager(parent, kTag, LOG_DEBUG)
{
    useOwnAgentSlot(&ownAgent);
}

VBluetooth::~VBluetooth()
{
    freeAdapterAndAgent();
    // A lookup or connect still out is dropped: its answer reaches nothing.
    closeConnection();
}

bool VBluetooth::isBluetoothReady()
{
    return readFlagFile(QStringLiteral("/usr/tmp/vavided/.btflag"), "btflag");
}

bool VBluetooth::hasBluetoothConnected()
{
    return anyDeviceConnected();
}

QStringList VBluetooth::powerOnCommands()
{
    QStringList lines;
    if (!isBluetoothPowerOn())
        lines << QStringLiteral("/usr/share/support/rfswitch on");
    if (!isBluetoothReady())
        lines << QStringLiteral("/usr/share/support/usrbluetooth start");
    for (const char* line : kPowerOnLines)
        lines << QString::fromLatin1(line);
    return lines;
}

void VBluetooth::powerOnInBackground(std::function<bool()> wanted)
{
    if (powerOn)
        return;
    if (!wanted)
        wanted = [] { return true; };
    powerOn = new VCommandSequence(VCommandQueue::module(), QStringList(), VCommandRunner::kDefaultTimeoutMs, this);
    for (const QString& line : powerOnCommands())
        powerOn->appendLine(line, wanted);
    connect(powerOn.data(), &VCommandSequence::finished, this, [this, wanted] {
        powerOn->deleteLater();
        powerOn.clear();
        // Switched off meanwhile: the adapter stays as the switch-off left it.
        if (wanted())
            setPowerState(true);
    });
    powerOn->start();
}

void VBluetooth::setPowerState(bool on)
{
    // Kept in every state: an adapter found later (BlueZ restarted, or come
    // at last) is set up as the operator last switched.
    wantedOn = on;
    if (!initialised) {
        // Switched off before the set-up ran (the power-on's lines may have
        // powered the adapter): set up all the same, so it is found and
        // powered off.
        setUp();
        return;
    }
    if (!on) {
        if (adapter && vble_adapter_get_powered_state(adapter))
            vble_adapter_power_off(adapter);
    } else if (adapter && !vble_adapter_get_powered_state(adapter)) {
        vble_adapter_power_on(adapter);
    }
}

void VBluetooth::setUp()
{
    if (isSearching() || isConnecting())
        return;   // its answer sets up as `wantedOn` says then
    // A bus that went away since the last try is replaced.
    if (connection && g_dbus_connection_is_closed(connection))
        closeConnection();
    // Quiet while the poll retries after a loss.
    if (!openConnection(!followingBluez))
        return;   // the connect's answer goes on
    searchAdapter();
}

void VBluetooth::connectionOpened()
{
    if (!initialised)
        searchAdapter();
}

void VBluetooth::adapterFound(vble_adapter* found)
{
    if (initialised || adapter) {
        vble_adapter_free(found);
        return;
    }
    adapter = found;
    ownAgent = createAgent();
    setUpAdapter(kRssiThreshold, wantedOn);
    initialised = true;
    followingBluez = false;
    if (scanAsked && wantedOn)
        vble_adapter_start_discovery(adapter);
    scanAsked = false;
    QMutexLocker lock(&mutex);
    const int count = markConnectedDevices(adapter);
    if (count > 0) {
        qDebug() << "found connected devices, count =" << count;
        lastConnected = true;
        connectionState = 1;
    }
}

void VBluetooth::startDiscovering()
{
    scanAsked = !adapter;
    VBluezManager::startDiscovering();
}

void VBluetooth::stopDiscovering()
{
    scanAsked = false;
    VBluezManager::stopDiscovering();
}

void VBluetooth::slot_timeOut()
{
    if (adapter && adapterLost) {
        // Its agent was registered with the BlueZ that went: set up again
        // with the one there now.
        releaseAdapter();
        initialised = false;
        followingBluez = true;
    }
    // Switched on before BlueZ or its adapter was there (on the radio the
    // switch-on's own lines bring them up): looked for again, as after a
    // loss, until found.
    if (!initialised && wantedOn && !powerOn)
        followingBluez = true;
    if (followingBluez)
        setUp();
    reportChanges();
    const bool now = hasBluetoothConnected();
    if (now == lastConnected)
        return;
    qDebug() << "polling connection state changed, new =" << now << ", old =" << lastConnected;
    lastConnected = now;
    QMutexLocker lock(&mutex);
    if (now) {
        markConnectedDevices(adapter);
    } else {
        for (btdevice_info_t& entry : deviceList)
            entry.connection = 0;
        connectionState = 0;
    }
    btdevice_list_t devicesNow = deviceList;
    qint32 connectionNow = connectionState;
    lock.unlock();
    if (!now)
        emit sig_connectionStateChanged(connectionNow);
    emit sig_updateDeviceList(devicesNow);
}

} // namespace kr530
