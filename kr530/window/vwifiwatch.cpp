#include "vwifiwatch.h"

#include <NetworkManagerQt/AccessPoint>
#include <NetworkManagerQt/Manager>
#include <NetworkManagerQt/WirelessDevice>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDebug>

namespace kr530 {

namespace {
// How long NetworkManager may take to answer the probe before it counts as
// not answering.
constexpr int kProbeTimeoutMs = 2000;
} // namespace

VWifiWatch::VWifiWatch(QObject* parent)
    : QObject(parent)
{
}

VWifiWatch::~VWifiWatch()
{
    if (m_device) {
        disconnect(m_device, nullptr, this, nullptr);
        delete m_device;
    }
}

void VWifiWatch::probe()
{
    if (m_probing)
        return;
    m_probing = true;
    // The bus NetworkManagerQt uses.
    QDBusConnection bus = QDBusConnection::systemBus();
    const QDBusMessage ping =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.NetworkManager"),
                                       QStringLiteral("/org/freedesktop/NetworkManager"),
                                       QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(ping, kProbeTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_probing = false;
        const bool answering = !watcher->isError();
        if (answering != m_answering)
            qDebug() << "NetworkManager answering:" << answering;
        m_answering = answering;
    });
}

void VWifiWatch::networkMonitor(bool iconHidden)
{
    // NetworkManagerQt's calls wait on this thread for as long as D-Bus lets
    // them (25 s each): they are made only while NetworkManager answered the
    // last probe within a short bound.
    probe();
    if (!m_answering)
        return;
    const NetworkManager::Device::List list = NetworkManager::networkInterfaces();
    if (list.size() != m_count) {
        interfacesChanged(list, iconHidden);
        return;
    }
    if (m_device)
        showAccessPoint(iconHidden);
}

void VWifiWatch::interfacesChanged(const NetworkManager::Device::List& list, bool iconHidden)
{
    m_count = list.size();
    qDebug() << "network device count changed:" << m_count;
    NetworkManager::Device::Ptr wifi;
    for (const NetworkManager::Device::Ptr& d : list) {
        qDebug() << "network device type:" << d->type();
        if (!wifi && d->type() == NetworkManager::Device::Wifi)
            wifi = d;
    }
    if (!wifi) {
        // The adapter went: its object goes (and says so when destroyed).
        if (m_device)
            m_device->deleteLater();
        return;
    }
    if (m_device)
        return;
    m_device = new NetworkManager::WirelessDevice(wifi->uni(), this);
    connect(m_device, &QObject::destroyed, this, &VWifiWatch::slot_wifiDeviceDestroyed);
    connect(m_device, &NetworkManager::WirelessDevice::activeAccessPointChanged, this,
            &VWifiWatch::slot_activeApChanged);
    connect(m_device, &NetworkManager::Device::stateChanged, this, &VWifiWatch::slot_wifiStateChanged);
    if (NetworkManager::ActiveConnection::Ptr active = m_device->activeConnection())
        connect(active.data(), &NetworkManager::ActiveConnection::stateChanged, this,
                &VWifiWatch::slot_activeConnectionChanged);
    qDebug() << "wifiDevice created." << m_device;
    showAccessPoint(iconHidden);
}

void VWifiWatch::showAccessPoint(bool iconHidden)
{
    const NetworkManager::AccessPoint::Ptr ap = m_device->activeAccessPoint();
    if (!ap) {
        emit sig_visible(false);
        return;
    }
    // An access point that came after the device object is followed too.
    connect(ap.data(), &NetworkManager::AccessPoint::signalStrengthChanged, this, &VWifiWatch::slot_apRssiChanged,
            Qt::UniqueConnection);
    if (iconHidden)
        emit sig_strength(ap->signalStrength());
}

void VWifiWatch::slot_wifiDeviceDestroyed(QObject* obj)
{
    qDebug() << "wifiDevice destroyed." << obj;
    m_device = nullptr;
    emit sig_visible(false);
}

void VWifiWatch::slot_activeConnectionChanged(NetworkManager::ActiveConnection::State state)
{
    qDebug() << "active connecton changed:" << state;
    emit sig_visible(state == NetworkManager::ActiveConnection::Activated);
}

void VWifiWatch::slot_activeApChanged(const QString& name)
{
    qDebug() << "active ap changed:" << name;
}

void VWifiWatch::slot_wifiStateChanged(NetworkManager::Device::State newState, NetworkManager::Device::State oldState,
                                       NetworkManager::Device::StateChangeReason reason)
{
    qDebug() << "wifi state changed:" << newState << oldState << reason;
}

void VWifiWatch::slot_apRssiChanged(int strength)
{
    emit sig_strength(strength);
}

} // namespace kr530
