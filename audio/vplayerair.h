#pragma once

#include "vplaybackwatch.h"

#include <QtGlobal>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// The clip a playback output has on the air, shared by the output's owner,
// the output's thread and a guard thread of its own. Whatever ends the clip
// (played out, stopped, a failed write, its device taking no audio for the
// allowance, its time limit) takes it off the air once and runs the end
// hook there and then, in the thread that ended it: the transmitter's
// release never waits for the owner's thread, nor for a thread held inside
// its device. The guard ends a clip whose device took nothing for the
// allowance or whose limit has come by the wall clock, also while the
// output's thread sits in its device. Safe from any thread.
class VPlayerAir
{
public:
    enum End { None = 0, PlayedOut, Stalled, Limit, Failed, Stopped };
    // Told in the guard's thread, after the hook, of each clip the guard
    // ended.
    using Ended = std::function<void(int clip, End why, qint64 quietMs)>;

    VPlayerAir() = default;
    ~VPlayerAir();
    VPlayerAir(const VPlayerAir&) = delete;
    VPlayerAir& operator=(const VPlayerAir&) = delete;

    // Run once for each clip that goes off the air, under the lock a key-on
    // takes. Null: nothing.
    void setHook(std::function<void()> hook);

    // The guard runs from start to stop.
    void startGuard(Ended ended);
    void stopGuard();

    // `clip` is on the air from now: the device may take nothing for at
    // most `stallMs`, and the clip stays at most `limitMs` (0: no limit).
    void begin(int clip, qint64 limitMs, int stallMs);
    // The device has taken audio up to `usecs` of the clip on the air; a
    // device whose own clock has reached the limit ends it (true).
    bool took(int clip, qint64 usecs);
    // Takes `clip` off the air and runs the hook, unless it is not on the
    // air; says whether it was. `quietMs`: how long the device had taken
    // nothing.
    bool end(int clip, End why, qint64* quietMs = nullptr);
    bool onAir(int clip) const;
    // Runs `key` only while `clip` is on the air, and says whether it ran:
    // the clip's end never comes between the look and the key-on.
    bool keyWhileOnAir(int clip, const std::function<void()>& key);

private:
    void guard();
    // Under the lock: off the air, the hook run.
    void endLocked(qint64* quietMs);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::function<void()> m_hook;
    int m_clip = 0;   // on the air; 0: none
    qint64 m_limitMs = 0;
    VPlaybackWatch m_watch;
    Ended m_ended;
    std::thread m_guard;
    bool m_quit = false;
};
