#pragma once

namespace tv::devsim {

// How large the cuff oscillation is at a given cuff pressure, relative to its largest value
// at mean arterial pressure. The ratios at diastolic (0.75) and systolic (0.55) pressure
// are the characteristic ratios known from oscillometry; below diastolic pressure the pulse
// still reaches the cuff weakly, above systolic pressure it dies away.
class OscillometricEnvelope
{
public:
    static constexpr double DiastolicRatio = 0.75;
    static constexpr double SystolicRatio = 0.55;

    static double factor(double cuffPressure, double sbp, double dbp, double map);
};

} // namespace tv::devsim
