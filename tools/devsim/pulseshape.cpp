/*
 * Builds one normalised beat from the time since its foot. A sine-squared upstroke rises to 1, a
 * smooth decay falls to the notch and a sine rise reaches the dicrotic level. An exponential
 * run-off is then forced to 0 at the period. meanFraction averages the curve numerically.
 */
#include "devsim/pulseshape.h"

#include <algorithm>
#include <cmath>

namespace tv::devsim {

namespace {

// The cubic 3x^2 - 2x^3 on [0, 1] is flat at both ends, so the decay joins the peak and the notch
// without a kink.
double smoothStep(double x)
{
    x = std::clamp(x, 0.0, 1.0);
    return x * x * (3.0 - 2.0 * x);
}

} // namespace

double PulseShape::value(double tau, double period)
{
    if (period <= 0.0 || tau < 0.0)
        return 0.0;
    // Ejection lasts about 0.3 s and shortens a little at fast rates; the rest is run-off.
    const double rise = std::min(0.11, 0.16 * period);
    // At 70 bpm (period 0.857 s): rise = min(0.11, 0.137) = 0.11, notch = min(0.33, 0.36) = 0.33,
    // and dicrotic = 0.33 + min(0.06, 0.069) = 0.39.
    const double notch = std::min(0.33, 0.42 * period);
    const double dicrotic = notch + std::min(0.06, 0.08 * period);
    constexpr double notchLevel = 0.52;
    constexpr double dicroticLevel = 0.58;

    if (tau < rise) {
        const double s = std::sin(0.5 * M_PI * tau / rise);
        return s * s;
    }
    if (tau < notch)
        return 1.0 - (1.0 - notchLevel) * smoothStep((tau - rise) / (notch - rise));
    if (tau < dicrotic)
        return notchLevel + (dicroticLevel - notchLevel) * std::sin(M_PI * 0.5 * (tau - notch) / (dicrotic - notch));
    if (tau >= period)
        return 0.0;
    // Windkessel run-off, bent so that it meets the next foot at exactly 0.
    const double theta = 0.3 * period + 0.1;
    const double span = period - dicrotic;
    // Subtracting endValue and dividing by 1 - endValue keeps dicroticLevel at the dicrotic point
    // and gives exactly 0 at tau = period.
    const double endValue = std::exp(-span / theta);
    const double e = std::exp(-(tau - dicrotic) / theta);
    return dicroticLevel * (e - endValue) / (1.0 - endValue);
}

double PulseShape::meanFraction(double period)
{
    if (period <= 0.0)
        return 0.0;
    // Uses the midpoint rule with 400 samples across the beat.
    constexpr int steps = 400;
    double sum = 0.0;
    for (int i = 0; i < steps; ++i)
        sum += value((i + 0.5) * period / steps, period);
    return sum / steps;
}

} // namespace tv::devsim
