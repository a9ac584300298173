#pragma once

#include "vplayerair.h"
#include "vplaybackwatch.h"

#include <QAudio>
#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QByteArray>
#include <QObject>

#include <functional>
#include <memory>

class VPlayerThread;

// A playback output (QAudioOutput) in a thread of its own, playing clips
// from memory. An output whose device stops taking audio holds its stop,
// and its destruction, until the device gives up; the caller is never held
// with it. Commands are queued to the thread. Each clip started has a
// number, and the owner hears only of the last one: its state, error and
// played time are the last that reached the owner's thread. A clip that
// reaches its end is stopped in the thread. The thread also ends a clip
// whose device takes no audio for the allowance, or that reaches its limit,
// and runs the end hook wherever a clip ends: what a clip keys is released
// without the owner's thread.
class VThreadedPlayer : public QObject
{
    Q_OBJECT
public:
    using End = VPlayerAir::End;

    // How long the destructor waits for the thread; one still held by its
    // device after that is left to end and free itself alone.
    static constexpr int kEndWaitMs = 100;
    // How often the thread reports the played time while a clip plays.
    static constexpr int kReportMs = 50;

    VThreadedPlayer(const QAudioDeviceInfo& device, const QAudioFormat& format, QObject* parent = nullptr);
    ~VThreadedPlayer() override;

    // Plays `samples` (in the output's format) once the clip before it has
    // stopped. Until the thread has tried to start it the clip is pending:
    // stopped, with no error and nothing played.
    void play(const QByteArray& samples);
    // Stops the last clip; its state follows once the thread has stopped it.
    void stop();

    // Run once for each clip that was on the air when it ends, in the thread
    // that ends it (the output's or its guard's): played out, stopped, a
    // failed write, no audio taken for the allowance, or the limit. Never
    // after the player is gone. Null: nothing.
    void setEndHook(std::function<void()> hook);
    // The longest a clip stays on the air, by the device's clock or the wall
    // clock, whichever runs out first (0: no limit), and how long its device
    // may take no audio; for the clips started after.
    void setLimits(qint64 limitMs, int stallMs = VPlaybackWatch::kStallMs);
    // Runs `key` only while the last clip is on the air, and says whether it
    // ran: the clip's end (and its hook) never comes between the look and
    // the key-on.
    bool keyWhilePlaying(const std::function<void()>& key);
    // How the thread ended the last clip, once that has reached the owner
    // (None before); with Stalled, how long its device had taken nothing.
    End end() const { return m_end; }
    qint64 quietMs() const { return m_quietMs; }

    bool pending() const { return m_pending; }
    // Neither pending nor playing.
    bool stopped() const { return !m_pending && m_state == QAudio::StoppedState; }
    QAudio::State state() const { return m_state; }
    QAudio::Error error() const { return m_error; }
    qint64 processedUSecs() const { return m_processedUSecs; }

signals:
    // The last clip's state; its first report comes also when the clip
    // could not start (stopped, with the output's error).
    void stateChanged(QAudio::State state);
    // The last clip's end, before the stopped state it leads to (which, for
    // a device that holds its stop, comes only once the device gives up).
    void ended(VThreadedPlayer::End why);

private:
    void reported(int clip, QAudio::State state, QAudio::Error error, qint64 usecs);
    void reportedEnd(int clip, int why, qint64 quietMs);

    std::shared_ptr<VPlayerAir> m_air = std::make_shared<VPlayerAir>();
    VPlayerThread* m_thread = nullptr;
    qint64 m_limitMs = 0;
    int m_stallMs = VPlaybackWatch::kStallMs;
    int m_clip = 0;
    End m_end = End::None;
    qint64 m_quietMs = 0;
    bool m_pending = false;
    QAudio::State m_state = QAudio::StoppedState;
    QAudio::Error m_error = QAudio::NoError;
    qint64 m_processedUSecs = 0;
};
