#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QTime>

#include <atomic>
#include <functional>

class QTimer;
class QUdpSocket;

// The reliable-datagram layer of the remote-control protocol: one UDP socket
// to one peer, little-endian control packets, pings, numbered (tracked)
// packets kept for retransmission, detection of missing numbers on receipt
// and retransmission requests every 100 ms. Logs under "udp".
//
// The peer is fixed at construction; without one (a null address or port 0)
// nothing is sent. Only the peer's datagrams are taken from the socket.
// Sequence numbers are compared in sequence space (a number is ahead of
// another when their distance modulo 65536 is below 32768), so the wrap from
// 0xFFFF to 0 is an ordinary step.
class VnUdpBase : public QObject
{
    Q_OBJECT
public:
    struct SEQBUFENTRY
    {
        QTime timeSent;
        quint16 seqNum = 0;
        QByteArray data;
        quint8 retransmitCount = 0;
    };

    static constexpr int BufferLimit = 500;       // entries in either buffer
    static constexpr int GapLimit = 50;           // a jump further ahead starts over
    static constexpr int MissingLimit = 50;       // more missing numbers flush all
    static constexpr int MissingTries = 4;        // requests per missing number
    static constexpr int RetransmitMs = 100;      // period of the requests
    static constexpr int LockWaitMs = 100;        // longest wait for a buffer mutex
    static constexpr int PurgeAgeSecs = 11;       // age at which purgeOldEntries drops

    VnUdpBase(const QHostAddress& peerAddress, quint16 peerPort, QObject* parent = nullptr);
    // Sends the disconnect packet (type 5, sequence 0) when bound.
    ~VnUdpBase() override;

    // Binds the socket to `port` (0: the system chooses) on `bindAddress`,
    // computes the own identifier and starts the retransmission requests.
    void init(quint16 port, const QHostAddress& bindAddress = QHostAddress::AnyIPv4);

    void sendControl(bool tracked, quint8 type, quint16 seq);
    void sendPing();
    void sendTrackedPacket(QByteArray packet);
    // Handles one datagram from the peer.
    void dataReceived(QByteArray packet);
    // Drops buffer entries 11 s old or older and thins a long missing list.
    void purgeOldEntries();

    void printHex(const QByteArray& data);
    void printHex(const QByteArray& data, bool listForm, bool twoLineForm);

    // The clock that stamps buffer entries and pings and ages them; tests
    // replace it so that nothing waits for seconds to pass.
    void setClock(std::function<QTime()> clock);

    quint32 ownIdentifier() const { return m_myId; }
    quint32 remoteIdentifier() const { return m_remoteId; }
    quint16 localPort() const { return m_localPort; }
    quint16 pingSequence() const { return m_pingSendSeq; }

    // True when `a` is ahead of `b` in sequence space.
    static bool seqAhead(quint16 a, quint16 b);

public slots:
    void sendRetransmitRequest();

protected:
    // Writes one datagram to the peer under the socket mutex.
    void writeToPeer(const QByteArray& packet, int copies = 1);
    QTime now() const;

    QUdpSocket* m_udp = nullptr;
    std::atomic<quint32> m_myId{0};
    std::atomic<quint32> m_remoteId{0};
    std::atomic<quint16> m_sendSeq{0};

    QHostAddress m_peerAddress;
    QHostAddress m_localAddress;
    quint16 m_localPort = 0;
    quint16 m_peerPort = 0;

    QMutex m_udpMutex;
    QMutex m_txMutex;
    QMutex m_rxMutex;
    QMutex m_missMutex;

    QMap<quint16, QTime> m_rxSeqBuf;
    quint16 m_rxHighest = 0;                      // valid while m_rxSeqBuf is not empty
    QMap<quint16, SEQBUFENTRY> m_txSeqBuf;
    QMap<quint16, int> m_rxMissing;

    // Timers a subclass may create; this class stops the are-you-there timer
    // when the peer answers, restarts the idle timer after each tracked
    // packet, and stops and deletes all four.
    QTimer* m_areYouThereTimer = nullptr;
    QTimer* m_secondTimer = nullptr;
    QTimer* m_idleTimer = nullptr;
    QTimer* m_retransmitTimer = nullptr;

    QDateTime m_lastPingSentTime;
    std::atomic<quint16> m_pingSendSeq{0};
    quint16 m_innerSeq = 0;                       // reset when the peer answers

    std::atomic<quint32> m_packetsSent{0};
    std::atomic<quint32> m_packetsLost{0};
    std::atomic<qint32> m_congestion{0};          // per cent of sent packets the peer asked for again

private slots:
    void readPendingDatagrams();

private:
    void countLost();
    void handleSingleRequest(quint16 seq);
    void handleMultipleRequest(const QByteArray& packet);
    void handlePing(const QByteArray& packet);
    void trackReceived(quint16 seq);
    void flushReceiveTracking();
    QString seqRange() const;

    std::function<QTime()> m_clock;
};
