#pragma once

// Reads one ALSA capture device so that its owner never waits without a
// deadline: every wait is bounded, so a stop request is seen within one
// wait even when the device delivers nothing. Over-runs are answered by
// preparing and starting the device again, suspends by resuming it (or
// preparing it when that fails), and a device that has delivered nothing for
// the stall time is dropped, prepared and started again. Each episode of
// trouble is logged once (to the audio log), not once per retry; it ends when
// frames flow again. Used by one thread at a time.

#include <alsa/asoundlib.h>

#include <QElapsedTimer>
#include <QString>

class VCaptureReader
{
public:
    static constexpr int kWaitMs = 100;
    static constexpr int kStallMs = 1000;

    // `who` names the reader in its log lines. The handle stays the
    // caller's: it is neither opened nor closed here.
    explicit VCaptureReader(QString who, int waitMs = kWaitMs, int stallMs = kStallMs);

    // A new (or no) device: forgets the state of the last one. The handle
    // is switched to non-blocking reads.
    void attach(snd_pcm_t* pcm);
    snd_pcm_t* handle() const { return m_pcm; }

    // Prepares and starts the device.
    void start();

    // Waits up to the wait time for frames and reads at most `frames` of
    // them into `buffer`. > 0: frames read; 0: none this time (nothing
    // arrived, or the device was recovered); < 0: a read that really failed,
    // with its own error (over-runs, suspends and stalls are not failures).
    snd_pcm_sframes_t read(void* buffer, snd_pcm_uframes_t frames);

    // Stall recoveries so far: audio read before one is not continuous with
    // what follows.
    unsigned long stallRestarts() const { return m_stallRestarts; }
    // Over-runs and suspends recovered so far.
    unsigned long xrunRecoveries() const { return m_xruns; }

private:
    enum Episode { None = 0, Overrun = 1, Suspend = 2, Stall = 4 };
    // Logs `text` unless this kind of episode is already logged.
    void note(Episode kind, const QString& text);
    // Prepares (after dropping what is pending, when asked) and starts the
    // device: 0 or the error of the step that failed.
    int restart(bool drop);
    int recoverSuspend();

    QString m_who;
    int m_waitMs;
    int m_stallMs;
    snd_pcm_t* m_pcm = nullptr;
    int m_logged = None;
    QElapsedTimer m_quiet; // since the last frames (or the last restart)
    unsigned long m_stallRestarts = 0;
    unsigned long m_xruns = 0;
};
