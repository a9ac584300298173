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
// the keeper's thread, naming its source: only that thread's writes pass,
// only while it lives, and only while the transmission kept is its source's
// alone. A keeper never passes for another source's transmission.
//
// It is also the owner of the air: every source asks it before it keys
// (request) and hands the answer back to whoever asked. The operator's own
// keys (the PTT either mode, CAT) may key together, and beside the board's
// own reported transmission (its VOX is the operator's voice); a source with
// its own signal or its own moves (the sweep, calibration, the tuner's
// cycle, a modem, voice or CW message) is granted only while nothing else
// keeps, and while it keeps every other start is refused, the operator's
// keys too: never two sources on the air.
class VAirGuard
{
public:
    // The sources that can keep a transmission, as bits of one answer.
    enum Source : unsigned {
        Ptt = 1u << 0,          // the built-in or hand PTT, either mode
        Cat = 1u << 1,          // a CAT controller's transmit request
        Sweep = 1u << 2,        // the SWR sweep
        Calibration = 1u << 3,  // a calibration's transmission
        Message = 1u << 4,      // a modem or voice message
        Morse = 1u << 5,        // a CW message's own line
        Tune = 1u << 6,         // the tuner's cycle
        Board = 1u << 7,        // the board transmits, no source known
    };
    using Sources = unsigned;

    // Marks the calling thread as `source`'s keeper for its scope.
    class Keeper
    {
    public:
        explicit Keeper(Source source);
        ~Keeper();
        Keeper(const Keeper&) = delete;
        Keeper& operator=(const Keeper&) = delete;

    private:
        Sources m_outer;
    };

    // The program's answer to "which sources keep a transmission now", asked
    // from any thread (the window's, the input worker's, the CAT server's)
    // with the store's lock held: it reads only atomics. Null: nothing is
    // ever kept.
    void setKeepers(std::function<Sources()> keepers);
    // The same as a yes or no, by a source no keeper names.
    void setKeptTest(std::function<bool()> kept);
    Sources keepers() const;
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
    // The owner's answer to `source` asking to key now: true when granted,
    // false when refused (logged; the asker tells it where it was asked).
    bool request(Source source, const char* what) const;
    // Whether `source` is one of the operator's own keys, which key together.
    static bool operatorKey(Source source);
    // Whether the calling thread is inside a Keeper.
    static bool keeping();

private:
    // A transmission is kept and the calling thread is not its only keeper.
    bool refusedNow() const;

    mutable QMutex m_lock;
    std::function<Sources()> m_keepers;
};
