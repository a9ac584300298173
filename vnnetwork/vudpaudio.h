#pragma once

#include <QHostAddress>
#include <QObject>
#include <QVector>

class AudioWorker;
class QThread;
class QTimer;
class QUdpSocket;
class VUdpCiv;

// The remote server's audio side: the receive audio as Speex frames to one
// UDP client on port 50001 (AudioWorker) and a CI-V listener on port 50002
// (VUdpCiv), each in a thread of its own, started by the constructor and
// stopped and joined by the destructor.
class VUdpAudio : public QObject
{
    Q_OBJECT
public:
    static constexpr int AudioPort = 50001;
    static constexpr int CivPort = 50002;
    static constexpr int TimerMs = 5000;
    static constexpr unsigned long JoinLimitMs = 10000;   // per thread; a missed limit is logged

    explicit VUdpAudio(QObject* parent = nullptr, const QHostAddress& bindAddress = QHostAddress::Any);
    ~VUdpAudio() override;

signals:
    void start(int lport);
    void stop();

public slots:
    void slot_addSampleData(QVector<qint16> sampleData);
    void slot_timeout();
    void getNextAudioChunk();
    void udpDataReceived();

private:
    void join(QThread*& thread, const char* name);

    QTimer* m_timer = nullptr;
    QThread* m_audioThread = nullptr;
    AudioWorker* m_audioWorker = nullptr;
    QUdpSocket* m_udp = nullptr;
    QThread* m_civThread = nullptr;
    VUdpCiv* m_civ = nullptr;
};
