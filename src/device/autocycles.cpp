#include "device/autocycles.h"

namespace tv {

void Autocycles::start(int cyclesToDo, int minimum, int maximum)
{
    m_toDo = cyclesToDo;
    m_minimum = minimum;
    m_maximum = maximum;
    m_count = 0;
    m_phase = Phase::Pumping;
}

Autocycles::Command Autocycles::tick(int pressure)
{
    if (m_phase == Phase::Idle)
        return Command::None;
    if (m_count >= m_toDo) {
        m_phase = Phase::Idle;
        return Command::End;
    }
    if (m_phase == Phase::Pumping) {
        if (pressure <= m_maximum)
            return Command::Pump; // repeated each tick: a command lost on the line costs one tick
        ++m_count;
        if (m_count >= m_toDo) {
            // The last cycle ends at the top: no further pumping past the maximum.
            m_phase = Phase::Idle;
            return Command::End;
        }
        m_phase = Phase::Releasing;
        return Command::Release;
    }
    if (pressure < m_minimum) {
        m_phase = Phase::Pumping;
        return Command::Pump;
    }
    return Command::Release;
}

} // namespace tv
