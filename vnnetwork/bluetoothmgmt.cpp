/*
 * Drives a chain of Qt Bluetooth signals in which each answer starts the next step. Construction
 * powers the adapter and starts a scan; a matching device is asked to pair; a finished pairing
 * starts a service discovery on that device; the end of that discovery opens the RFCOMM socket,
 * whose lines are logged. The steps run from the event loop, so the object's thread must have one
 * running.
 */
#include "bluetoothmgmt.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothServiceDiscoveryAgent>
#include <QDebug>

// The slots are connected before startScan(), so no discovery result can arrive unheard. The
// socket is created without a parent, unlike the adapter and the two agents, and so depends on the
// destructor.
BluetoothMgmt::BluetoothMgmt(QObject* parent)
    : QObject(parent), m_services(new QList<QBluetoothServiceInfo>), m_localDevice(new QBluetoothLocalDevice(this)),
      m_discoveryAgent(new QBluetoothDeviceDiscoveryAgent(this)),
      m_serviceAgent(new QBluetoothServiceDiscoveryAgent(this)),
      m_socket(new QBluetoothSocket(QBluetoothServiceInfo::RfcommProtocol))
{
    connect(m_discoveryAgent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this, &BluetoothMgmt::foundDevices);
    connect(m_localDevice, &QBluetoothLocalDevice::pairingFinished, this, &BluetoothMgmt::pairingDone);
    connect(m_serviceAgent, &QBluetoothServiceDiscoveryAgent::serviceDiscovered, this, &BluetoothMgmt::foundService);
    connect(m_serviceAgent, &QBluetoothServiceDiscoveryAgent::finished, this, &BluetoothMgmt::manageBtServices);
    connect(m_socket, &QBluetoothSocket::connected, this, &BluetoothMgmt::socketConnected);
    connect(m_socket, &QBluetoothSocket::disconnected, this, &BluetoothMgmt::socketDisconnect);
    connect(m_socket, &QBluetoothSocket::readyRead, this, &BluetoothMgmt::readSocket);
    // error names both a getter and a signal in this Qt API; QOverload picks the signal by its
    // argument type.
    connect(m_socket, QOverload<QBluetoothSocket::SocketError>::of(&QBluetoothSocket::error), this,
            &BluetoothMgmt::socketError);

    // Without a usable adapter only this setup is skipped; the scan below is still started.
    if (m_localDevice->isValid()) {
        m_localDevice->powerOn();
        m_localDeviceName = m_localDevice->name();
        qDebug() << "local device name:" << m_localDeviceName;
        m_localDevice->setHostMode(QBluetoothLocalDevice::HostDiscoverable);
        const QList<QBluetoothAddress> connected = m_localDevice->connectedDevices();
        for (const QBluetoothAddress& address : connected)
            qDebug() << address.toString();
    }
    startScan();
}

BluetoothMgmt::~BluetoothMgmt()
{
    // Deleting a child object takes it off its parent's list, so the QObject base does not delete
    // the adapter and agents a second time. The list and the socket have no parent and would leak
    // without this.
    delete m_socket;
    delete m_serviceAgent;
    delete m_discoveryAgent;
    delete m_localDevice;
    delete m_services;
}

void BluetoothMgmt::startScan() { m_discoveryAgent->start(); }

// The headset is matched by name, so any device announcing that name qualifies; the phone is
// matched by its address. The scan stops at the first match, and only another startScan() call
// looks for the other device.
void BluetoothMgmt::foundDevices(const QBluetoothDeviceInfo& info)
{
    qDebug() << "Found new device:" << info.name() << '(' << info.address().toString() << ')';
    // Both rules apply on their own: a device matching both is asked twice.
    if (info.name() == QLatin1String(kHeadsetName)) {
        qDebug() << "WH-CH500 found with associated address:" << info.address().toString();
        m_localDevice->requestPairing(info.address(), QBluetoothLocalDevice::Paired);
        m_discoveryAgent->stop();
    }
    if (info.address().toString() == QLatin1String(kPhoneAddress)) {
        qDebug() << "CELLUILARE TROVATo";
        m_localDevice->requestPairing(info.address(), QBluetoothLocalDevice::Paired);
        m_discoveryAgent->stop();
    }
}

void BluetoothMgmt::pairingDone(const QBluetoothAddress& address, QBluetoothLocalDevice::Pairing pairing)
{
    // Both paired states continue the chain; an unpaired result ends it here.
    if (pairing != QBluetoothLocalDevice::Paired && pairing != QBluetoothLocalDevice::AuthorizedPaired)
        return;
    qDebug() << "PAIRING done" << address.toString();
    // Emptied first, so the list holds the services of the latest pairing only. The remote address
    // limits the discovery to that device.
    m_services->clear();
    m_serviceAgent->setRemoteAddress(address);
    // One more connection on every pairing: later services are logged once
    // per pairing so far.
    connect(m_serviceAgent, &QBluetoothServiceDiscoveryAgent::serviceDiscovered, this,
            &BluetoothMgmt::serviceDiscovered);
    // A minimal discovery may return incomplete service records.
    m_serviceAgent->start(QBluetoothServiceDiscoveryAgent::MinimalDiscovery);
}

void BluetoothMgmt::foundService(const QBluetoothServiceInfo& info)
{
    qDebug() << "TROVATO SERVIZIO E LO AGGIUNGO ALLA LISTA DI SERVICESINFO";
    m_services->append(info);
}

void BluetoothMgmt::socketConnected() { qDebug() << "Socket connected:" << m_socket->peerName(); }

void BluetoothMgmt::socketDisconnect() { qDebug() << "Socket disconnected"; }

void BluetoothMgmt::readSocket()
{
    // One readyRead may bring several lines or only part of one. The loop takes each complete line
    // and leaves an unfinished one in the socket's buffer until more data arrives.
    while (m_socket->canReadLine()) {
        const QByteArray line = m_socket->readLine();
        // Hex keeps unprintable bytes visible; the line feed is included, so "hi\n" is logged as
        // 68690a.
        qDebug() << line.toHex();
        qDebug() << "hehehe";
    }
}

void BluetoothMgmt::socketError(QBluetoothSocket::SocketError error) { qDebug() << "Socket Error:" << error; }

void BluetoothMgmt::serviceDiscovered(const QBluetoothServiceInfo& info)
{
    qDebug() << "Found new service:" << info.serviceName() << '(' << info.device().address().toString() << ')';
}

// Runs when the service discovery finishes, whatever it found: peer and channel are the fixed
// constants, not taken from m_services or from the device just paired.
void BluetoothMgmt::manageBtServices()
{
    m_socket->connectToService(QBluetoothAddress(QLatin1String(kSocketPeerAddress)), kSocketChannel,
                               QIODevice::ReadWrite);
}
