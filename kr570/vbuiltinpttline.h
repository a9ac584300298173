#pragma once

#include <QMutex>

#include <functional>

// The built-in PTT's own road to the parameter link, beside the window's.
// The input worker tells it the key's level as it changes, in its own
// thread and before it posts the key to the window; letting go in NORMAL
// mode un-keys through the link at once, whatever the window's thread is
// doing. Keying stays with the window, which keys only while the worker
// still has the key down: a press the window handles after the key was let
// go keys nothing. The un-key and a key-on never cross on their way into
// the link's queue. Safe from any thread.
class VBuiltinPttLine
{
public:
    // Posts "iptt" 0 ahead of everything queued for the board.
    using Unkey = std::function<void()>;

    enum class Level { Unknown, Down, Up };

    // Where the un-key goes; null: nowhere (the link is gone or not yet
    // there). Waits for an un-key under way.
    void setLink(Unkey unkey);

    // The input worker's thread. A press (an auto-repeat too) only marks the
    // key down; a release marks it up and, with `unkey` (NORMAL mode), posts
    // the un-key to the link.
    void pressed();
    void released(bool unkey);

    // The window's thread: runs `key` (which posts the key-on) unless the
    // worker has seen the key let go since it last went down, and says
    // whether it ran. Before the worker reports anything (no input device)
    // the window's own events decide.
    bool keyWhileHeld(const std::function<void()>& key);

    // The key as the worker last reported it (Unknown before it did).
    Level level() const;

private:
    mutable QMutex m_mutex;
    Level m_level = Level::Unknown;
    Unkey m_unkey;
};
