#pragma once

#include "wlannetworkreader.h"

#include <QObject>
#include <QString>

#include <functional>

namespace kr530 {

// The older window's Wi-Fi indicator, fed by NetworkManager. Asked once a
// second, it reads NetworkManager without waiting (WlanNetworkReader: one
// read at a time, its answers followed in the window's thread), so a slow or
// silent NetworkManager never holds the window. When the number of network
// interfaces changes, the first Wi-Fi interface is followed (and forgotten
// when the list has none); its active access point's signal strength and its
// active connection's state say whether and how the icon shows.
class VWifiWatch : public QObject
{
    Q_OBJECT
public:
    // `iconHidden` tells whether the window's icon is hidden: asked when an
    // answer is applied, not when the read began.
    explicit VWifiWatch(std::function<bool()> iconHidden, QObject* parent = nullptr);
    ~VWifiWatch() override;

    // Once a second: starts a read unless the last one is still out.
    void networkMonitor();

    // The followed Wi-Fi device's object path (empty: none) and what the
    // last read found of it.
    QString devicePath() const { return m_device; }
    const WlanDeviceRead& deviceSeen() const { return m_seen; }
    int interfaceCount() const { return m_count; }
    // Whether a read is out.
    bool isReading() const { return m_reader && m_reader->isBusy(); }

signals:
    // Show the icon with this strength (0..100).
    void sig_strength(int strength);
    void sig_visible(bool on);

private:
    void apply(const WlanNetworkRead& read);
    void interfacesChanged(const WlanNetworkRead& read);
    // Logs what changed on the followed device since the last read.
    void follow(const WlanDeviceRead& device);
    void showAccessPoint(bool strengthChanged);
    void forgetDevice();

    std::function<bool()> m_iconHidden;
    WlanNetworkReader* m_reader = nullptr;
    QString m_device;
    WlanDeviceRead m_seen;
    int m_count = 0;
};

} // namespace kr530
