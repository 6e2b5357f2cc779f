#include "devsim/heartmodel.h"

#include "devsim/pulseshape.h"

#include <algorithm>
#include <cmath>

namespace tv::devsim {

HeartModel::HeartModel(double sbp, double dbp, double hr, const Scenario& scenario, Rng rng)
    : m_sbp(sbp)
    , m_dbp(dbp)
    , m_period(60.0 / std::clamp(hr, 20.0, 300.0))
    , m_rhythm(scenario.rhythm)
    , m_respirationHz(scenario.respirationHz)
    , m_rng(rng)
{
    // Start at a random point of the first beat so that repeated measurements differ.
    m_current = drawBeat();
    m_next = drawBeat();
    m_beatStart = -m_rng.uniform(0.0, m_current.period);
}

double HeartModel::trueMap() const
{
    return m_dbp + (m_sbp - m_dbp) * PulseShape::meanFraction(m_period);
}

HeartModel::Beat HeartModel::drawBeat()
{
    const double breath = std::sin(2.0 * M_PI * m_respirationHz * m_time);
    Beat b;
    // Respiratory sinus arrhythmia and the pressure swing of breathing.
    b.period = m_period * (1.0 + 0.03 * breath + m_rng.normal(0.0, 0.02));
    double pp = (m_sbp - m_dbp) * (1.0 + 0.03 * breath + m_rng.normal(0.0, 0.02));
    b.dbp = m_dbp + 1.5 * breath + m_rng.normal(0.0, 1.0);

    switch (m_rhythm) {
    case Rhythm::Regular:
        break;
    case Rhythm::Ectopic:
        if (m_pendingPause) {
            m_pendingPause = 0;
            b.period = m_period * 1.35;
            pp *= 1.15; // post-extrasystolic potentiation
        } else if (m_rng.uniform() < 0.08) {
            m_pendingPause = 1;
            b.period = m_period * 0.65;
            pp *= 0.6;
        }
        break;
    case Rhythm::AtrialFibrillation: {
        const double factor = m_rng.uniform(0.7, 1.3);
        b.period = m_period * factor;
        pp *= 0.75 + 0.25 * factor; // a short filling time gives a weaker beat
        break;
    }
    }
    b.period = std::max(b.period, 0.2);
    b.sbp = b.dbp + std::max(pp, 5.0);
    b.map = b.dbp + (b.sbp - b.dbp) * PulseShape::meanFraction(b.period);
    return b;
}

ArterialState HeartModel::step(double dt)
{
    m_time += dt;
    while (m_time - m_beatStart >= m_current.period) {
        m_beatStart += m_current.period;
        m_current = m_next;
        m_next = drawBeat();
        ++m_beats;
    }
    const double tau = m_time - m_beatStart;
    const double w = PulseShape::value(tau, m_current.period);
    // The run-off ends at the next beat's foot, so the trace has no step between beats.
    const double along = tau / m_current.period;
    const double foot = m_current.dbp + (m_next.dbp - m_current.dbp) * along;

    ArterialState s;
    s.pulse = w;
    s.pressure = foot + (m_current.sbp - m_current.dbp) * w;
    s.sbp = m_current.sbp;
    s.dbp = m_current.dbp;
    s.map = m_current.map;
    return s;
}

} // namespace tv::devsim
