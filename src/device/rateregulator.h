#pragma once

#include <array>
#include <cstdint>

namespace tv {

// Automatic compression-rate regulation (classic protocol): a slow pulse needs a slow
// compression to give enough beats per mmHg. Beats are noted while the cuff is between 40
// and 90 mmHg; the first sample above 90 mmHg fixes the rate once per measurement.
class RateRegulator
{
public:
    RateRegulator(int minpulse, int maxpulse, int maximumRate);

    void restart();
    // One sample (index n from 0, current pressure and oscillation). Returns the rate to
    // send when this sample decides it, else -1.
    int step(int n, int32_t pressure, int32_t oscillation);

    // Pulse in beats per minute from the beats seen so far, limited to [minpulse, maxpulse].
    int pulse() const;
    int beats() const { return m_beatCount; }

    // round((v - minpulse) / (maxpulse - minpulse) * 95), 48 replaced by 49, 1..maximum rate.
    static int rateForPulse(int v, int minpulse, int maxpulse, int maximumRate);

private:
    static constexpr int kWindow = 20;
    static constexpr int kRefractory = 25;  // samples; no heart beats faster than 240/min
    static constexpr int kIntervals = 8;

    int m_minpulse;
    int m_maxpulse;
    int m_maximumRate;
    std::array<int32_t, kWindow> m_recent{};
    int m_filled = 0;
    int m_lastBeat = -1;
    int m_beatCount = 0;
    std::array<int, kIntervals> m_intervals{};
    int m_intervalCount = 0;
    int m_pulse = 0;
    bool m_decided = false;
};

} // namespace tv
