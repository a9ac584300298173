#pragma once

// The always-on tap of the radio's receive audio: captures "mixcapture" on
// a thread of its own (vaudio_t) and hands the audio spectrum (512 dB
// magnitudes) and an 800-sample waveform block to the GUI on a 50 ms timer.
// When capture keeps failing it raises sig_pcmFatalError once.

#include <QObject>
#include <QTimer>
#include <QVector>

#include <cstdint>

struct vaudio_t;

class VAudio : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTimerMs = 50;

    explicit VAudio(QObject* parent = nullptr);
    ~VAudio() override;

    static int instanceCount;

    // The capture record (for tests and the owner's diagnostics).
    vaudio_t* record() const { return m_record; }

signals:
    // The pointers are valid during the call only.
    void sig_fftReady(float* mag, int32_t len);
    void sig_samReady(float* sam, int32_t len);
    void sig_pcmInputReady(QVector<qint16> pcmData);
    void sig_pcmFatalError(int32_t err);

public slots:
    void slot_timeOut();

private:
    QTimer m_timer;
    bool m_fatalReported = false;
    vaudio_t* m_record = nullptr;
};
