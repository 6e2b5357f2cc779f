#include "devsim/cuffmodel.h"

#include <algorithm>

namespace tv::devsim {

void CuffModel::setPumpRate(std::uint8_t rate)
{
    m_rate = rate;
}

void CuffModel::reset()
{
    m_pressure = 0.0;
    m_rate = 0xFF;
    m_valve = 0xFF;
    m_pumpDelay = 0.0;
}

double CuffModel::pumpSpeed(std::uint8_t rate)
{
    if (rate == 0xFF)
        return 0.0;
    // 10 mmHg/s at the fastest setting, about 5.7 at the default live rate byte (20).
    return 400.0 / (40.0 + 1.5 * rate);
}

double CuffModel::step(double dt)
{
    double rise = 0.0;
    if (m_pumpDelay > 0.0) {
        m_pumpDelay -= dt;
    } else if (pumping() && m_pressure < MaxPressure) {
        rise = pumpSpeed(m_rate) * std::max(0.0, 1.0 - m_pressure / 600.0);
    }
    const double opening = m_valve / 255.0;
    // Flow through the valve grows with the opening squared: a small opening only bleeds.
    const double valveLoss = 3.0 * opening * opening;
    const double loss = (valveLoss + m_leak) * std::max(m_pressure, 0.0);
    m_pressure += (rise - loss) * dt;
    m_pressure = std::clamp(m_pressure, 0.0, MaxPressure + 2.0);
    return m_pressure;
}

} // namespace tv::devsim
