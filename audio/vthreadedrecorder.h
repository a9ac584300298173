#pragma once

#include <QAudioBuffer>
#include <QAudioEncoderSettings>
#include <QMediaRecorder>
#include <QObject>
#include <QString>
#include <QUrl>

class VRecorderThread;

// A QAudioRecorder (with its probe) in a thread of its own. A capture source
// that sits in its device holds the media pipeline's stop, and its
// destruction, until the device gives up; the caller is never held with it.
// Commands are queued to the thread; state, status, duration and error are
// the last ones whose signals reached the owner's thread, so they agree with
// what the owner was told. When a recording has ended, the thread makes the
// file's RIFF sizes declare the data it holds (a pipeline stopped before its
// source reached the end of the stream leaves them unset).
class VThreadedRecorder : public QObject
{
    Q_OBJECT
public:
    // How long the destructor waits for the thread. One that is still inside
    // the pipeline after it ends, finishes its file and frees itself alone.
    static constexpr int kEndWaitMs = 2000;

    explicit VThreadedRecorder(QObject* parent = nullptr);
    ~VThreadedRecorder() override;

    // An empty location keeps the last one.
    void record(const QString& audioInput, const QAudioEncoderSettings& settings, const QString& container,
                const QUrl& location);
    void stop();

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
    VRecorderThread* m_thread = nullptr;
    QMediaRecorder::State m_state = QMediaRecorder::StoppedState;
    QMediaRecorder::Status m_status = QMediaRecorder::UnloadedStatus;
    qint64 m_duration = 0;
    QMediaRecorder::Error m_error = QMediaRecorder::NoError;
    QString m_errorString;
};
