#pragma once

#include <array>
#include <atomic>
#include <cstddef>

// Decoded characters on their way from a demodulator (the receive thread)
// to the panel's poll (the GUI thread): one writer, one reader. The indices
// run over twice the capacity, so a full ring is told apart from an empty
// one; a full ring keeps what it holds and drops the new character.
template <std::size_t N>
class CharRing
{
public:
    bool put(char c)
    {
        const unsigned w = m_write.load(std::memory_order_relaxed);
        const unsigned r = m_read.load(std::memory_order_acquire);
        if (distance(w, r) >= N)
            return false;
        m_buf[w % N] = c;
        m_write.store((w + 1) % (2 * N), std::memory_order_release);
        return true;
    }

    bool get(char* out)
    {
        const unsigned r = m_read.load(std::memory_order_relaxed);
        const unsigned w = m_write.load(std::memory_order_acquire);
        if (r == w)
            return false;
        if (out)
            *out = m_buf[r % N];
        m_read.store((r + 1) % (2 * N), std::memory_order_release);
        return true;
    }

    std::size_t size() const
    {
        return distance(m_write.load(std::memory_order_acquire), m_read.load(std::memory_order_acquire));
    }

    static constexpr std::size_t capacity() { return N; }

private:
    static unsigned distance(unsigned w, unsigned r) { return (w + 2 * N - r) % (2 * N); }

    std::array<char, N> m_buf{};
    std::atomic<unsigned> m_write{0};
    std::atomic<unsigned> m_read{0};
};
