#include "vatucycle.h"

#include <QDebug>
#include <QTimer>

VAtuCycle::VAtuCycle(QObject* parent, bool finishTick)
    : QObject(parent)
    , m_finishTick(finishTick)
{
}

bool VAtuCycle::begin(VAirGuard::Grant grant)
{
    if (timer)
        return false;
    m_grant = std::move(grant);
    timer = new QTimer(parent() ? parent() : this);
    connect(timer, &QTimer::timeout, this, &VAtuCycle::tick);
    // A timer deleted from outside (its owner going) ends the cycle too.
    connect(timer, &QObject::destroyed, this, [this](QObject* gone) {
        if (!timer || timer == gone) {
            m_running->store(false);
            m_grant.release();
        }
    });
    state = Start;
    m_running->store(true);
    timer->start(kTickMs);
    return true;
}

void VAtuCycle::tick()
{
    // A tick that comes after the cycle ended (queued, or a late caller)
    // starts nothing.
    if (!timer)
        return;
    switch (state) {
    case Start:
        // A grant taken back before the start: the tune never keys.
        if ((m_grant.refusal() != VAirGuard::Refusal::None) || (m_hooks.start && !m_hooks.start())) {
            state = Finish;
            if (!m_finishTick)
                end();
            break;
        }
        state = Tuning;
        ticksLeft = limitTicks;
        break;
    case Tuning:
        if (m_hooks.done && m_hooks.done()) {
            if (m_hooks.finished)
                m_hooks.finished();
        } else if (--ticksLeft <= 0) {
            if (m_hooks.timedOut)
                m_hooks.timedOut();
        } else {
            break;
        }
        state = Finish;
        if (!m_finishTick)
            end();
        break;
    default:
        end();
        break;
    }
}

void VAtuCycle::cancel()
{
    if (timer)
        end();
}

void VAtuCycle::end()
{
    if (timer) {
        timer->stop();
        timer->deleteLater();
        timer = nullptr;
    }
    m_grant.release();
    m_running->store(false);
    state = Start;
    if (m_hooks.ended)
        m_hooks.ended();
}
