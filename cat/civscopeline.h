#pragma once

#include <QMutex>
#include <QVector>

#include <cstdint>

// One band-scope line handed from the GUI thread (producer) to the CAT
// server's thread (consumer). The ready flag is the hand-over: a new line is
// written only after the previous one was taken; every access to the line
// holds the mutex, so neither side ever sees half a line.
class CivScopeLine
{
public:
    static constexpr int Points = 475;

    CivScopeLine() = default;
    CivScopeLine(const CivScopeLine&) = delete;
    CivScopeLine& operator=(const CivScopeLine&) = delete;

    // Level in dB to a scope byte: 0 for -145 dB and below, 160 for 0 dB and
    // above (single precision, truncated).
    static std::uint8_t levelToByte(float level);

    // Producer. While a line is waiting the call is ignored (returns false).
    // Otherwise the first min(size, Points) points are converted, the rest
    // keep their previous value, and the line becomes ready. No allocation.
    bool offer(const QVector<float>& levels);

    // Consumer. Copies a ready line to `out` (Points bytes) and clears the
    // flag; false, and nothing copied, when no line is ready.
    bool take(std::uint8_t* out);

    // Copies the latest line, ready or not, without taking it.
    void peek(std::uint8_t* out) const;

    bool isReady() const;

private:
    mutable QMutex m_mutex;
    bool m_ready = false;
    std::uint8_t m_line[Points] = {};
};
