/*
 * Scales the oscillation by a Gaussian of the cuff's distance from MAP. Below MAP the Gaussian is
 * wider, depends on pulse pressure and has a higher floor.
 */
#include "devsim/oscillometricenvelope.h"

#include <algorithm>
#include <cmath>

namespace tv::devsim {

double OscillometricEnvelope::factor(double cuffPressure, double map, double pulsePressure)
{
    const bool below = cuffPressure <= map;
    const double level = std::max(map, 20.0);
    // Example: MAP 93 and PP 40 give sigma 0.15 x 93 = 13.95 mmHg below MAP and 0.31 x 93 = 28.83
    // mmHg above it.
    const double sigma = below ? LowerWidthSlope * level * std::pow(std::max(pulsePressure, 10.0) / 40.0, LowerWidthPulseExponent)
                               : UpperWidthSlope * level;
    const double floor = below ? LowerFloor : UpperFloor;
    const double z = (cuffPressure - map) / sigma;
    return floor + (1.0 - floor) * std::exp(-0.5 * z * z);
}

} // namespace tv::devsim
