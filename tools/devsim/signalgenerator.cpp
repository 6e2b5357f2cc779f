#include "devsim/signalgenerator.h"

#include "devsim/oscillometricenvelope.h"

#include <algorithm>
#include <cmath>

namespace tv::devsim {

namespace {

// The classic device's channels, as the workstation decodes them: 12-bit words, the pressure
// at 6.82666666 x 0.923 counts per mmHg, the oscillation unscaled.
constexpr double ClassicCountsPerMmHg = 6.82666666 * 0.923;
constexpr double ClassicOscillationGain = 300.0;

} // namespace

SignalGenerator::SignalGenerator(const Scenario& scenario, double sbp, double dbp, double hr,
                                 SensorCalibration sensor, std::uint64_t seed)
    : m_scenario(scenario)
    , m_pulsePressure(std::max(5.0, sbp - dbp))
    , m_sensor(sensor)
    , m_heart(sbp, dbp, hr, scenario, Rng(seed * 2 + 1))
    , m_rng(seed * 2 + 2)
{
    m_cuff.setLeak(scenario.leakPerSecond);
}

std::int32_t SignalGenerator::clamp24(double value)
{
    return static_cast<std::int32_t>(std::clamp(std::nearbyint(value), -8388608.0, 8388607.0));
}

double SignalGenerator::artefact()
{
    if (!m_scenario.motionArtefacts)
        return 0.0;
    // From the third second on, now and then the arm moves: a bump of 8 to 25 mmHg with
    // tremor on it, lasting about half a second.
    if (m_artefactLeft == 0 && m_samples > 300 && m_rng.uniform() < 1.0 / 600.0) {
        m_artefactLength = static_cast<int>(m_rng.uniform(35.0, 80.0));
        m_artefactLeft = m_artefactLength;
        m_artefactHeight = m_rng.uniform(8.0, 25.0) * (m_rng.uniform() < 0.5 ? -0.5 : 1.0);
    }
    if (m_artefactLeft == 0)
        return 0.0;
    const double x = 1.0 - static_cast<double>(m_artefactLeft) / m_artefactLength;
    --m_artefactLeft;
    return m_artefactHeight * std::sin(M_PI * x) + m_rng.normal(0.0, 1.5);
}

Sample SignalGenerator::next()
{
    ++m_samples;
    const ArterialState a = m_heart.step(SampleSeconds);
    const double pc = m_cuff.step(SampleSeconds);

    // The cuff only sees the pulse while it presses on the arm.
    const double coupling = std::clamp(pc / 10.0, 0.0, 1.0);
    const double pulseRatio = (a.sbp - a.dbp) / m_pulsePressure;
    const double amplitude = m_scenario.amplitudeMmHg * coupling * std::clamp(pulseRatio, 0.3, 2.0)
                             * OscillometricEnvelope::factor(pc, a.map, m_pulsePressure);
    // Centred so that the pulse rides on the static pressure rather than lifting it.
    const double oscillation = amplitude * (a.pulse - 0.33) + artefact();

    m_drift += m_rng.normal(0.0, 0.0004) + 0.00005;
    const double noise = m_rng.normal(0.0, 0.03);

    const size_t i13 = static_cast<size_t>(m_samples % 13);
    const size_t i120 = static_cast<size_t>(m_samples % 120);
    m_shortSum += oscillation - m_shortRing[i13];
    m_longSum += oscillation - m_longRing[i120];
    m_shortRing[i13] = oscillation;
    m_longRing[i120] = oscillation;
    m_pressureSum += pc + oscillation - m_pressureRing[i120];
    m_pressureRing[i120] = pc + oscillation;

    Sample s;
    s.classicOscillation = m_shortSum / 13.0 - m_longSum / 120.0;
    s.classicPressure = m_pressureSum / std::min<long>(m_samples, 120);
    s.cuffPressure = pc;
    s.oscillation = oscillation;
    s.reading = clamp24(m_sensor.zeroOffset + m_sensor.scale * (pc + oscillation + m_drift + noise));
    return s;
}

QByteArray SignalGenerator::calibratedPacket(std::int32_t reading)
{
    const auto u = static_cast<std::uint32_t>(reading);
    QByteArray p(4, '\0');
    p[1] = static_cast<char>(u & 0xFF);
    p[2] = static_cast<char>((u >> 8) & 0xFF);
    p[3] = static_cast<char>((u >> 16) & 0xFF);
    return p;
}

QByteArray SignalGenerator::classicPacket(double pressureMmHg, double oscillationMmHg)
{
    // Pressure word: only its high byte travels (the low byte is the 0 marker), so the
    // pressure resolution is 16 counts; 2048 counts is 0 mmHg.
    const int pressureHigh = std::clamp(
        static_cast<int>(std::nearbyint((2048.0 + pressureMmHg * ClassicCountsPerMmHg) / 16.0)), 0, 255);
    const int osc = std::clamp(static_cast<int>(std::nearbyint(oscillationMmHg * ClassicOscillationGain)), -2048, 2047);
    const int oscWord = (osc + 2048) << 4;
    QByteArray p(4, '\0');
    p[1] = static_cast<char>(pressureHigh);
    p[2] = static_cast<char>(oscWord & 0xFF);
    p[3] = static_cast<char>((oscWord >> 8) & 0xFF);
    return p;
}

} // namespace tv::devsim
