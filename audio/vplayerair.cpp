/*
 * One mutex covers the clip number, its limit and the watch, and the hook runs with it held.
 * Starting a clip wakes the guard thread, which sleeps until the nearer of the stall and limit
 * deadlines. Whoever ends the clip goes through endLocked, which zeroes the number, so a later
 * attempt for the same clip no longer matches.
 */
#include "vplayerair.h"

#include <algorithm>
#include <chrono>

VPlayerAir::~VPlayerAir()
{
    stopGuard();
}

void VPlayerAir::setHook(std::function<void()> hook)
{
    // Waits out a hook in progress, so the old one is no longer running once this returns.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hook = std::move(hook);
}

void VPlayerAir::startGuard(Ended ended)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_guard.joinable())
        return;
    m_ended = std::move(ended);
    m_quit = false;
    m_guard = std::thread([this] { guard(); });
}

void VPlayerAir::stopGuard()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the lock, so the guard cannot miss the wake between testing the flag and going
        // to sleep.
        m_quit = true;
    }
    m_wake.notify_all();
    if (!m_guard.joinable())
        return;
    if (m_guard.get_id() == std::this_thread::get_id())
        m_guard.detach();
    else
        m_guard.join();
}

void VPlayerAir::begin(int clip, qint64 limitMs, int stallMs)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_clip = clip;
        m_limitMs = limitMs;
        m_watch = VPlaybackWatch(stallMs);
        m_watch.start();
    }
    m_wake.notify_all();
}

bool VPlayerAir::took(int clip, qint64 usecs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (clip == 0 || clip != m_clip)
        return false;
    m_watch.took(usecs);
    // The limit is in milliseconds: 3000 ends the clip at 3000000 usecs.
    if (m_limitMs <= 0 || usecs < m_limitMs * 1000)
        return false;
    endLocked(nullptr);
    return true;
}

bool VPlayerAir::end(int clip, End, qint64* quietMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (clip == 0 || clip != m_clip)
        return false;
    endLocked(quietMs);
    return true;
}

bool VPlayerAir::onAir(int clip) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return clip != 0 && clip == m_clip;
}

bool VPlayerAir::keyWhileOnAir(int clip, const std::function<void()>& key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (clip == 0 || clip != m_clip)
        return false;
    // Runs with the mutex held, so calling back into this object from here would deadlock.
    key();
    return true;
}

void VPlayerAir::endLocked(qint64* quietMs)
{
    if (quietMs)
        *quietMs = m_watch.quietMs();
    m_clip = 0;
    if (m_hook)
        m_hook();
}

void VPlayerAir::guard()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_quit) {
        if (m_clip == 0) {
            m_wake.wait(lock);
            continue;
        }
        End why = None;
        qint64 dueMs = VPlaybackWatch::kStallMs;
        if (m_watch.stalled()) {
            why = Stalled;
        } else if (m_limitMs > 0 && m_watch.elapsedMs() >= m_limitMs) {
            why = Limit;
        } else {
            // Either may come first; progress only pushes the stall back, so
            // waking at the earlier due time and looking again is enough.
            dueMs = std::max<qint64>(1, m_watch.stallMs() - m_watch.quietMs());
            // With 1500 ms left of the allowance and 1200 ms of the limit, the wait is 1200 ms.
            if (m_limitMs > 0)
                dueMs = std::min<qint64>(dueMs, std::max<qint64>(1, m_limitMs - m_watch.elapsedMs()));
            m_wake.wait_for(lock, std::chrono::milliseconds(dueMs));
            continue;
        }
        const int clip = m_clip;
        qint64 quiet = 0;
        endLocked(&quiet);
        const Ended ended = m_ended;
        // The callback runs unlocked and may call back in; it gets copies, since a new clip may
        // begin meanwhile.
        lock.unlock();
        if (ended)
            ended(clip, why, quiet);
        lock.lock();
    }
}
