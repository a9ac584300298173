#pragma once

#include <atomic>

// When a connected baseband board counts as lost, for both programs' links:
// the whole image written to it failed a number of times in a row, no write
// reaching the board between (each link tells every write that does). A board never reached yet is waited for, not
// lost: nothing counts until a write has reached it (or the link connected). Counted out, nothing may key until it is back;
// what the link does at the count-out and at the return (drop its queued
// key-ons, let its request levels fall) is its own. Counted by the link's
// own thread; asked from any.
class VBoardCountOut
{
public:
    enum : int { WholeWriteFailures = 10 };

    // A write of the whole image failed: true for the one that counts the
    // board out (once per loss).
    bool wholeWriteFailed();
    // A write reached the board: the failures so far count no more. True
    // when the board was counted out (its return).
    bool reached();
    // Counted in again with nothing counted (the link connected anew).
    void reset();
    bool countedOut() const { return m_out.load(); }

private:
    int m_failures = 0;
    bool m_connected = false;
    std::atomic<bool> m_out{false};
};
