#include "vtransmitstopkeys.h"

#include <QDebug>

#include <utility>

void VTransmitStopKeys::keep(const QVector<int>& keys, std::function<void()> end)
{
    QMutexLocker lock(&m_mutex);
    m_keys = keys;
    m_end = keys.isEmpty() ? nullptr : std::move(end);
}

void VTransmitStopKeys::drop()
{
    QMutexLocker lock(&m_mutex);
    m_keys.clear();
    m_end = nullptr;
}

bool VTransmitStopKeys::press(int key)
{
    // Held while the end runs: a panel that keys again meanwhile waits, so
    // its new transmission is not ended by this older press.
    QMutexLocker lock(&m_mutex);
    if (!m_end || !m_keys.contains(key))
        return false;
    const std::function<void()> end = std::move(m_end);
    m_end = nullptr;
    m_keys.clear();
    end();
    qDebug("[INFO] transmission stopped by key 0x%x from the input thread", unsigned(key));
    return true;
}

bool VTransmitStopKeys::kept() const
{
    QMutexLocker lock(&m_mutex);
    return bool(m_end);
}
