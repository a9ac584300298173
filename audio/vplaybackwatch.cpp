/*
 * Keeps one clock from the start and another restarted by each advance in position, so a stall
 * counts from the last advance while total time runs on.
 */
#include "vplaybackwatch.h"

VPlaybackWatch::VPlaybackWatch(int stallMs)
    : m_stallMs(stallMs > 0 ? stallMs : kStallMs)
{
}

void VPlaybackWatch::start()
{
    m_since.start();
    m_quiet.start();
    m_position = 0;
}

void VPlaybackWatch::progressed()
{
    if (!m_since.isValid())
        m_since.start();
    m_quiet.start();
}

void VPlaybackWatch::took(qint64 position)
{
    // A repeated or lower position leaves the quiet clock running: 500 after 500 is no progress.
    if (position > m_position) {
        m_position = position;
        progressed();
    }
}

bool VPlaybackWatch::stalled() const
{
    return m_quiet.isValid() && m_quiet.elapsed() >= m_stallMs;
}

qint64 VPlaybackWatch::quietMs() const
{
    return m_quiet.isValid() ? m_quiet.elapsed() : 0;
}

qint64 VPlaybackWatch::elapsedMs() const
{
    return m_since.isValid() ? m_since.elapsed() : 0;
}
