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

void VTransmitRequestLine::setAir(VAirGuard* air, VAirGuard::Source source, Told told)
{
    QMutexLocker lock(&m_mutex);
    m_air = air;
    m_source = source;
    m_told = std::move(told);
}

VAirGuard::Refusal VTransmitRequestLine::refusal() const
{
    QMutexLocker lock(&m_mutex);
    return m_refusal;
}

void VTransmitRequestLine::unkeyNow()
{
    QMutexLocker lock(&m_mutex);
    if (m_unkey)
        m_unkey();
}

bool VTransmitRequestLine::makeRequest(bool toggled)
{
    VAirGuard* air = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        // A refused request counts as ended: a late key-on after a failed
        // power-off keys nothing for it.
        if (refused()) {
            m_level = Level::Up;
            m_refusal = VPowerOffMark::isSet() ? VAirGuard::Refusal::PowerOff : VAirGuard::Refusal::BoardLost;
            return false;
        }
        air = m_air;
        if (!air) {
            m_level = Level::Down;
            m_toggled = toggled;
            m_refusal = VAirGuard::Refusal::None;
            return true;
        }
    }
    // Asked outside the line's lock: the owner's answer reads this level.
    VAirGuard::Grant grant = air->acquire(m_source, qPrintable(m_name),
                                          [this](VAirGuard::Refusal why) { grantTakenBack(why); });
    VAirGuard::Grant earlier;
    QMutexLocker lock(&m_mutex);
    // Taken back before it was recorded here: refused all the same.
    if (!grant.held() || refused()) {
        m_level = Level::Up;
        m_refusal = grant.held() ? VAirGuard::Refusal::BoardLost : grant.refusal();
        earlier = std::move(grant);
        lock.unlock();
        return false;
    }
    earlier = std::move(m_grant);
    m_grant = std::move(grant);
    m_level = Level::Down;
    m_toggled = toggled;
    m_refusal = VAirGuard::Refusal::None;
    // A grant replaced is released outside the lock (its telling may wait
    // for it).
    lock.unlock();
    return true;
}

void VTransmitRequestLine::grantTakenBack(VAirGuard::Refusal why)
{
    VAirGuard::Grant gone;
    Told told;
    {
        QMutexLocker lock(&m_mutex);
        // Only the standing request's grant: one still on its way into the
        // line is refused where it was asked.
        if (m_grant.held() || m_grant.refusal() == VAirGuard::Refusal::None)
            return;
        gone = std::move(m_grant);
        if (m_level == Level::Down) {
            m_level = Level::Up;
            if (m_unkey) {
                m_unkey();
                qDebug().noquote() << "[INFO]" << m_name << "taken back: un-keyed from the owner's thread";
            }
        }
        told = m_told;
    }
    if (told)
        told(why);
}

bool VTransmitRequestLine::request()
{
    return makeRequest(false);
}

void VTransmitRequestLine::release(bool unkey)
{
    VAirGuard::Grant ended;
    QMutexLocker lock(&m_mutex);
    m_level = Level::Up;
    ended = std::move(m_grant);
    if (unkey && m_unkey) {
        m_unkey();
        qDebug().noquote() << "[INFO]" << m_name << "ended: un-keyed from its own thread";
    }
    lock.unlock();
}

bool VTransmitRequestLine::toggle()
{
    return press(true);
}

bool VTransmitRequestLine::press(bool toggles)
{
    {
        VAirGuard::Grant ended;
        QMutexLocker lock(&m_mutex);
        if (m_level == Level::Down && (toggles || m_toggled)) {
            // The press that ends a toggled request always ends it.
            m_level = Level::Up;
            ended = std::move(m_grant);
            if (m_unkey) {
                m_unkey();
                qDebug().noquote() << "[INFO]" << m_name << "toggled off: un-keyed from its own thread";
            }
            lock.unlock();
            return false;
        }
    }
    return makeRequest(toggles);
}

void VTransmitRequestLine::letGo()
{
    VAirGuard::Grant ended;
    QMutexLocker lock(&m_mutex);
    // A toggled request outlives its key; a held one ends with it.
    if (m_level != Level::Down || m_toggled)
        return;
    m_level = Level::Up;
    ended = std::move(m_grant);
    if (m_unkey) {
        m_unkey();
        qDebug().noquote() << "[INFO]" << m_name << "ended: un-keyed from its own thread";
    }
    lock.unlock();
}

bool VTransmitRequestLine::keyWhileHeld(const std::function<void()>& key)
{
    m_windowSide.check("VTransmitRequestLine::keyWhileHeld");
    // Held while the key-on goes into the link's queue: an end cannot slip
    // its un-key in ahead of it.
    QMutexLocker lock(&m_mutex);
    if (m_level == Level::Up || refused())
        return false;
    // A line that asks the owner keys only on its grant.
    if (m_air && m_level == Level::Down && !m_grant.held())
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
