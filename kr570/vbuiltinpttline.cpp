#include "vbuiltinpttline.h"

#include <QDebug>

#include <utility>

void VBuiltinPttLine::setLink(Unkey unkey)
{
    QMutexLocker lock(&m_mutex);
    m_unkey = std::move(unkey);
}

void VBuiltinPttLine::pressed()
{
    QMutexLocker lock(&m_mutex);
    m_level = Level::Down;
}

void VBuiltinPttLine::released(bool unkey)
{
    QMutexLocker lock(&m_mutex);
    m_level = Level::Up;
    if (!unkey || !m_unkey)
        return;
    m_unkey();
    qDebug() << "[INFO] built-in PTT let go: un-keyed by the input worker";
}

bool VBuiltinPttLine::keyWhileHeld(const std::function<void()>& key)
{
    // Held while the key-on goes into the link's queue: a release cannot
    // slip its un-key in ahead of it.
    QMutexLocker lock(&m_mutex);
    if (m_level == Level::Up)
        return false;
    key();
    return true;
}

VBuiltinPttLine::Level VBuiltinPttLine::level() const
{
    QMutexLocker lock(&m_mutex);
    return m_level;
}
