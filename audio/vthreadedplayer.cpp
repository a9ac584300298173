#include "vthreadedplayer.h"

#include "vmediathread.h"

#include <QAudioOutput>
#include <QBuffer>
#include <QTimer>

// The thread that owns the output: everything the device does happens
// here. Its reports are emitted in this thread; the owner's connection
// makes them queued.
class VPlayerThread : public VMediaThread
{
    Q_OBJECT
public:
    VPlayerThread(const QAudioDeviceInfo& device, const QAudioFormat& format)
        : m_device(device)
        , m_format(format)
    {
    }

    void play(int clip, const QByteArray& samples)
    {
        post([this, clip, samples] {
            // The clip before goes first, and reports as its own.
            halt();
            m_clip = clip;
            m_buffer->close();
            m_buffer->setData(samples);
            m_buffer->open(QIODevice::ReadOnly);
            m_output->start(m_buffer);
            report();
        });
    }

    void stop(int clip)
    {
        post([this, clip] {
            if (clip == m_clip)
                halt();
        });
    }

signals:
    void reported(int clip, QAudio::State state, QAudio::Error error, qint64 usecs);

protected:
    void run() override
    {
        QAudioOutput output(m_device, m_format);
        QBuffer buffer;
        QTimer tick;
        m_output = &output;
        m_buffer = &buffer;
        connect(&output, &QAudioOutput::stateChanged, this, [this](QAudio::State state) {
            report();
            // The end of the clip.
            if (state == QAudio::IdleState)
                m_output->stop();
        }, Qt::DirectConnection);
        connect(&tick, &QTimer::timeout, this, [this] {
            if (m_output->state() != QAudio::StoppedState)
                report();
        }, Qt::DirectConnection);
        tick.start(VThreadedPlayer::kReportMs);
        runCommands();
        tick.stop();
        output.disconnect(this);
        // Stopping waits for the device, here and nowhere else.
        output.stop();
        m_output = nullptr;
        m_buffer = nullptr;
    }

private:
    void halt()
    {
        if (m_output->state() != QAudio::StoppedState)
            m_output->stop();
    }

    void report()
    {
        emit reported(m_clip, m_output->state(), m_output->error(), m_output->processedUSecs());
    }

    const QAudioDeviceInfo m_device;
    const QAudioFormat m_format;
    QAudioOutput* m_output = nullptr;   // the thread's own, while its loop runs
    QBuffer* m_buffer = nullptr;        // the thread's own
    int m_clip = 0;                     // the thread's own: the clip the output plays
};

VThreadedPlayer::VThreadedPlayer(const QAudioDeviceInfo& device, const QAudioFormat& format, QObject* parent)
    : QObject(parent)
    , m_thread(new VPlayerThread(device, format))
{
    qRegisterMetaType<QAudio::State>();
    qRegisterMetaType<QAudio::Error>();
    connect(m_thread, &VPlayerThread::reported, this, &VThreadedPlayer::reported);
    m_thread->start();
}

VThreadedPlayer::~VThreadedPlayer()
{
    m_thread->disconnect(this);
    VPlayerThread* thread = m_thread;
    m_thread = nullptr;
    VMediaThread::release(thread, kEndWaitMs, nullptr);
}

void VThreadedPlayer::play(const QByteArray& samples)
{
    ++m_clip;
    m_pending = true;
    m_state = QAudio::StoppedState;
    m_error = QAudio::NoError;
    m_processedUSecs = 0;
    m_thread->play(m_clip, samples);
}

void VThreadedPlayer::stop()
{
    m_thread->stop(m_clip);
}

void VThreadedPlayer::reported(int clip, QAudio::State state, QAudio::Error error, qint64 usecs)
{
    if (clip != m_clip)
        return;
    const bool first = m_pending;
    m_pending = false;
    m_error = error;
    m_processedUSecs = usecs;
    if (state == m_state && !first)
        return;
    m_state = state;
    emit stateChanged(state);
}

#include "vthreadedplayer.moc"
