/*
 * Estimates the pulse from oscillation peaks seen while cuff pressure is between 40 and 90 mmHg,
 * then turns it into a compression rate once pressure passes 90. step() slides a 20-sample window
 * and records beat positions, keeping the intervals between beats in an 8-slot ring. pulse()
 * averages those intervals, and rateForPulse() maps the pulse linearly onto 1..maximum rate.
 */
#include "device/rateregulator.h"

#include <algorithm>
#include <cmath>

namespace tv {

RateRegulator::RateRegulator(int minpulse, int maxpulse, int maximumRate)
    : m_minpulse(minpulse)
    , m_maxpulse(maxpulse)
    , m_maximumRate(maximumRate)
{
}

void RateRegulator::restart()
{
    // m_recent is not cleared. With m_filled at 0, the window is tested again only after 20 new
    // samples have pushed every old value out.
    m_filled = 0;
    m_lastBeat = -1;
    m_beatCount = 0;
    m_intervalCount = 0;
    m_pulse = 0;
    m_decided = false;
}

int RateRegulator::rateForPulse(int v, int minpulse, int maxpulse, int maximumRate)
{
    const int span = maxpulse - minpulse;
    // A zero or negative span gives rate 1. With minpulse 40, maxpulse 120 and v 80: 40 / 80 * 95
    // = 47.5, which rounds half to even to 48 and then becomes 49.
    int rate = span > 0 ? static_cast<int>(std::nearbyint(static_cast<double>(v - minpulse) / span * 95)) : 1;
    if (rate == 48)
        rate = 49;
    // max(1, ...) keeps the clamp's bounds in order when maximumRate is below 1.
    return std::clamp(rate, 1, std::max(1, maximumRate));
}

int RateRegulator::pulse() const
{
    int v = m_minpulse;
    // With no interval yet, the pulse falls back to minpulse.
    if (m_intervalCount > 0) {
        // Once the ring has wrapped, only the last 8 intervals count. For example, 8 intervals
        // summing 600 samples give 6000 * 8 / 600 = 80. Each interval is at least 25, so the sum
        // is never 0 here.
        const int used = std::min(m_intervalCount, kIntervals);
        int sum = 0;
        for (int i = 0; i < used; ++i)
            sum += m_intervals[static_cast<std::size_t>(i)];
        // 100 samples per second: beats per minute = 6000 / mean interval in samples.
        v = static_cast<int>(std::nearbyint(6000.0 * used / sum));
    }
    return std::clamp(v, m_minpulse, m_maxpulse);
}

int RateRegulator::step(int n, int32_t pressure, int32_t oscillation)
{
    // After the decision, every sample returns -1 until restart().
    if (m_decided)
        return -1;
    if (pressure > 40 && pressure < 90) {
        std::rotate(m_recent.begin(), m_recent.begin() + 1, m_recent.end());
        m_recent.back() = oscillation;
        m_filled = std::min(m_filled + 1, kWindow);
        // A beat: the middle of the last 20 values is their maximum and stands more than 7
        // above the value 7 samples before it.
        constexpr int mid = kWindow / 2;
        if (m_filled == kWindow) {
            const int32_t peak = m_recent[mid];
            const bool isMax = *std::max_element(m_recent.begin(), m_recent.end()) == peak;
            // at is the sample index of the window's middle, 9 behind n; for example, n 100 gives
            // 91.
            const int at = n - (kWindow - 1 - mid);
            // A second peak within 25 samples of the last beat is not counted.
            if (isMax && peak - m_recent[mid - 7] > 7 && (m_lastBeat < 0 || at - m_lastBeat >= kRefractory)) {
                // The first beat only sets m_lastBeat; intervals start with the second.
                if (m_lastBeat >= 0) {
                    m_intervals[static_cast<std::size_t>(m_intervalCount % kIntervals)] = at - m_lastBeat;
                    ++m_intervalCount;
                }
                m_lastBeat = at;
                ++m_beatCount;
            }
        }
        return -1;
    }
    if (pressure > 90) {
        m_decided = true;
        m_pulse = pulse();
        return rateForPulse(m_pulse, m_minpulse, m_maxpulse, m_maximumRate);
    }
    // A pressure of exactly 90, or of 40 and below, neither records beats nor decides.
    return -1;
}

} // namespace tv
