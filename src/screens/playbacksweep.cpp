/*
 * Replays a recorded series into a wrapping strip, one sample per step. Each sample is scaled
 * between the series' own minimum and maximum, which start computes once.
 */
#include "screens/playbacksweep.h"

#include <algorithm>

namespace tv {

void PlaybackSweep::start(std::vector<std::int32_t> series)
{
    m_series = std::move(series);
    m_strip.assign(kStripWidth, -1.0);
    m_position = 0;
    m_running = !m_series.empty();
    if (m_running) {
        const auto [lo, hi] = std::minmax_element(m_series.begin(), m_series.end());
        m_min = *lo;
        m_max = *hi;
    }
}

bool PlaybackSweep::step()
{
    if (!m_running)
        return false;
    if (m_position >= length()) {
        m_running = false;
        return false;
    }
    const std::int32_t v = m_series[static_cast<std::size_t>(m_position)];
    // With min 100 and max 300, a sample of 250 draws at (250 - 100) / 200 = 0.75.
    const double height = m_max > m_min ? static_cast<double>(v - m_min) / (m_max - m_min) : 0.5;
    m_strip[static_cast<std::size_t>(column())] = height;
    ++m_position;
    if (m_position >= length())
        m_running = false;
    return true;
}

int PlaybackSweep::progressPercent() const
{
    // 100LL keeps the product in 64 bits for long series.
    return m_series.empty() ? 0 : static_cast<int>(100LL * m_position / length());
}

}
