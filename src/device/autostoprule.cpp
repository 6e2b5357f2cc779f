/*
 * Tracks the oscillation amplitude over a 121-sample and a 51-sample block and keeps the smaller
 * of the two. The stop pressure follows P2 while the amplitude is near its peak, and step asks for
 * a stop when P0 passes that stop or the amplitude dies out.
 */
#include "device/autostoprule.h"

#include <algorithm>

namespace tv {

bool AutoStopRule::Block::add(int32_t v)
{
    max = std::max(max, v);
    min = std::min(min, v);
    if (++count < length)
        return false;
    amplitude = max - min;
    count = 0;
    max = -21000;
    min = 21000;
    return true;
}

AutoStopRule::AutoStopRule(bool infant)
    : m_infant(infant)
{
}

void AutoStopRule::restart()
{
    m_stop = 298;
}

bool AutoStopRule::step(int32_t O0, int32_t P0, int32_t P2)
{
    if (m_long.add(O0))
        m_amplitude = m_long.amplitude;
    m_short.add(O0);
    // The short block caps the long one, so a falling amplitude shows within 51 samples.
    m_amplitude = std::min(m_amplitude, m_short.amplitude);

    const int32_t a = m_amplitude;
    if (!m_infant) {
        if (a > m_amax && P2 > 70) {
            m_amax = a;
            m_stop = P2 + 25;
        }
        if (P0 < 100)
            m_stop = 298;
        else
            m_stop = std::max(m_stop, 120);
        if (P0 > 80 && P0 < 100)
            m_stop = P2 + 25;
        if (P0 > 100 && a > m_amax / 2)
            m_stop = P2 + 25;
        // Adult example: with P0 = 130 and a stop of 150, amplitude 40 goes on, while amplitude 15
        // stops at once.
        return P0 > 120 && (P0 > m_stop || a < 20);
    }
    if (a > m_amax && P2 > 40) {
        m_amax = a;
        m_stop = P2 + 20;
    }
    if (P0 < 80)
        m_stop = 198;
    else
        m_stop = std::max(m_stop, 90);
    if (P0 > 40 && P0 < 70)
        m_stop = P2 + 20;
    if (P0 > 60 && a > m_amax / 2)
        m_stop = P2 + 20;
    return P0 > 90 && (P0 > m_stop || a < 20);
}

} // namespace tv
