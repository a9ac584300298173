#pragma once

#include "vspeexwbencoder.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QVector>

#include <atomic>
#include <memory>

class QUdpSocket;
struct vaudio_pcm_t;

// The UDP audio server's worker: captures the receive audio from
// "mixcapture", takes the left channel (x 50), encodes it as Speex
// wide-band frames and sends each frame to the last client heard from. A
// client stays served while it sends any datagram at least once per 100
// frames. Runs in a thread of its own: doWork() loops until stop(), which
// any thread may call.
class AudioWorker : public QObject
{
    Q_OBJECT
public:
    static constexpr unsigned Period = 1024;          // frames converted at once
    static constexpr unsigned Rate = 16000;
    static constexpr unsigned Channels = 2;
    static constexpr int Quality = 8;
    static constexpr float Gain = 50.0f;
    static constexpr int FramesWithoutClient = 100;    // frames sent after the client's last datagram, plus one
    static constexpr int PassMs = 10;
    static constexpr const char* CaptureDevice = "mixcapture";

    explicit AudioWorker(QObject* parent = nullptr);
    ~AudioWorker() override;

    // The address the socket binds to (before doWork; any address by default).
    void setBindAddress(const QHostAddress& address);
    // The bound port once doWork has bound it (0 until then), from any thread.
    quint16 boundPort() const { return m_boundPort; }

    // Converts `frames` interleaved stereo 16-bit little-endian frames: each left and right sample
    // times Gain into `left` and `right`, and each left value appended to
    // `queue`.
    static void convertPeriod(const char* interleaved, unsigned frames, float* left, float* right,
                              QVector<float>& queue);

public slots:
    void doWork(int lport);
    void stop();
    void udpDataReceived();

signals:
    void sig_finishWork();

private:
    bool openCapture();
    void readCapture();
    void convertBlock();
    void sendFrames();
    void pollClients();
    void release();

    vaudio_pcm_t* m_pcm = nullptr;
    unsigned m_period = 0;
    std::atomic<bool> m_stop{false};
    QByteArray m_capture;                      // interleaved frames not yet converted
    float* m_left = nullptr;
    float* m_right = nullptr;
    QUdpSocket* m_udp = nullptr;
    QHostAddress m_clientAddress;
    quint16 m_clientPort = 0;
    quint16 m_localPort = 0;
    bool m_clientConnected = false;
    int m_framesSent = 0;
    int m_speexFrameSize = 0;
    std::unique_ptr<VSpeexWbEncoder> m_encoder;
    float* m_frame = nullptr;
    QVector<float> m_queue;

    QHostAddress m_bindAddress{QHostAddress::Any};
    std::atomic<quint16> m_boundPort{0};
    int m_blocks = 0;
};
