#include "vcapturereader.h"

#include "vlogcategories.h"

#include <QDebug>
#include <QThread>

#include <cerrno>

namespace {
// A suspended device that is not ready to resume is asked again this often,
// a few times, before it is prepared instead.
constexpr int kResumeTries = 5;
constexpr int kResumeStepMs = 20;

QString alsaError(int err) { return QString::fromLocal8Bit(snd_strerror(err)); }
} // namespace

VCaptureReader::VCaptureReader(QString who, int waitMs, int stallMs)
    : m_who(std::move(who)), m_waitMs(waitMs > 0 ? waitMs : kWaitMs), m_stallMs(stallMs > 0 ? stallMs : kStallMs)
{
    m_quiet.start();
}

void VCaptureReader::attach(snd_pcm_t* pcm)
{
    m_pcm = pcm;
    m_logged = None;
    m_quiet.restart();
    // Reads never block: the wait before each one carries the deadline.
    if (m_pcm)
        snd_pcm_nonblock(m_pcm, 1);
}

void VCaptureReader::start()
{
    if (m_pcm)
        restart(false);
    m_quiet.restart();
}

void VCaptureReader::note(Episode kind, const QString& text)
{
    if (m_logged & kind)
        return;
    m_logged |= kind;
    qCWarning(logAudio).noquote() << text;
}

int VCaptureReader::restart(bool drop)
{
    if (drop)
        snd_pcm_drop(m_pcm);
    int err = snd_pcm_prepare(m_pcm);
    if (err >= 0)
        err = snd_pcm_start(m_pcm);
    return err < 0 ? err : 0;
}

int VCaptureReader::recoverSuspend()
{
    int err = snd_pcm_resume(m_pcm);
    for (int i = 1; err == -EAGAIN && i < kResumeTries; ++i) {
        QThread::msleep(kResumeStepMs);
        err = snd_pcm_resume(m_pcm);
    }
    if (err < 0)
        return restart(false);
    // Resumed into the prepared state (it had not started): start it.
    if (snd_pcm_state(m_pcm) == SND_PCM_STATE_PREPARED)
        err = snd_pcm_start(m_pcm);
    return err < 0 ? err : 0;
}

snd_pcm_sframes_t VCaptureReader::read(void* buffer, snd_pcm_uframes_t frames)
{
    if (!m_pcm)
        return -ENODEV;
    // Its result is what the read below reports more precisely.
    snd_pcm_wait(m_pcm, m_waitMs);
    const snd_pcm_sframes_t n = snd_pcm_readi(m_pcm, buffer, frames);
    if (n > 0) {
        m_logged = None;
        m_quiet.restart();
        return n;
    }
    if (n == -EPIPE) {
        // An over-run costs the frames that did not fit: go on at once.
        ++m_xruns;
        const int err = restart(false);
        note(Overrun, err < 0 ? QStringLiteral("%1: capture over-run, restart failed: %2").arg(m_who, alsaError(err))
                              : QStringLiteral("%1: capture over-run, restarted").arg(m_who));
        m_quiet.restart();
        return 0;
    }
    if (n == -ESTRPIPE) {
        ++m_xruns;
        const int err = recoverSuspend();
        note(Suspend, err < 0 ? QStringLiteral("%1: capture suspended, recovery failed: %2").arg(m_who, alsaError(err))
                              : QStringLiteral("%1: capture suspended, resumed").arg(m_who));
        m_quiet.restart();
        return 0;
    }
    if (n == 0 || n == -EAGAIN) {
        if (m_quiet.elapsed() >= m_stallMs) {
            ++m_stallRestarts;
            const int err = restart(true);
            note(Stall, err < 0 ? QStringLiteral("%1: capture delivered nothing for %2 ms, restart failed: %3")
                                      .arg(m_who)
                                      .arg(m_quiet.elapsed())
                                      .arg(alsaError(err))
                                : QStringLiteral("%1: capture delivered nothing for %2 ms, restarted")
                                      .arg(m_who)
                                      .arg(m_quiet.elapsed()));
            m_quiet.restart();
        }
        return 0;
    }
    return n;
}
