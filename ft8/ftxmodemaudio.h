#pragma once

#include <alsa/asoundlib.h>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <mutex>

// The FT8 decoder's capture worker: reads the receive audio from its own
// ALSA device and keeps a 15 s window that slides by a quarter; each full
// window goes out, DC-blocked, as the first channel's samples.
class FTxModemAudio : public QObject
{
    Q_OBJECT

public:
    explicit FTxModemAudio(QObject* parent = nullptr);
    ~FTxModemAudio() override;

    // Opens and configures the device and sets the window geometry: 0 or the
    // negative ALSA error of the step that failed (the handle then stays null).
    qint32 init(const QString& name, snd_pcm_stream_t stream, snd_pcm_format_t format, quint32 rate,
        quint32 channels, snd_pcm_uframes_t period);

public slots:
    void start();
    // Ends the capture loop; wakes a loop waiting for a device at once.
    void stop();

signals:
    void decoderDataSource(QVector<float> buf);

private:
    // Waits up to `ms` unless stopped meanwhile.
    void waitUnlessStopped(int ms);

    std::atomic<bool> stopFlag{false};
    QByteArray accumulator;
    snd_pcm_t* handle = nullptr;
    const unsigned int advanceDivisor = 4;
    unsigned int windowSamples = 0;
    unsigned int windowBytes = 0;
    QVector<float> window;
    unsigned int bytesPerSample = 2;
    unsigned int channels = 2;
    unsigned int periodBytes = 0;
    char* periodBuffer = nullptr;
    float dcPrevIn = 0.0f;
    float dcPrevOut = 0.0f;
    bool readFailing = false;

    std::mutex stopLock;
    std::condition_variable stopWake;
};
