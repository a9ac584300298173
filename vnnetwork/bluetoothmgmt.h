#pragma once

#include <QBluetoothAddress>
#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>
#include <QBluetoothServiceInfo>
#include <QBluetoothSocket>
#include <QList>
#include <QObject>
#include <QString>

class QBluetoothDeviceDiscoveryAgent;
class QBluetoothServiceDiscoveryAgent;

// A classic-Bluetooth manager on Qt Bluetooth: powers the local adapter,
// makes it discoverable and scans; pairs with the headset named
// kHeadsetName and with the phone at kPhoneAddress when they are found,
// discovers a paired device's services and then opens an RFCOMM socket to
// kSocketPeerAddress, logging what arrives. Its results are debug lines only.
class BluetoothMgmt : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* kHeadsetName = "WH-CH500";
    static constexpr const char* kPhoneAddress = "A4:50:46:0C:21:7E";
    static constexpr const char* kSocketPeerAddress = "00:1A:7D:DA:71:13";
    static constexpr quint16 kSocketChannel = 1;

    explicit BluetoothMgmt(QObject* parent = nullptr);
    ~BluetoothMgmt() override;

public slots:
    void startScan();
    void foundDevices(const QBluetoothDeviceInfo& info);
    void pairingDone(const QBluetoothAddress& address, QBluetoothLocalDevice::Pairing pairing);
    void foundService(const QBluetoothServiceInfo& info);
    void socketConnected();
    void socketDisconnect();
    void readSocket();
    void socketError(QBluetoothSocket::SocketError error);
    void serviceDiscovered(const QBluetoothServiceInfo& info);
    void manageBtServices();

private:
    QList<QBluetoothServiceInfo>* m_services;
    QBluetoothLocalDevice* m_localDevice;
    QString m_localDeviceName;
    QBluetoothDeviceDiscoveryAgent* m_discoveryAgent;
    QBluetoothServiceDiscoveryAgent* m_serviceAgent;
    QBluetoothSocket* m_socket;
};
