#include "vthreadedplayer.h"

#include "vmediathread.h"

#include <QAudioOutput>
#include <QBuffer>
#include <QTimer>

// The thread that owns the output: everything the device does happens
// here. Its reports are emitted in this thread (the ends the guard finds, in
// the guard's); the owner's connection makes them queued.
class VPlayerThread : public VMediaThread
{
    Q_OBJECT
public:
    VPlayerThread(const QAudioDeviceInfo& device, const QAudioFormat& format, std::shared_ptr<VPlayerAir> air)
        : m_device(device)
        , m_format(format)
        , m_air(std::move(air))
    {
    }

    void play(int clip, const QByteArray& samples, qint64 limitMs, int stallMs)
    {
        post([this, clip, samples, limitMs, stallMs] {
            // The clip before goes first, and reports as its own.
            halt(VPlayerAir::Stopped);
            m_clip = clip;
            m_buffer->close();
            m_buffer->setData(samples);
            m_buffer->open(QIODevice::ReadOnly);
            // Its first report leaves once it is on the air (the output
            // runs) or has failed to start (its error): a key-on that
            // follows the report finds it on the air.
            m_starting = true;
            m_output->start(m_buffer);
            m_starting = false;
            if (m_output->state() != QAudio::StoppedState)
                m_air->begin(clip, limitMs, stallMs);
            report();
        });
    }

    void stop(int clip)
    {
        post([this, clip] {
            if (clip == m_clip)
                halt(VPlayerAir::Stopped);
        });
    }

signals:
    void reported(int clip, QAudio::State state, QAudio::Error error, qint64 usecs);
    void ended(int clip, int why, qint64 quietMs);

protected:
    void run() override
    {
        QAudioOutput output(m_device, m_format);
        QBuffer buffer;
        QTimer tick;
        m_output = &output;
        m_buffer = &buffer;
        m_air->startGuard([this](int clip, VPlayerAir::End why, qint64 quietMs) { emit ended(clip, int(why), quietMs); });
        connect(&output, &QAudioOutput::stateChanged, this, [this](QAudio::State state) {
            if (m_starting)
                return;
            if (state == QAudio::StoppedState) {
                // A stop nobody asked for: the output gave up (a write failed).
                const VPlayerAir::End why = m_ending != VPlayerAir::None ? m_ending : VPlayerAir::Failed;
                m_ending = VPlayerAir::None;
                end(why);
            }
            report();
            // The end of the clip: it goes off the air once the device has
            // played what it holds.
            if (state == QAudio::IdleState)
                halt(VPlayerAir::PlayedOut);
        }, Qt::DirectConnection);
        connect(&tick, &QTimer::timeout, this, [this] {
            if (m_output->state() == QAudio::StoppedState)
                return;
            report();
            const qint64 usecs = m_output->processedUSecs();
            if (m_air->took(m_clip, usecs)) {
                // The device's own clock reached the limit.
                emit ended(m_clip, int(VPlayerAir::Limit), 0);
                halt(VPlayerAir::Limit);
            } else if (!m_air->onAir(m_clip)) {
                // The guard ended it (the device took nothing, or the wall
                // clock's limit): the output follows.
                halt(VPlayerAir::Stopped);
            }
        }, Qt::DirectConnection);
        tick.start(VThreadedPlayer::kReportMs);
        runCommands();
        tick.stop();
        output.disconnect(this);
        // Off the air before the device is waited for; the guard ends with
        // the loop.
        end(VPlayerAir::Stopped);
        m_air->stopGuard();
        // Stopping waits for the device, here and nowhere else.
        output.stop();
        m_output = nullptr;
        m_buffer = nullptr;
    }

private:
    // Stops the output. The transmitter goes first, except after a played
    // out clip, whose end waits for the device to play what it holds.
    void halt(VPlayerAir::End why)
    {
        if (m_output->state() == QAudio::StoppedState)
            return;
        if (why != VPlayerAir::PlayedOut)
            end(why);
        m_ending = why;
        m_output->stop();
    }

    void end(VPlayerAir::End why)
    {
        if (m_air->end(m_clip, why))
            emit ended(m_clip, int(why), 0);
    }

    void report()
    {
        emit reported(m_clip, m_output->state(), m_output->error(), m_output->processedUSecs());
    }

    const QAudioDeviceInfo m_device;
    const QAudioFormat m_format;
    const std::shared_ptr<VPlayerAir> m_air;
    QAudioOutput* m_output = nullptr;   // the thread's own, while its loop runs
    QBuffer* m_buffer = nullptr;        // the thread's own
    int m_clip = 0;                     // the thread's own: the clip the output plays
    VPlayerAir::End m_ending = VPlayerAir::None;   // the thread's own: why it stops the output
    bool m_starting = false;            // the thread's own: inside the output's start
};

VThreadedPlayer::VThreadedPlayer(const QAudioDeviceInfo& device, const QAudioFormat& format, QObject* parent)
    : QObject(parent)
    , m_thread(new VPlayerThread(device, format, m_air))
{
    qRegisterMetaType<QAudio::State>();
    qRegisterMetaType<QAudio::Error>();
    connect(m_thread, &VPlayerThread::reported, this, &VThreadedPlayer::reported);
    connect(m_thread, &VPlayerThread::ended, this, &VThreadedPlayer::reportedEnd);
    m_thread->start();
}

VThreadedPlayer::~VThreadedPlayer()
{
    // A thread left to end alone runs nothing of the owner's.
    m_air->setHook(nullptr);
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
    m_end = End::None;
    m_quietMs = 0;
    m_thread->play(m_clip, samples, m_limitMs, m_stallMs);
}

void VThreadedPlayer::stop()
{
    m_thread->stop(m_clip);
}

void VThreadedPlayer::setEndHook(std::function<void()> hook)
{
    m_air->setHook(std::move(hook));
}

void VThreadedPlayer::setLimits(qint64 limitMs, int stallMs)
{
    m_limitMs = limitMs;
    m_stallMs = stallMs;
}

bool VThreadedPlayer::keyWhilePlaying(const std::function<void()>& key)
{
    return m_air->keyWhileOnAir(m_clip, key);
}

void VThreadedPlayer::reportedEnd(int clip, int why, qint64 quietMs)
{
    if (clip != m_clip)
        return;
    m_end = End(why);
    m_quietMs = quietMs;
    emit ended(m_end);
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
