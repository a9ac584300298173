#pragma once

#include <QAudio>
#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QByteArray>
#include <QObject>

class VPlayerThread;

// A playback output (QAudioOutput) in a thread of its own, playing clips
// from memory. An output whose device stops taking audio holds its stop,
// and its destruction, until the device gives up; the caller is never held
// with it. Commands are queued to the thread. Each clip started has a
// number, and the owner hears only of the last one: its state, error and
// played time are the last that reached the owner's thread. A clip that
// reaches its end is stopped in the thread.
class VThreadedPlayer : public QObject
{
    Q_OBJECT
public:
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

private:
    void reported(int clip, QAudio::State state, QAudio::Error error, qint64 usecs);

    VPlayerThread* m_thread = nullptr;
    int m_clip = 0;
    bool m_pending = false;
    QAudio::State m_state = QAudio::StoppedState;
    QAudio::Error m_error = QAudio::NoError;
    qint64 m_processedUSecs = 0;
};
