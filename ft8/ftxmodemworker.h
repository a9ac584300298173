#pragma once

#include "ft8decode.h"

#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QTime>
#include <QVector>

#include <atomic>
#include <functional>
#include <vector>

struct kiss_fftr_state;

// The FT8 decode worker: turns the newest 15 s window into a power map,
// searches it for sync patterns, decodes the candidates and sends one text
// line per new message. Lives in a thread of its own (VFTxModem); the window
// arrives from the GUI thread through dataSink.
class FTxModemWorker : public QObject
{
    Q_OBJECT

public:
    explicit FTxModemWorker(QObject* parent = nullptr, unsigned int sampleRate = 16000);
    ~FTxModemWorker() override;

    // FFT size, scale, analysis window and transform set-up for a block length.
    void updateBlockSize(unsigned int block);
    // One decoding pass over the window held now, in the calling thread.
    void decodeProcess();
    // Fills the power map of the pass's geometry from `signal`.
    void extract_power_ex(const float* signal, ft8::waterfall_t* wf, int block);

    // SNR shown for a sync score: -20 .. 0 dB.
    static int snrFromScore(int score);
    // "hh:mm:ss" then " %3d %+4.2f %4.0f ~  %s".
    static QString formatLine(const QTime& clock, int snr, float timeSec, float freqHz, const char* text);
    // The clock the lines are stamped with (the local time unless a test sets one).
    void setClock(std::function<QTime()> clock);

    static constexpr int kMinScore = 10;
    static constexpr int kMaxCandidates = 120;
    static constexpr int kLdpcIterations = 20;
    static constexpr int kMaxMessages = 50;
    static constexpr int kFreqOsr = 2;
    static constexpr int kTimeOsr = 2;

public slots:
    void dataSink(const QVector<float>& buf);
    void start();
    void stop();

signals:
    void decodeMessage(QStringList msg);

private:
    // The window and what it implies, handed over together.
    struct Geometry {
        int samples = 0;
        int bins = 0;
        unsigned int block = 0;
        int subblock = 0;
        int fftSize = 0;
        int blocks = 0;
    };
    Geometry geometryFor(int samples) const;

    QStringList lines;
    std::atomic<bool> stopFlag{false};
    std::atomic<bool> dataReadyFlag{false};

    QMutex windowLock; // guards window and windowGeometry
    QVector<float> window;
    Geometry windowGeometry;

    const float symbolRate = 6.25f;
    const unsigned int sampleRate;

    // Decoder thread only, after construction.
    Geometry pass;
    int fftSize = 0;
    float fftScale = 0.0f;
    std::vector<float> fftWindow;
    void* fftMemory = nullptr;
    kiss_fftr_state* fftConfig = nullptr;
    std::vector<float> fftIn;
    std::vector<float> fftOut; // interleaved re, im
    std::vector<float> powerDb;
    std::vector<uint8_t> magnitudes;
    std::function<QTime()> clock;
};
