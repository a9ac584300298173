#pragma once

#include <QBluetoothAddress>
#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>
#include <QObject>

#include <atomic>

// A Bluetooth worker for a thread of its own: start() sets up the default
// adapter (callbacks, an RSSI filter of -70, power, discovery) and a pairing
// agent, runs discovery for about ten passes of a second, then only lists
// the known devices every tenth pass, until stop() (from any thread) ends
// it. The library runs on a GLib context and bus connection of the worker's
// own, iterated between passes, so every library callback runs in the
// worker's thread. A worker has no operator: pairing requests are refused.
// The Qt Bluetooth slots only log what an owner connects to them.
class VBtWorker : public QObject
{
    Q_OBJECT
public:
    explicit VBtWorker(QObject* parent = nullptr);

    QBluetoothAddress localDeviceAddress() const;

public slots:
    void start();
    void stop();
    void deviceDiscovered(QBluetoothDeviceInfo info);
    void deviceUpdated(QBluetoothDeviceInfo info, QBluetoothDeviceInfo::Fields updatedFields);
    void finished();
    void error(QBluetoothDeviceDiscoveryAgent::Error error);
    void canceled();
    void hostModeStateChanged(QBluetoothLocalDevice::HostMode state);
    void deviceConnected(QBluetoothAddress address);
    void deviceDisconnected(QBluetoothAddress address);
    void pairingFinished(QBluetoothAddress address, QBluetoothLocalDevice::Pairing pairing);
    void pairingDisplayPinCode(QBluetoothAddress address, QString pin);
    void pairingDisplayConfirmation(QBluetoothAddress address, QString pin);
    void localDeviceError(QBluetoothLocalDevice::Error error);

private:
    std::atomic<bool> m_stop{false};
    quint16 m_discoveryCountdown = 0; // passes of the loop
    quint16 m_listingCounter = 0;     // 0 to 9
};
