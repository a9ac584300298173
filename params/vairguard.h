#pragma once

#include <QMutex>
#include <QString>

#include <functional>

// The one place that keeps the air as its keeper set it. While a
// transmission is kept (the program's answer: PTT, TOGGLE, CAT, the SWR
// sweep, calibration, a modem message of any mode, a voice message, the
// tuner's cycle), only the keeper changes what is on the air: the VFO
// selection, both VFOs' frequency and mode, split, memory mode and channel,
// the band (its stack writes the VFO) and the tuner; and PTT MODE, which
// decides how the transmission ends. The store asks it under
// its own lock for every write of those items, whoever writes (keys, the
// hand microphone, panel cells, knobs, CAT), so a refused write changes
// nothing and its writer learns so from the store's answer.
//
// The keeper's own moves (the sweep stepping its frequency and putting it
// back, the tuner's cycle storing its result) are made inside a Keeper on
// the keeper's thread: only that thread's writes pass, and only while it
// lives.
class VAirGuard
{
public:
    // Marks the calling thread as the transmission's keeper for its scope.
    class Keeper
    {
    public:
        Keeper();
        ~Keeper();
        Keeper(const Keeper&) = delete;
        Keeper& operator=(const Keeper&) = delete;
    };

    // The program's answer to "is a transmission kept", asked from any thread
    // (the window's, the input worker's, the CAT server's) with the store's
    // lock held: it reads only atomics. Null: nothing is ever kept.
    void setKeptTest(std::function<bool()> kept);
    bool kept() const;

    // Whether `group` ("vfoa", "vfob", "wparam") and plain item `name` is a
    // setting that changes what is on the air.
    static bool onAir(const QString& group, const QString& name);
    // Whether it is a setting that does not change while a transmission is
    // kept: the on-air items, and those that decide how a transmission ends
    // (PTT MODE: a request ends by the mode it was made in).
    static bool heldWhileKept(const QString& group, const QString& name);
    // Whether a change of the air must be refused now: a transmission is
    // kept and the calling thread is not its keeper (logged).
    bool refusesChange(const char* what) const;
    // The same for one item: only items held while kept are ever refused.
    bool refuses(const QString& group, const QString& name) const;
    // Whether a change of that item would be refused now, asked quietly (a
    // menu telling why its cell did not move).
    bool holds(const QString& group, const QString& name) const;
    // Whether the calling thread is inside a Keeper.
    static bool keeping();

private:
    mutable QMutex m_lock;
    std::function<bool()> m_kept;
};
