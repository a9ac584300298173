#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QMutex>
#include <QObject>

class QUdpSocket;

// The radio side of the remote-control protocol's control stream: answers a
// client's discovery packets, logs token and login requests and accepts
// every login with a fixed response. Keeps no session: each datagram is
// handled by itself and every answer goes to its sender.
class VRadioUdp : public QObject
{
    Q_OBJECT
public:
    static constexpr int LoginRequestSize = 128;
    static constexpr int LoginResponseSize = 96;
    static constexpr int TokenRequestSize = 64;
    static constexpr int ConnectionInfoSize = 144;
    static constexpr quint32 LoginToken = 0x5A3C19E2;

    explicit VRadioUdp(QObject* parent = nullptr);
    ~VRadioUdp() override;

    // Binds to `port` on `bindAddress` (0: the system chooses).
    void init(quint16 port, const QHostAddress& bindAddress = QHostAddress::Any);

    void sendControl(quint8 type, quint16 seq);
    void sendLoginRespond();
    void sendConnectionInfo();

    // Handles one datagram from `sender`, who receives the answers.
    void processDatagram(const QByteArray& datagram, const QHostAddress& sender, quint16 senderPort);

    quint16 localPort() const { return m_localPort; }
    quint32 ownIdentifier() const { return m_myId; }
    quint32 remoteIdentifier() const { return m_remoteId; }

private slots:
    void dataReceived();

private:
    void writeToClient(const QByteArray& packet);
    QByteArray loginResponse() const;
    QByteArray connectionInfo() const;
    void logLoginRequest(const QByteArray& datagram);

    QUdpSocket* m_udp = nullptr;
    quint32 m_myId = 0;
    quint32 m_remoteId = 0;
    QHostAddress m_radioAddress;
    QHostAddress m_localAddress;
    quint16 m_localPort = 0;
    quint16 m_port = 0;
    QMutex m_udpMutex;
    QHostAddress m_clientAddress;
    quint16 m_clientPort = 0;
};
