#pragma once

#include <cstdint>
#include <vector>

namespace tv {

// Running mean over a ring of N integers. The mean is that of the last N - 1 values: each
// push replaces the slot after the one written, which holds the value written N - 1 pushes
// earlier. The ring is allocated by init() only, so pushing never allocates.
class Rmid
{
public:
    Rmid() = default;
    Rmid(int size, int32_t fill) { init(size, fill); }

    // All N slots and the mean take the fill value; the next push writes slot 0.
    void init(int size, int32_t fill);

    // Writes the value and returns the one leaving the window (the slot after the written one).
    int32_t push(int32_t value)
    {
        m_ring[m_pos] = value;
        const int next = m_pos + 1 == m_size ? 0 : m_pos + 1;
        const int32_t leaving = m_ring[next];
        m_mean = m_mean + static_cast<double>(static_cast<int64_t>(value) - leaving) / (m_size - 1);
        m_pos = next;
        return leaving;
    }

    double mean() const { return m_mean; }
    int size() const { return m_size; }

private:
    std::vector<int32_t> m_ring;
    int m_size = 0;
    int m_pos = 0;
    double m_mean = 0.0;
};

} // namespace tv
