#include "vthreadedrecorder.h"

#include "vvoicewavheader.h"

#include <QAudioProbe>
#include <QAudioRecorder>
#include <QDebug>
#include <QFile>
#include <QThread>
#include <QVideoEncoderSettings>

#include <functional>

// The thread that owns the recorder: everything the media pipeline does
// happens here. Its signals are emitted in this thread; the owner's
// connections make them queued.
class VRecorderThread : public QThread
{
    Q_OBJECT
public:
    VRecorderThread()
    {
        // Commands queue on this object until the recorder exists and the
        // thread's loop runs them.
        m_commands = new QObject;
        m_commands->moveToThread(this);
    }

    // Runs `command` in the thread with the recorder.
    void post(std::function<void(QAudioRecorder*)> command)
    {
        QMetaObject::invokeMethod(
            m_commands, [this, command] { command(m_recorder); }, Qt::QueuedConnection);
    }

    void record(const QString& input, const QAudioEncoderSettings& settings, const QString& container,
                const QUrl& location)
    {
        post([=](QAudioRecorder* r) {
            if (!location.isEmpty()) {
                r->setOutputLocation(location);
                m_path = location.toLocalFile();
            }
            r->setAudioInput(input);
            r->setEncodingSettings(settings, QVideoEncoderSettings(), container);
            m_written = true;
            r->record();
        });
    }

    // Stops recording and ends the thread once the pipeline lets it.
    void end()
    {
        post([this](QAudioRecorder* r) {
            r->stop();
            quit();
        });
    }

signals:
    void stateChanged(QMediaRecorder::State state);
    void statusChanged(QMediaRecorder::Status status);
    void durationChanged(qint64 duration);
    void errorOccurred(QMediaRecorder::Error error, const QString& text);
    void audioBufferProbed(const QAudioBuffer& buffer);

protected:
    void run() override
    {
        {
            QAudioRecorder recorder;
            QAudioProbe probe;
            connect(&probe, &QAudioProbe::audioBufferProbed, this, &VRecorderThread::audioBufferProbed,
                    Qt::DirectConnection);
            probe.setSource(&recorder);
            connect(&recorder, &QAudioRecorder::durationChanged, this, &VRecorderThread::durationChanged,
                    Qt::DirectConnection);
            connect(&recorder, &QAudioRecorder::stateChanged, this, &VRecorderThread::stateChanged,
                    Qt::DirectConnection);
            connect(
                &recorder, &QAudioRecorder::statusChanged, this,
                [this](QMediaRecorder::Status status) {
                    const bool idle =
                        status == QMediaRecorder::LoadedStatus || status == QMediaRecorder::UnloadedStatus;
                    // Idle again after a recording: the pipeline has let go of the file.
                    if (idle && m_active && m_written)
                        finishFile();
                    m_active = !idle;
                    emit statusChanged(status);
                },
                Qt::DirectConnection);
            connect(
                &recorder, QOverload<QMediaRecorder::Error>::of(&QAudioRecorder::error), this,
                [this, &recorder](QMediaRecorder::Error e) { emit errorOccurred(e, recorder.errorString()); },
                Qt::DirectConnection);
            m_recorder = &recorder;
            exec();
            m_recorder = nullptr;
            recorder.disconnect(this);
        }
        delete m_commands;
        m_commands = nullptr;
        if (m_written)
            finishFile();
    }

private:
    // A file without its header yet is tried again when the thread ends.
    void finishFile()
    {
        QFile f(m_path);
        if (!f.open(QIODevice::ReadWrite) || !VVoiceWavHeader::matchSizesToData(&f))
            return;
        m_written = false;
        qDebug() << "recorder: sizes of" << m_path << "match its" << f.size() - VVoiceWavHeader::kSize
                 << "bytes of data";
    }

    QObject* m_commands = nullptr;
    QAudioRecorder* m_recorder = nullptr;   // the thread's own, while its loop runs
    QString m_path;                         // the thread's own
    bool m_written = false;                 // the thread's own: a recording since the last finish
    bool m_active = false;                  // the thread's own: the recorder is past loading
};

VThreadedRecorder::VThreadedRecorder(QObject* parent)
    : QObject(parent)
    , m_thread(new VRecorderThread)
{
    qRegisterMetaType<QAudioBuffer>();
    qRegisterMetaType<QMediaRecorder::State>();
    qRegisterMetaType<QMediaRecorder::Status>();
    qRegisterMetaType<QMediaRecorder::Error>();
    connect(m_thread, &VRecorderThread::stateChanged, this, [this](QMediaRecorder::State s) {
        m_state = s;
        emit stateChanged(s);
    });
    connect(m_thread, &VRecorderThread::statusChanged, this, [this](QMediaRecorder::Status s) {
        m_status = s;
        emit statusChanged(s);
    });
    connect(m_thread, &VRecorderThread::durationChanged, this, [this](qint64 d) {
        m_duration = d;
        emit durationChanged(d);
    });
    connect(m_thread, &VRecorderThread::errorOccurred, this, [this](QMediaRecorder::Error e, const QString& text) {
        m_error = e;
        m_errorString = text;
        emit error(e);
    });
    connect(m_thread, &VRecorderThread::audioBufferProbed, this, &VThreadedRecorder::audioBufferProbed);
    // A thread left to end alone frees itself (while the program runs).
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    m_thread->start();
}

VThreadedRecorder::~VThreadedRecorder()
{
    m_thread->disconnect(this);
    m_thread->end();
    if (m_thread->wait(kEndWaitMs))
        delete m_thread;
    else
        qDebug() << "recorder: the media pipeline has not stopped, its thread ends alone";
}

void VThreadedRecorder::record(const QString& audioInput, const QAudioEncoderSettings& settings,
                               const QString& container, const QUrl& location)
{
    // A new recording starts without the last one's error.
    m_error = QMediaRecorder::NoError;
    m_errorString.clear();
    m_thread->record(audioInput, settings, container, location);
}

void VThreadedRecorder::stop()
{
    m_thread->post([](QAudioRecorder* r) { r->stop(); });
}

#include "vthreadedrecorder.moc"
