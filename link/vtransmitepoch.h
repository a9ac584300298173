#pragma once

#include <QtGlobal>

#include <atomic>

// The program's changes of what keys the board (a key-on or an un-key,
// counted as they are asked and again as they reach the board), and what
// the board last reported of its own transmission, stamped with the count
// its report was made under. A report made before the program's latest
// change tells of the program's own transmission (or of its end), not of
// the board transmitting by itself: it keeps nothing. Any thread.
class VTransmitEpoch
{
public:
    // The stamp of a report handed in without one: made now.
    static constexpr quint64 MadeNow = ~quint64(0);

    quint64 current() const { return m_epoch.load(); }
    // What keys the board changed (or is about to).
    void advance() { m_epoch.fetch_add(1); }
    // What keys the board reached it: keyed or not. Until an un-key asked is
    // written the board still transmits for the program, and its reports
    // made meanwhile tell of that, not of a transmission of its own.
    void keyingWritten(bool keyed);
    // The last report taken: whether the board said it transmits, and the
    // count it was made under (MadeNow: the current one).
    void noteReport(bool transmitting, quint64 madeIn);
    // The last report taken says the board transmits, was made since the
    // program last changed what keys it, and the board was last told to key
    // nothing.
    bool boardTransmitting() const;

    // The tuner's start is about to be sent: no report tells its result yet.
    void tuneAsked() { m_tuneStart.store(MadeNow); }
    // The tuner's start reached the board (it keys the carrier: a change).
    void tuneStartWritten();
    // Whether a report made under `madeIn` was made after the latest tuner
    // start reached the board. The board's done bit stands for a while
    // after a tuning: one from a report made before the start is the last
    // tuning's, not this one's.
    bool madeSinceTuneStart(quint64 madeIn) const;

    // A key-on reached the board (its write went through), and how many
    // have so far: a transmission is shown as sending only once one more
    // has than at its own key-on.
    void keyOnWritten() { m_keyOnsWritten.fetch_add(1); }
    quint64 keyOnsWritten() const { return m_keyOnsWritten.load(); }

private:
    std::atomic<quint64> m_epoch{0};
    // 0 while the last report said nothing is sent, else its stamp + 1.
    std::atomic<quint64> m_reported{0};
    // The count the latest tuner start reached the board under (MadeNow:
    // asked, not yet sent).
    std::atomic<quint64> m_tuneStart{0};
    std::atomic<quint64> m_keyOnsWritten{0};
    std::atomic<bool> m_keyedOnBoard{false};
};
