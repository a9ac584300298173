#pragma once

#include <QAudioBuffer>
#include <QAudioEncoderSettings>
#include <QMediaRecorder>
#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>

class QMutex;
class VRecorderThread;

// A QAudioRecorder (with its probe) in a thread of its own. A capture source
// that sits in its device holds the media pipeline's stop, and its
// destruction, until the device gives up; the caller is never held with it.
// Commands are queued to the thread; state, status, duration and error are
// the last ones whose signals reached the owner's thread, so they agree with
// what the owner was told. When a recording has ended, the thread makes the
// file's RIFF sizes declare the data it holds (a pipeline stopped before its
// source reached the end of the stream leaves them unset). As that waits for
// the pipeline, a stop does it at once from the owner's side as well, and a
// destructor that leaves the pipeline behind puts a finished copy in the
// file's place, so the message is whole however the program goes on or ends.
class VThreadedRecorder : public QObject
{
    Q_OBJECT
public:
    // How long the destructor waits for the thread. One that is still inside
    // the pipeline after it is left to end and free itself alone.
    static constexpr int kEndWaitMs = 2000;

    explicit VThreadedRecorder(QObject* parent = nullptr);
    ~VThreadedRecorder() override;

    // An empty location keeps the last one.
    void record(const QString& audioInput, const QAudioEncoderSettings& settings, const QString& container,
                const QUrl& location);
    void stop();

    // Media threads (recorders' and players') that exist, those left to end
    // alone included.
    static int liveThreads();

    // Milliseconds since the recorder's thread last saw audio of this
    // recording (a probed buffer or a longer duration), whether or not its
    // signal has reached the owner yet; -1 before any.
    qint64 msSinceData() const;

    QMediaRecorder::State state() const { return m_state; }
    QMediaRecorder::Status status() const { return m_status; }
    qint64 duration() const { return m_duration; }
    QMediaRecorder::Error error() const { return m_error; }
    QString errorString() const { return m_errorString; }

signals:
    void stateChanged(QMediaRecorder::State state);
    void statusChanged(QMediaRecorder::Status status);
    void durationChanged(qint64 duration);
    void error(QMediaRecorder::Error error);
    void audioBufferProbed(const QAudioBuffer& buffer);

private:
    // Makes the header of the last recording's file declare the bytes the
    // file holds now, without waiting for the pipeline (the thread does it
    // again when the pipeline lets go).
    bool finishFileNow();

    std::shared_ptr<QMutex> m_fileLock;   // shared with the thread, which may outlive this
    // When the thread last saw data (steady clock, ms; 0: none), shared likewise.
    std::shared_ptr<std::atomic<qint64>> m_lastData;
    VRecorderThread* m_thread = nullptr;
    QString m_path;
    QAudioEncoderSettings m_settings;
    bool m_recorded = false;
    QMediaRecorder::State m_state = QMediaRecorder::StoppedState;
    QMediaRecorder::Status m_status = QMediaRecorder::UnloadedStatus;
    qint64 m_duration = 0;
    QMediaRecorder::Error m_error = QMediaRecorder::NoError;
    QString m_errorString;
};
