#pragma once

#include <cstdint>

namespace tv {

// The limits that keep a cuff from being held inflated, for both live protocols. The
// calibrated device sends about 100 samples a second, so its limits are sample counts (2000
// and 7200); the classic device sends only what it is asked for, often fewer, so there the
// same limits count in time: 20 s and 72 s at the sample rate measured during the run.
class CuffSafetyRule
{
public:
    enum class Verdict { Continue, CuffFault, LongestInflation };

    static constexpr int kNominalRate = 100;
    static constexpr int kCuffFaultSeconds = 20;
    static constexpr int kLongestInflationSeconds = 72;
    static constexpr int kLowestInflatedPressure = 20;

    // n: samples so far; P2, P1: the current and the previous pressure; sampleRate: samples
    // per second measured so far (0 while unknown, then the nominal rate is assumed).
    static Verdict check(int n, int32_t P2, int32_t P1, int sampleRate = kNominalRate);
    // The sample count that a number of seconds takes at a rate (at most the nominal rate,
    // so a fast link never stretches the time).
    static int samplesIn(int seconds, int sampleRate);
};

// A device that lets the cuff down by itself (its over-pressure limit, its longest inflation
// time, a pressed button) ends the measurement: nothing more is being recorded. The
// pressure is taken as the median of the last three samples so a single bad packet neither
// makes a peak nor a fall, and the fall has to last.
class CuffReleaseWatch
{
public:
    static constexpr int kLowestPeak = 40;     // mmHg: a cuff below it was never inflated
    static constexpr int kFall = 20;           // mmHg below the highest pressure
    static constexpr int kLastingSamples = 10;

    void restart();
    // True once the cuff is being let down.
    bool step(int32_t pressure);
    int32_t peak() const { return m_peak; }

private:
    int32_t m_last[3] = {0, 0, 0};
    int m_count = 0;
    int32_t m_peak = 0;
    int m_falling = 0;
};

} // namespace tv
