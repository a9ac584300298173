#include "vthreadedrecorder.h"

#include "vmediathread.h"
#include "vvoicewavheader.h"

#include <QAudioProbe>
#include <QAudioRecorder>
#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QVideoEncoderSettings>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

namespace {

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A message of the recording's format with no data: the header alone.
QByteArray emptyMessage(const QAudioEncoderSettings& settings)
{
    return VVoiceWavHeader::canonical(uint32_t(std::max(0, settings.sampleRate())),
                                      std::max(1, settings.channelCount()), 0);
}

// Makes the header of the file at `path` declare the data the file holds
// now; a file that the pipeline opened but left empty gets an empty message
// of the recording's format. A missing file is not made, and nothing is
// cut: a pipeline that still writes puts its own header over this one.
// `lock` keeps the recorder's thread and its owner from rewriting the file
// at once.
bool finishFile(QMutex* lock, const QString& path, const QAudioEncoderSettings& settings)
{
    QMutexLocker locker(lock);
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return false;
    if (f.size() == 0) {
        const QByteArray empty = emptyMessage(settings);
        if (f.write(empty) != empty.size())
            return false;
    }
    if (!VVoiceWavHeader::matchSizesToData(&f))
        return false;
    qDebug() << "recorder: sizes of" << path << "match its" << f.size() - VVoiceWavHeader::kSize
             << "bytes of data";
    return true;
}

// For a pipeline that is left behind: replaces the file at `path` by a copy
// of what it holds now with its sizes matched, so whatever the pipeline
// still writes goes to the file it opened, no longer the message's. A file
// too short for a header becomes an empty message; one with a foreign
// header is left as it is.
bool sealFile(QMutex* lock, const QString& path, const QAudioEncoderSettings& settings)
{
    QMutexLocker locker(lock);
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = f.readAll();
    f.close();
    if (bytes.size() < VVoiceWavHeader::kSize)
        bytes = emptyMessage(settings);
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadWrite) || !VVoiceWavHeader::matchSizesToData(&buffer))
        return false;
    buffer.close();
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return false;
    qDebug() << "recorder: sizes of" << path << "match its" << bytes.size() - VVoiceWavHeader::kSize
             << "bytes of data, the pipeline's writes no longer reach it";
    return true;
}

} // namespace

// The thread that owns the recorder: everything the media pipeline does
// happens here. Its signals are emitted in this thread; the owner's
// connections make them queued.
class VRecorderThread : public VMediaThread
{
    Q_OBJECT
public:
    VRecorderThread(std::shared_ptr<QMutex> fileLock, std::shared_ptr<std::atomic<qint64>> lastData)
        : m_fileLock(std::move(fileLock))
        , m_lastData(std::move(lastData))
    {
    }

    // Runs `command` in the thread with the recorder.
    void post(std::function<void(QAudioRecorder*)> command)
    {
        VMediaThread::post([this, command] { command(m_recorder); });
    }

    void record(const QString& input, const QAudioEncoderSettings& settings, const QString& container,
                const QUrl& location)
    {
        post([=](QAudioRecorder* r) {
            if (!location.isEmpty()) {
                r->setOutputLocation(location);
                m_path = location.toLocalFile();
            }
            m_settings = settings;
            r->setAudioInput(input);
            r->setEncodingSettings(settings, QVideoEncoderSettings(), container);
            m_written = true;
            r->record();
        });
    }

    // Stops recording, last of all, when the owner lets go.
    void stopRecorder()
    {
        if (m_recorder)
            m_recorder->stop();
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
            // Data is noted here as it comes: the owner's thread may be too
            // busy to hear of it in time.
            connect(&probe, &QAudioProbe::audioBufferProbed, this, [this] { m_lastData->store(steadyMs()); },
                    Qt::DirectConnection);
            connect(&recorder, &QAudioRecorder::durationChanged, this, [this](qint64 d) {
                // Reported again while it stands still: only growth is data.
                if (d > m_longest)
                    m_lastData->store(steadyMs());
                m_longest = d;
            }, Qt::DirectConnection);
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
                    const bool ended = idle && m_active;
                    m_active = !idle;
                    if (!ended) {
                        emit statusChanged(status);
                        return;
                    }
                    // Idle again after a recording: the pipeline closes the
                    // file once the call that reports it returns. The owner
                    // hears of the end with the file finished.
                    VMediaThread::post([this, status] {
                        if (m_written)
                            finish();
                        emit statusChanged(status);
                    });
                },
                Qt::DirectConnection);
            connect(
                &recorder, QOverload<QMediaRecorder::Error>::of(&QAudioRecorder::error), this,
                [this, &recorder](QMediaRecorder::Error e) { emit errorOccurred(e, recorder.errorString()); },
                Qt::DirectConnection);
            m_recorder = &recorder;
            runCommands();
            m_recorder = nullptr;
            recorder.disconnect(this);
        }
        // With the recorder gone the pipeline has surely closed the file; a
        // recording stopped before its first data writes its header as late
        // as that.
        if (!m_path.isEmpty())
            finish();
    }

private:
    // A file that cannot be finished yet is tried again when the thread ends.
    void finish()
    {
        if (finishFile(m_fileLock.get(), m_path, m_settings))
            m_written = false;
    }

    const std::shared_ptr<QMutex> m_fileLock;
    const std::shared_ptr<std::atomic<qint64>> m_lastData;
    QAudioRecorder* m_recorder = nullptr;   // the thread's own, while its loop runs
    QString m_path;                         // the thread's own
    QAudioEncoderSettings m_settings;       // the thread's own
    bool m_written = false;                 // the thread's own: a recording since the last finish
    bool m_active = false;                  // the thread's own: the recorder is past loading
    qint64 m_longest = 0;                   // the thread's own: the recording's duration so far
};

VThreadedRecorder::VThreadedRecorder(QObject* parent)
    : QObject(parent)
    , m_fileLock(std::make_shared<QMutex>())
    , m_lastData(std::make_shared<std::atomic<qint64>>(0))
    , m_thread(new VRecorderThread(m_fileLock, m_lastData))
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
    m_thread->start();
}

VThreadedRecorder::~VThreadedRecorder()
{
    m_thread->disconnect(this);
    VRecorderThread* thread = m_thread;
    m_thread = nullptr;
    if (VMediaThread::release(thread, kEndWaitMs, [thread] { thread->stopRecorder(); }))
        return;
    // The program may end before the pipeline lets go, or just as it does:
    // the file must be a whole message now and stay one.
    qDebug() << "recorder: the media pipeline has not stopped, its thread ends alone";
    if (m_recorded)
        sealFile(m_fileLock.get(), m_path, m_settings);
}

void VThreadedRecorder::record(const QString& audioInput, const QAudioEncoderSettings& settings,
                               const QString& container, const QUrl& location)
{
    // A new recording starts without the last one's error.
    m_error = QMediaRecorder::NoError;
    m_errorString.clear();
    if (!location.isEmpty())
        m_path = location.toLocalFile();
    m_settings = settings;
    m_recorded = true;
    m_lastData->store(0);
    m_thread->record(audioInput, settings, container, location);
}

void VThreadedRecorder::stop()
{
    m_thread->post([](QAudioRecorder* r) { r->stop(); });
    // A pipeline held by its device stops only when the device gives up:
    // until then the file holds what was captured under a header that
    // already declares it.
    finishFileNow();
}

qint64 VThreadedRecorder::msSinceData() const
{
    const qint64 last = m_lastData->load();
    return last ? steadyMs() - last : -1;
}

int VThreadedRecorder::liveThreads()
{
    return VMediaThread::liveThreads();
}

bool VThreadedRecorder::finishFileNow()
{
    return m_recorded && finishFile(m_fileLock.get(), m_path, m_settings);
}

#include "vthreadedrecorder.moc"
