#pragma once

#include <QHostAddress>
#include <QObject>

#include <atomic>

class QUdpSocket;

// The remote server's CI-V port: logs every datagram it receives (size and
// sender), once a second. Runs in a thread of its own: doWork() loops until
// stop(), which any thread may call.
class VUdpCiv : public QObject
{
    Q_OBJECT
public:
    static constexpr int PassMs = 1000;

    // Binds to `port` on `bindAddress`.
    VUdpCiv(QObject* parent, quint16 port, const QHostAddress& bindAddress = QHostAddress::Any);
    ~VUdpCiv() override;

    quint16 localPort() const;

public slots:
    void doWork();
    void stop();

private:
    void logPending();

    quint16 m_port;
    std::atomic<bool> m_stop{false};
    QUdpSocket* m_udp = nullptr;
};
