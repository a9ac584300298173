/*
 * Owns the capture record and polls it from a timer. The capture thread raises a flag when a
 * buffer is full; slot_timeOut() emits the buffer and lowers the flag, which lets the thread fill
 * it again.
 */
#include "vaudio.h"

#include "vaudiocapture.h"

#include <QDebug>

int VAudio::instanceCount = 0;

namespace {
// The one capture record, as the timer slot reaches it; cleared with it.
vaudio_t* vaudio = nullptr;
constexpr unsigned kRate = 16000;
constexpr int kPeriod = 1024;
}

VAudio::VAudio(QObject* parent)
    : QObject(parent)
{
    ++instanceCount;
    m_record = new vaudio_t(kRate, kPeriod);
    vaudio = m_record;
    qDebug() << this << static_cast<void*>(m_record);
    // Without a thread the object stays up; its timer still runs.
    m_record->start();
    connect(&m_timer, &QTimer::timeout, this, &VAudio::slot_timeOut);
    m_timer.start(kTimerMs);
}

VAudio::~VAudio()
{
    // No tick may come once the record is deleted.
    m_timer.stop();
    if (m_record) {
        if (vaudio == m_record)
            vaudio = nullptr;
        delete m_record;
        m_record = nullptr;
    }
    if (instanceCount > 0)
        --instanceCount;
}

void VAudio::slot_timeOut()
{
    vaudio_t* r = m_record;
    if (!r)
        return;
    if (r->spectrum_ready.load(std::memory_order_acquire)) {
        // The flag is lowered only after the slots return, as the thread may overwrite `published`
        // from then on. Half of the 1024 bins are sent: with real input the upper half mirrors the
        // lower.
        emit sig_fftReady(r->published, r->fft_size / 2);
        r->spectrum_ready.store(false, std::memory_order_release);
    }
    if (r->samples_ready.load(std::memory_order_acquire)) {
        emit sig_samReady(r->sample_block, r->sample_length);
        r->samples_ready.store(false, std::memory_order_release);
    }
    // m_fatalReported is not reset, so the signal comes once per object.
    if (r->capture_dead.load(std::memory_order_acquire) && !m_fatalReported) {
        qDebug() << "Warning: PCM capture is dead, app is going to reset...";
        m_fatalReported = true;
        emit sig_pcmFatalError(0);
    }
}
