#include "devsim/oscillometricenvelope.h"

#include <algorithm>
#include <cmath>

namespace tv::devsim {

double OscillometricEnvelope::factor(double cuffPressure, double sbp, double dbp, double map)
{
    const double below = std::max(map - dbp, 3.0);
    const double above = std::max(sbp - map, 3.0);
    if (cuffPressure <= map) {
        // A floor of 0.12 keeps small pulses visible at low cuff pressure.
        constexpr double floor = 0.12;
        const double g = (DiastolicRatio - floor) / (1.0 - floor);
        const double x = (map - cuffPressure) / below;
        return floor + (1.0 - floor) * std::pow(g, x * x);
    }
    constexpr double floor = 0.02;
    const double g = (SystolicRatio - floor) / (1.0 - floor);
    const double x = (cuffPressure - map) / above;
    return floor + (1.0 - floor) * std::pow(g, x * x);
}

} // namespace tv::devsim
