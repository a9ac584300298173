/*
 * Tracks a streak of failed writes that one success ends.
 */
#include "vboardcountout.h"

bool VBoardCountOut::wholeWriteFailed()
{
    if (!m_connected || m_out.load())
        return false;
    // The tenth failure passes; later ones stop at the check above.
    if (++m_failures < WholeWriteFailures)
        return false;
    m_failures = 0;
    m_out.store(true);
    return true;
}

bool VBoardCountOut::reached()
{
    m_connected = true;
    m_failures = 0;
    return m_out.exchange(false);
}

void VBoardCountOut::reset()
{
    m_connected = true;
    m_failures = 0;
    m_out.store(false);
}
