#include "vtransmitrequestline.h"

#include "vpoweroffmark.h"

#include <QDebug>

#include <utility>

VTransmitRequestLine::VTransmitRequestLine(QString name) : m_name(std::move(name)) {}

void VTransmitRequestLine::setLink(Unkey unkey)
{
    QMutexLocker lock(&m_mutex);
    m_unkey = std::move(unkey);
}

void VTransmitRequestLine::request()
{
    QMutexLocker lock(&m_mutex);
    // A refused request counts as ended: a late key-on after a failed
    // power-off keys nothing for it.
    m_level = refused() ? Level::Up : Level::Down;
    m_toggled = false;
}

void VTransmitRequestLine::release(bool unkey)
{
    QMutexLocker lock(&m_mutex);
    m_level = Level::Up;
    if (!unkey || !m_unkey)
        return;
    m_unkey();
    qDebug().noquote() << "[INFO]" << m_name << "ended: un-keyed from its own thread";
}

bool VTransmitRequestLine::toggle()
{
    QMutexLocker lock(&m_mutex);
    return toggleLocked();
}

bool VTransmitRequestLine::toggleLocked()
{
    if (m_level != Level::Down) {
        m_level = refused() ? Level::Up : Level::Down;
        m_toggled = true;
        return m_level == Level::Down;
    }
    m_level = Level::Up;
    if (m_unkey) {
        m_unkey();
        qDebug().noquote() << "[INFO]" << m_name << "toggled off: un-keyed from its own thread";
    }
    return false;
}

bool VTransmitRequestLine::press(bool toggles)
{
    QMutexLocker lock(&m_mutex);
    if (toggles || (m_level == Level::Down && m_toggled))
        return toggleLocked();
    m_level = refused() ? Level::Up : Level::Down;
    m_toggled = false;
    return m_level == Level::Down;
}

void VTransmitRequestLine::letGo()
{
    QMutexLocker lock(&m_mutex);
    // A toggled request outlives its key; a held one ends with it.
    if (m_level != Level::Down || m_toggled)
        return;
    m_level = Level::Up;
    if (!m_unkey)
        return;
    m_unkey();
    qDebug().noquote() << "[INFO]" << m_name << "ended: un-keyed from its own thread";
}

bool VTransmitRequestLine::keyWhileHeld(const std::function<void()>& key)
{
    m_windowSide.check("VTransmitRequestLine::keyWhileHeld");
    // Held while the key-on goes into the link's queue: an end cannot slip
    // its un-key in ahead of it.
    QMutexLocker lock(&m_mutex);
    if (m_level == Level::Up || refused())
        return false;
    key();
    return true;
}

void VTransmitRequestLine::bindWindowSide()
{
    m_windowSide.bind();
}

bool VTransmitRequestLine::refused() const
{
    if (VPowerOffMark::isSet()) {
        qDebug().noquote() << "[INFO]" << m_name << "refused: the radio is powering off";
        return true;
    }
    if (m_boardLost) {
        qDebug().noquote() << "[INFO]" << m_name << "refused: the baseband board is lost";
        return true;
    }
    return false;
}

void VTransmitRequestLine::setBoardLost(bool lost)
{
    QMutexLocker lock(&m_mutex);
    m_boardLost = lost;
}

bool VTransmitRequestLine::boardLost() const
{
    QMutexLocker lock(&m_mutex);
    return m_boardLost;
}

VTransmitRequestLine::Level VTransmitRequestLine::level() const
{
    QMutexLocker lock(&m_mutex);
    return m_level;
}
