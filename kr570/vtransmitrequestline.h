#pragma once

#include "vairguard.h"
#include "vthreadcheck.h"

#include <QMutex>
#include <QString>

#include <functional>

// A transmit request's own road to the parameter link, beside the window's.
// Whoever makes and ends the request (the input worker for the built-in PTT,
// the CAT server for its controller's request) tells the line in its own
// thread; an end un-keys through the link at once, whatever the window's
// thread is doing. Keying stays with the window, which keys only while the
// request still stands: a key-on the window handles after the request ended
// keys nothing, and one handled after a newer request keys for that one.
// The un-key and a key-on never cross on their way into the link's queue.
// From the power key on (VPowerOffMark) no request is made and nothing keys;
// nor while the board is lost (setBoardLost).
// With the owner of the air given (setAir), a request is the owner's grant:
// asked as the request is made, held while it stands, released by its end;
// taken back, the line un-keys at once and tells its owner why.
// Safe from any thread, except keyWhileHeld: the window's thread alone, the
// one that made the line (checked in the sanitizer builds).
class VTransmitRequestLine
{
public:
    // Posts the request's key = 0 ahead of everything queued for the board.
    using Unkey = std::function<void()>;

    enum class Level { Unknown, Down, Up };

    // `name` says whose request it is in the log.
    explicit VTransmitRequestLine(QString name);

    // Where the un-key goes; null: nowhere (the link is gone or not yet
    // there). Waits for an un-key under way.
    void setLink(Unkey unkey);

    // Told, on the thread that took it back, why the owner of the air took
    // the line's grant back (the line has un-keyed already). Must not wait.
    using Told = std::function<void(VAirGuard::Refusal why)>;
    // The owner the line's requests ask, as `source`; null: none is asked.
    // Set before the first request.
    void setAir(VAirGuard* air, VAirGuard::Source source, Told told);
    // Why the last request was refused (None when it was granted).
    VAirGuard::Refusal refusal() const;
    // Posts the un-key to the link now, whatever the level (a request the
    // window made on its own events, its grant taken back).
    void unkeyNow();

    // The requester's thread. A request only marks it standing (asking the
    // owner, when one is set: false when refused); an end marks it ended
    // and, with `unkey`, posts the un-key to the link.
    bool request();
    void release(bool unkey = true);
    // A press of a key that toggles (the built-in PTT in TOGGLE mode): a
    // standing request ends and un-keys at once, otherwise one is made.
    // Says whether one stands now. The toggle's state is the level, so the
    // window follows it instead of toggling a state of its own.
    bool toggle();

    // A key's press and release that end a request by the mode it was made
    // in, whatever the mode reads when the key next moves: a request a
    // toggle made ends at the next press; one a held key made ends at its
    // release. `toggles`: a press with no toggled request standing toggles
    // one up (TOGGLE), else it holds one while the key is down (NORMAL).
    // Says whether a request stands now.
    bool press(bool toggles);
    void letGo();

    // The window's thread: runs `key` (which posts the key-on) unless the
    // request ended since it was last made, and says whether it ran. Before
    // the requester reports anything (no input device) the window's own
    // events decide.
    bool keyWhileHeld(const std::function<void()>& key);
    // A window run in a thread other than the one that made the line takes
    // its side with this call, from its own thread, before it keys.
    void bindWindowSide();

    // The request as the requester last reported it (Unknown before it did).
    Level level() const;

    // The parameter link gave the board up (true) or has it again (false).
    // While it is lost a request is refused (it counts as ended) and no
    // key-on runs: a press made meanwhile never keys when the board returns.
    // A request standing at the loss is left to its owner to end.
    void setBoardLost(bool lost);
    bool boardLost() const;

private:
    // Under the mutex: a power-off under way or a lost board refuses a
    // request (which then counts as ended) and a key-on; the power-off's
    // sequence ends the standing ones.
    bool refused() const;
    // A new request's level and grant, asked outside the mutex (the
    // owner's answer reads this line's level). `toggled`: made by a toggle.
    bool makeRequest(bool toggled);
    // The owner took the grant back: un-key, tell.
    void grantTakenBack(VAirGuard::Refusal why);

    const QString m_name;
    mutable QMutex m_mutex;
    Level m_level = Level::Unknown;
    // How the standing request was made: by a toggle, or held by a key.
    bool m_toggled = false;
    Unkey m_unkey;
    bool m_boardLost = false;
    // The window's side: the thread that made the line, or took it up.
    VThreadCheck m_windowSide;
    VAirGuard* m_air = nullptr;
    VAirGuard::Source m_source = VAirGuard::Ptt;
    Told m_told;
    VAirGuard::Refusal m_refusal = VAirGuard::Refusal::None;
    // The standing request's grant. Last: released (waiting for a telling
    // under way) before anything the telling uses goes.
    VAirGuard::Grant m_grant;
};
