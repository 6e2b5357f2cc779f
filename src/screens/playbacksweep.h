#pragma once

#include <cstdint>
#include <vector>

namespace tv {

// The review window's playback: the recorded oscillation drawn again one sample per tick
// across a strip of fixed width, wrapping at its right edge like a monitor's sweep, so the
// clinician can watch the pulses arrive as they did during the measurement. Display only:
// nothing here touches the record. The caller owns the clock and calls step() per tick.
class PlaybackSweep {
public:
    static constexpr int kStripWidth = 400;

    // Starts from the first sample; a series without samples does not start.
    void start(std::vector<std::int32_t> series);
    void stop() { m_running = false; }
    bool running() const { return m_running; }
    // Draws the next sample in the next column. False, and the sweep stops, once the series
    // has been drawn to its end (the strip keeps its last sweep).
    bool step();

    int length() const { return static_cast<int>(m_series.size()); }
    int position() const { return m_position; }   // samples drawn so far
    int progressPercent() const;
    int column() const { return m_position % kStripWidth; }  // where the next sample goes
    // Each column's height, 0 at the series' minimum and 1 at its maximum (0.5 for a flat
    // series); -1 where no sample has been drawn yet. Columns right of the sweep still hold
    // the previous pass.
    const std::vector<double>& strip() const { return m_strip; }

private:
    std::vector<std::int32_t> m_series;
    std::vector<double> m_strip = std::vector<double>(kStripWidth, -1.0);
    std::int32_t m_min = 0;
    std::int32_t m_max = 0;
    int m_position = 0;
    bool m_running = false;
};

}
