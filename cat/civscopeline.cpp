/*
 * Converts a line of dB levels to bytes and passes it between two threads through one buffer under
 * a mutex. offer() fills the buffer and raises the flag, take() copies it out and clears the flag,
 * and peek() leaves the flag as it is.
 */
#include "civscopeline.h"

#include "vlocker.h"

#include <cstring>

std::uint8_t CivScopeLine::levelToByte(float level)
{
    // 160 / 145 rounded to single precision.
    const float scaled = (level + 145.0f) * 1.1034483f;
    if (!(scaled > 0.0f))   // also NaN
        return 0;
    if (scaled >= 160.0f)
        return 160;
    // The cast truncates: -100 dB gives 45 * 1.1034483 = 49.66, so 49.
    return std::uint8_t(scaled);
}

bool CivScopeLine::offer(const QVector<float>& levels)
{
    vnnamespace::VLocker<QMutex> lock(&m_mutex);
    if (m_ready)
        return false;
    const int n = qMin(levels.size(), int(Points));
    const float* src = levels.constData();
    for (int i = 0; i < n; ++i)
        m_line[i] = levelToByte(src[i]);
    m_ready = true;
    return true;
}

bool CivScopeLine::take(std::uint8_t* out)
{
    vnnamespace::VLocker<QMutex> lock(&m_mutex);
    if (!m_ready)
        return false;
    std::memcpy(out, m_line, Points);
    m_ready = false;
    return true;
}

void CivScopeLine::peek(std::uint8_t* out) const
{
    vnnamespace::VLocker<QMutex> lock(&m_mutex);
    std::memcpy(out, m_line, Points);
}

bool CivScopeLine::isReady() const
{
    vnnamespace::VLocker<QMutex> lock(&m_mutex);
    return m_ready;
}
