#pragma once

#include "devsim/cuffmodel.h"
#include "devsim/heartmodel.h"
#include "devsim/rng.h"
#include "devsim/scenario.h"

#include <QByteArray>

#include <array>
#include <cstdint>

namespace tv::devsim {

// The pressure sensor of the calibrated device: reading = zero offset + scale x pressure.
struct SensorCalibration
{
    double scale = 9477.0; // counts per mmHg, may be negative (sensor mounted reversed)
    std::int32_t zeroOffset = 120000;
};

struct Sample
{
    double cuffPressure = 0.0; // static cuff pressure, mmHg
    double oscillation = 0.0;  // pulsatile part (and artefacts), mmHg
    std::int32_t reading = 0;  // signed 24-bit sensor reading
    // The classic device's oscillation channel: its analog front end passes the pulse band
    // only (a short mean less a long mean of the oscillation), mmHg.
    double classicOscillation = 0.0;
    // ...and its pressure channel is smoothed over the last 1.2 s.
    double classicPressure = 0.0;
};

// One simulated patient in one cuff, sampled 100 times per second.
class SignalGenerator
{
public:
    static constexpr double SampleSeconds = 0.01;

    SignalGenerator(const Scenario& scenario, double sbp, double dbp, double hr,
                    SensorCalibration sensor, std::uint64_t seed);

    Sample next();

    CuffModel& cuff() { return m_cuff; }
    const CuffModel& cuff() const { return m_cuff; }
    double trueMap() const { return m_heart.trueMap(); }
    int beatCount() const { return m_heart.beatCount(); }
    const SensorCalibration& sensor() const { return m_sensor; }
    void setSensor(SensorCalibration sensor) { m_sensor = sensor; }

    // The 4-byte packets of the two protocols for one sample.
    static QByteArray calibratedPacket(std::int32_t reading);
    static QByteArray classicPacket(double pressureMmHg, double oscillationMmHg);
    static std::int32_t clamp24(double value);

private:
    double artefact();

    Scenario m_scenario;
    double m_pulsePressure; // the patient's usual systolic minus diastolic pressure
    SensorCalibration m_sensor;
    HeartModel m_heart;
    CuffModel m_cuff;
    Rng m_rng;
    double m_drift = 0.0;
    // Motion artefact in progress: remaining samples, length, height.
    int m_artefactLeft = 0;
    int m_artefactLength = 0;
    double m_artefactHeight = 0.0;
    long m_samples = 0;
    // Ring buffers of the classic front end's two means.
    std::array<double, 13> m_shortRing{};
    std::array<double, 120> m_longRing{};
    double m_shortSum = 0.0;
    double m_longSum = 0.0;
    std::array<double, 120> m_pressureRing{};
    double m_pressureSum = 0.0;
};

} // namespace tv::devsim
