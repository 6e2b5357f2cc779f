/*
 * Turns sample counts and pressures into cuff decisions: check converts its limits in seconds to
 * sample counts through samplesIn, and CuffReleaseWatch keeps the last three pressures in a ring
 * whose median raises a running peak and counts lasting falls below it.
 */
#include "device/cuffsafetyrule.h"

#include <algorithm>

namespace tv {

int CuffSafetyRule::samplesIn(int seconds, int sampleRate)
{
    // A rate of 40 makes 20 s into 800 samples, a rate of 250 is capped at 100 so 20 s gives 2000,
    // and a rate of zero or less falls back to 100.
    const int rate = sampleRate > 0 ? std::min(sampleRate, kNominalRate) : kNominalRate;
    return seconds * rate;
}

CuffSafetyRule::Verdict CuffSafetyRule::check(int n, int32_t P2, int32_t P1, int sampleRate)
{
    // The pressure never rose: the cuff is off the arm or its tube is loose.
    if (n > samplesIn(kCuffFaultSeconds, sampleRate) && (P2 + P1) / 2 < kLowestInflatedPressure)
        return Verdict::CuffFault;
    if (n > samplesIn(kLongestInflationSeconds, sampleRate))
        return Verdict::LongestInflation;
    return Verdict::Continue;
}

void CuffReleaseWatch::restart()
{
    *this = CuffReleaseWatch{};
}

bool CuffReleaseWatch::step(int32_t pressure)
{
    m_last[m_count % 3] = pressure;
    ++m_count;
    if (m_count < 3)
        return false;
    // This is the median of the three slots: for 5, 90 and 7 it gives 7, so a lone spike never
    // becomes the peak.
    const int32_t median = std::max(std::min(m_last[0], m_last[1]), std::min(std::max(m_last[0], m_last[1]), m_last[2]));
    m_peak = std::max(m_peak, median);
    if (m_peak < kLowestPeak || median > m_peak - kFall) {
        m_falling = 0;
        return false;
    }
    return ++m_falling >= kLastingSamples;
}

} // namespace tv
