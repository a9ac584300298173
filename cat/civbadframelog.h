#pragma once

#include <QtGlobal>

// Keeps a run of bad CI-V frames from flooding the log: the first of a run is
// logged in full, the rest only counted, and the count is logged at most once
// per interval. A run ends when an interval passes without a bad frame; the
// next bad frame is then logged in full again. Times are the caller's
// monotonic milliseconds, so the rule is tested without waiting.
class CivBadFrameLog
{
public:
    static constexpr qint64 IntervalMs = 1000;

    // A bad frame at `nowMs`: true when it is to be logged in full.
    bool badFrame(qint64 nowMs)
    {
        if (m_suppressed == 0 && (m_lastLineMs < 0 || nowMs - m_lastLineMs >= IntervalMs)) {
            m_lastLineMs = nowMs;
            return true;
        }
        ++m_suppressed;
        return false;
    }

    // The bad frames not logged since the last line, once an interval has
    // passed since it (then counted afresh); 0 otherwise.
    int takeCount(qint64 nowMs)
    {
        if (m_suppressed == 0 || nowMs - m_lastLineMs < IntervalMs)
            return 0;
        const int n = m_suppressed;
        m_suppressed = 0;
        m_lastLineMs = nowMs;
        return n;
    }

private:
    qint64 m_lastLineMs = -1;
    int m_suppressed = 0;
};
