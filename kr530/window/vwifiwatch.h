#pragma once

#include <NetworkManagerQt/ActiveConnection>
#include <NetworkManagerQt/Device>

#include <QObject>
#include <QString>

namespace NetworkManager {
class WirelessDevice;
}

namespace kr530 {

// The older window's Wi-Fi indicator, fed by NetworkManager: the first Wi-Fi
// interface gets a device object when the interface list changes (and loses
// it when the list has none); its access point's signal strength and its
// active connection's state say whether and how the icon shows.
class VWifiWatch : public QObject
{
    Q_OBJECT
public:
    explicit VWifiWatch(QObject* parent = nullptr);
    ~VWifiWatch() override;

    // Once a second; `iconHidden`: whether the window's icon is hidden now.
    void networkMonitor(bool iconHidden);

    NetworkManager::WirelessDevice* device() const { return m_device; }
    int interfaceCount() const { return m_count; }

signals:
    // Show the icon with this strength (0..100).
    void sig_strength(int strength);
    void sig_visible(bool on);

public slots:
    void slot_wifiDeviceDestroyed(QObject* obj);
    void slot_activeConnectionChanged(NetworkManager::ActiveConnection::State state);
    void slot_activeApChanged(const QString& name);
    void slot_wifiStateChanged(NetworkManager::Device::State newState, NetworkManager::Device::State oldState,
                               NetworkManager::Device::StateChangeReason reason);
    void slot_apRssiChanged(int strength);

private:
    void interfacesChanged(const NetworkManager::Device::List& list, bool iconHidden);
    void showAccessPoint(bool iconHidden);
    // Asks NetworkManager, without waiting, whether it answers at all.
    void probe();

    NetworkManager::WirelessDevice* m_device = nullptr;
    int m_count = 0;
    bool m_probing = false;
    bool m_answering = false;   // NetworkManager answered the last probe
};

} // namespace kr530
