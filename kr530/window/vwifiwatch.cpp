/*
 * Turns periodic network reads into show, hide and strength signals for one followed Wi-Fi device.
 * networkMonitor starts a read, and its result arrives in apply, which either re-evaluates the
 * device list when the interface count changed or passes the followed device's new reading to
 * follow. m_seen holds the previous reading, so each change is found by comparing against it
 * before it is replaced.
 */
#include "vwifiwatch.h"

#include <NetworkManagerQt/ActiveConnection>
#include <NetworkManagerQt/Device>

#include <QDebug>

namespace kr530 {

namespace {

// A device's active connection's state; none counts as unknown.
quint32 connectionStateOf(const WlanDeviceRead& device)
{
    // With no connection path the state field is ignored, so a lost connection compares as
    // Activated to Unknown and hides the icon.
    return device.connectionPath.isEmpty() ? quint32(NetworkManager::ActiveConnection::Unknown)
                                           : device.connectionState;
}

} // namespace

VWifiWatch::VWifiWatch(std::function<bool()> iconHidden, QObject* parent)
    : QObject(parent)
    , m_iconHidden(std::move(iconHidden))
{
}

// The reader is a child: a read still out reaches nothing.
VWifiWatch::~VWifiWatch() = default;

void VWifiWatch::networkMonitor()
{
    // Created and connected once, on the first call, so a finished read runs apply only once.
    if (!m_reader) {
        m_reader = new WlanNetworkReader(this);
        connect(m_reader, &WlanNetworkReader::finished, this, &VWifiWatch::apply);
    }
    m_reader->startStatus();
}

void VWifiWatch::apply(const WlanNetworkRead& read)
{
    // A NetworkManager that left calls unanswered changes nothing shown:
    // what it said last still stands.
    if (read.outcome == WlanNetworkRead::Partial)
        return;
    // The count covers interfaces of every type. It starts at 0, so the first complete read that
    // lists an interface comes through here.
    if (read.deviceTypes.size() != m_count) {
        interfacesChanged(read);
        return;
    }
    if (m_device.isEmpty())
        return;
    for (const WlanDeviceRead& device : read.devices) {
        if (device.path == m_device) {
            follow(device);
            return;
        }
    }
}

void VWifiWatch::interfacesChanged(const WlanNetworkRead& read)
{
    m_count = read.deviceTypes.size();
    qDebug() << "network device count changed:" << m_count;
    for (quint32 type : read.deviceTypes)
        qDebug() << "network device type:" << NetworkManager::Device::Type(type);
    if (read.devices.isEmpty()) {
        if (!m_device.isEmpty())
            forgetDevice();
        return;
    }
    // A device already followed is kept and m_seen stays untouched, so the next read still finds
    // whatever changed meanwhile.
    if (!m_device.isEmpty())
        return;
    m_seen = read.devices.constFirst();
    m_device = m_seen.path;
    qDebug() << "wifiDevice created." << m_device;
    showAccessPoint(false);
}

void VWifiWatch::follow(const WlanDeviceRead& device)
{
    if (device.state != m_seen.state)
        qDebug() << "wifi state changed:" << NetworkManager::Device::State(device.state)
                 << NetworkManager::Device::State(m_seen.state)
                 << NetworkManager::Device::StateChangeReason(device.stateReason);
    if (device.accessPointPath != m_seen.accessPointPath)
        qDebug() << "active ap changed:" << device.accessPointPath;
    // Both comparisons need the old m_seen, so they come before it is overwritten.
    const quint32 connection = connectionStateOf(device);
    const bool connectionChanged = connection != connectionStateOf(m_seen);
    // Only readings of the same access point are compared: 60 then 72 on one path is a change.
    const bool strengthChanged = !device.accessPointPath.isEmpty()
                                 && device.accessPointPath == m_seen.accessPointPath
                                 && device.strength != m_seen.strength;
    m_seen = device;
    if (connectionChanged) {
        qDebug() << "active connecton changed:" << NetworkManager::ActiveConnection::State(connection);
        const bool activated = connection == NetworkManager::ActiveConnection::Activated;
        emit sig_visible(activated);
        // Hidden by the change: an access point still active shows it again
        // from the next read on, as the ticks after a change always did.
        if (!activated)
            return;
    }
    showAccessPoint(strengthChanged);
}

void VWifiWatch::showAccessPoint(bool strengthChanged)
{
    if (m_seen.accessPointPath.isEmpty()) {
        emit sig_visible(false);
        return;
    }
    // An unchanged strength is sent only while the icon is hidden, which brings it back; without a
    // callback it counts as shown.
    if (strengthChanged || (m_iconHidden && m_iconHidden()))
        emit sig_strength(m_seen.strength);
}

void VWifiWatch::forgetDevice()
{
    qDebug() << "wifiDevice destroyed." << m_device;
    // With the path empty, apply ignores further reads until the interface count changes again.
    m_device.clear();
    m_seen = WlanDeviceRead();
    emit sig_visible(false);
}

} // namespace kr530
