#pragma once

#include <QMutex>
#include <QVector>

#include <functional>

// The keys that stop a transmission a panel keeps (the SWR sweep's STOP and
// EXIT, the calibration's ENTER). While the panel keeps one it tells the
// keys and how the request ends; the input worker tells every fresh press
// of a key, in its own thread, and a press of one of them ends the request
// there at once, however long the window's thread is busy. The panel
// follows when the key reaches it. Safe from any thread.
class VTransmitStopKeys
{
public:
    // Keys as the worker posts them, modifiers folded in (key | modifiers).
    // `end` un-keys; it runs once, on the first press of one of the keys.
    // Empty keys: the panel keeps no transmission.
    void keep(const QVector<int>& keys, std::function<void()> end);
    // The panel ended its transmission itself (or left it).
    void drop();

    // The worker's thread: a fresh press of `key` (no repeat). Ends the
    // kept transmission when the key stops it, and says whether it did.
    bool press(int key);

    // Whether a transmission is kept now.
    bool kept() const;

private:
    mutable QMutex m_mutex;
    QVector<int> m_keys;
    std::function<void()> m_end;
};
