#include "vtransmitepoch.h"

constexpr quint64 VTransmitEpoch::MadeNow;

void VTransmitEpoch::noteReport(bool transmitting, quint64 madeIn)
{
    if (madeIn == MadeNow)
        madeIn = current();
    m_reported.store(transmitting ? madeIn + 1 : 0);
}

void VTransmitEpoch::keyingWritten(bool keyed)
{
    // An un-key counts the change before it clears the mark, a key-on marks
    // first: a look in between never takes the program's own transmission
    // for the board's.
    if (keyed) {
        m_keyedOnBoard.store(true);
        advance();
    } else {
        advance();
        m_keyedOnBoard.store(false);
    }
}

bool VTransmitEpoch::boardTransmitting() const
{
    if (m_keyedOnBoard.load())
        return false;
    const quint64 reported = m_reported.load();
    return reported != 0 && reported - 1 == m_epoch.load();
}

void VTransmitEpoch::tuneStartWritten()
{
    m_tuneStart.store(m_epoch.fetch_add(1) + 1);
}

bool VTransmitEpoch::madeSinceTuneStart(quint64 madeIn) const
{
    const quint64 start = m_tuneStart.load();
    if (start == MadeNow)
        return false;
    return (madeIn == MadeNow ? current() : madeIn) >= start;
}
