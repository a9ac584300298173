#pragma once

#include "vairguard.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

class QTimer;

// The antenna tuner's cycle, one step each 500 ms tick: start the tuning,
// wait for the board to report it done, apply the result. A cycle that sees
// no "done" within the limit (60 s) ends by itself, so the start request is
// not left set with no new cycle possible. The model's board access comes in
// as hooks.
class VAtuCycle : public QObject
{
    Q_OBJECT
public:
    enum State { Start = 0, Tuning = 1, Finish = 2 };

    struct Hooks
    {
        // Sends the start; false refuses the cycle (for example a frequency
        // the tuner does not work on).
        std::function<bool()> start;
        // Whether the board reports the tuning finished.
        std::function<bool()> done;
        // Reads and applies the result.
        std::function<void()> finished;
        // No result within the limit: withdraw the start.
        std::function<void()> timedOut;
        // The cycle has ended, however (its timer is gone).
        std::function<void()> ended;
    };

    // With `finishTick` the cycle ends one tick after its result (the newer
    // window's order); without, at once.
    VAtuCycle(QObject* parent = nullptr, bool finishTick = true);
    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }

    // Starts a cycle unless one runs; false when one does. `grant` (the
    // owner's grant of the air for the tune) is held until the cycle ends.
    bool begin(VAirGuard::Grant grant = VAirGuard::Grant());
    // Ends a running cycle now (its grant taken back): the air is free and
    // the start hook, if still to come, is never run.
    void cancel();
    // Whether the cycle holds its grant of the air (false once taken back).
    bool holdsAir() const { return m_grant.held(); }
    // One tick (the timer's, or a test's).
    void tick();
    bool running() const { return timer != nullptr; }
    // Whether a cycle runs, asked from any thread (the tuning transmits: a
    // running cycle is a kept transmission); lives as long as its holders.
    std::function<bool()> runningTest() const
    {
        std::shared_ptr<const std::atomic<bool>> flag = m_running;
        return [flag] { return flag->load(); };
    }

    static constexpr int kTickMs = 500;
    int limitTicks = 120;   // 60 s of ticks

    QTimer* timer = nullptr;
    int state = Start;
    int ticksLeft = 0;

private:
    void end();

    Hooks m_hooks;
    bool m_finishTick;
    VAirGuard::Grant m_grant;
    std::shared_ptr<std::atomic<bool>> m_running = std::make_shared<std::atomic<bool>>(false);
};
