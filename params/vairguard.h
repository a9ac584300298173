#pragma once

#include <QMutex>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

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
// (acquire) and hands the answer back to whoever asked. The operator's own
// keys (the PTT either mode, CAT) may key together, and beside the board's
// own reported transmission (its VOX is the operator's voice); a source with
// its own signal or its own moves (the sweep, calibration, the tuner's
// cycle, a modem, voice or CW message) is granted only while nothing else
// keeps, and while it keeps every other start is refused, the operator's
// keys too: never two sources on the air.
//
// What it grants it holds: acquire takes the grant with its check under one
// lock, so of two sources asking at once only one is granted, and from the
// grant on the source counts as keeping, before its key-on. The grant lasts
// until the source's end releases it; its key-on uses it and never asks
// again. The answer includes all that refuses a key-on (another keeper, the
// board counted out, a power-off begun), and the owner takes a grant back
// when the board is lost, a power-off begins or a key-on fails: its holder is
// told why and ends. The factory erase keys nothing: a board counted out
// neither refuses its grant nor takes it back.
class VAirGuard
{
    struct Book;
    struct Lease;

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
        Reset = 1u << 8,        // the factory erase and its reboot: holds the air, never keys
    };
    using Sources = unsigned;

    // Why a key-on is refused now, or why a grant was taken back.
    enum class Refusal {
        None,        // granted
        Kept,        // another source keeps the air
        BoardLost,   // the board is counted out
        PowerOff,    // a power-off has begun
        KeyOnFailed, // the key-on after the grant did not reach the board
    };

    // Told to a grant's holder when the owner takes it back, on the thread
    // that took it back: it must not wait (post to the holder's own thread,
    // un-key directly). Releasing a grant taken back waits until its holder
    // was told, so none comes after the release and none is lost to it.
    using TakenBack = std::function<void(Refusal why)>;

    // A held grant of the air (empty when refused). Move-only; owned by its
    // source on the source's thread; released by release() or its end.
    class Grant
    {
    public:
        Grant() = default;
        ~Grant();
        Grant(Grant&& other) noexcept;
        Grant& operator=(Grant&& other) noexcept;
        Grant(const Grant&) = delete;
        Grant& operator=(const Grant&) = delete;

        // Granted and neither released nor taken back.
        bool held() const;
        explicit operator bool() const { return held(); }
        // Why the ask was refused or the grant taken back (None while held).
        Refusal refusal() const;
        Source source() const;
        // The source's end: the air is free of it from here on.
        void release();

    private:
        friend class VAirGuard;
        std::shared_ptr<Book> m_book;
        std::shared_ptr<Lease> m_lease;
        Refusal m_refused = Refusal::None;
        Source m_source = Ptt;
    };

    VAirGuard();
    ~VAirGuard();
    VAirGuard(const VAirGuard&) = delete;
    VAirGuard& operator=(const VAirGuard&) = delete;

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
    // The owner's answer to `source` asking to key: a held grant, or an
    // empty one saying why not (logged; the asker tells it where it asked).
    // `takenBack` is told if the owner takes the grant back.
    Grant acquire(Source source, const char* what, TakenBack takenBack = nullptr);
    // The answer acquire would give now, holding nothing (a look for a
    // label; never a permission to key).
    Refusal answer(Source source) const;
    // answer(), logged in the owner's words when refused, as acquire logs
    // ("start refused <why>: <what>"): a panel's look at its opening, which
    // asks for its grant only as it keys.
    Refusal refusesStart(Source source, const char* what) const;
    // Takes back every held grant of `sources` and tells each holder `why`;
    // says how many. Called from any thread; the holders are told on it.
    int takeBack(Sources sources, Refusal why);
    // The board counted out (true) or back (false). While it is out every
    // ask is refused; the loss takes back every grant.
    void setBoardLost(bool lost);
    bool boardLost() const;
    // A power-off has begun: takes back every grant; from here on
    // every ask is refused while VPowerOffMark stands.
    void powerOffBegun();
    // The sources that hold a grant now.
    Sources granted() const;
    // Whether `source` is one of the operator's own keys, which key together.
    static bool operatorKey(Source source);
    // Whether the calling thread is inside a Keeper.
    static bool keeping();

private:
    // A transmission is kept and the calling thread is not its only keeper.
    bool refusedNow() const;
    // The answer to `source` with the book's lock held, given the keepers
    // that hold no grant.
    Refusal answerLocked(Source source, Sources ungranted) const;
    // The installed answer's keepers (those that hold no grant).
    Sources ungrantedKeepers() const;

    std::shared_ptr<Book> m_book;
};
