#pragma once

namespace tv::devsim {

// How large the cuff oscillation is at a given cuff pressure, relative to its largest value
// at mean arterial pressure. Both flanks are Gaussian with widths proportional to the
// pressure level (the artery's compliance curve scales with it); the lower flank also
// widens with the pulse pressure. The widths are those with
// which the workstation's own analysis, with its conversion of the found points into final
// pressures, recovers the true pressures: for an adult the oscillation is about 0.55-0.6 of
// the largest at diastolic and about 0.7-0.75 at systolic pressure, as this device's
// slowly pumped cuff records it. Below diastolic pressure the pulse still reaches the cuff
// weakly; far above systolic pressure it dies away.
class OscillometricEnvelope
{
public:
    // sigma = slope x MAP on each side of MAP; below MAP times (PP / 40 mmHg)^0.4.
    static constexpr double LowerWidthSlope = 0.15;
    static constexpr double LowerWidthPulseExponent = 0.4;
    static constexpr double UpperWidthSlope = 0.31;
    static constexpr double LowerFloor = 0.12;
    static constexpr double UpperFloor = 0.02;

    static double factor(double cuffPressure, double map, double pulsePressure);
};

} // namespace tv::devsim
