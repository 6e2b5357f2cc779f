#pragma once

// A synthetic oscillogram as the device records it while pumping the cuff up:
// cuff pressure rising from about 0 mmHg at 100 samples/s, arterial pulses on
// the oscillation channel whose amplitude follows an oscillometric envelope
// around the true mean pressure, and a fast release of the cuff at the end.

#include "analysis/ttrend.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tv::synthetic {

struct SyntheticParams {
    int systolic = 120;          // true pressures, mmHg
    int diastolic = 80;
    double heartRate = 72.0;     // beats per minute
    double inflateRate = 6.0;    // mmHg per second
    double startPressure = 0.0;  // mmHg at sample 0
    int topPressure = 0;         // where the release starts; 0: systolic + 40
    double maxAmplitude = 300.0; // converter units at the mean pressure
    double diaRatio = 0.3;       // envelope at diastolic / at mean
    double sysRatio = 0.2;       // envelope at systolic / at mean
    double lowFloor = 0.12;      // smallest envelope below the mean pressure (fraction)
    double highFloor = 0.04;     // smallest envelope above it
    int baseline = 2000;         // oscillation channel offset
    int releaseStep = 70;        // mmHg the cuff loses per sample when released
    int tailSamples = 60;        // samples kept after the release
    double noise = 0.0;          // +- uniform noise on the oscillation, units
    std::uint32_t seed = 1;
};

struct SyntheticOscillogram {
    std::vector<int> osc;
    std::vector<int> press;
    double meanPressure = 0.0; // the envelope's peak

    int size() const { return static_cast<int>(osc.size()); }

    // Loads the samples into the record's two series as the decoder would.
    void fill(TTrend& S, TTrend& P) const
    {
        S.Create(size());
        P.Create(size());
        for (int i = 0; i < size(); ++i) {
            S.Set(i, osc[static_cast<std::size_t>(i)]);
            P.Set(i, press[static_cast<std::size_t>(i)]);
        }
    }
};

inline double SyntheticEnvelope(const SyntheticParams& p, double meanPressure, double cuff)
{
    // Gaussian flanks whose widths put the chosen ratios at the true pressures.
    const double ratio = cuff < meanPressure ? p.diaRatio : p.sysRatio;
    const double edge = cuff < meanPressure ? p.diastolic : p.systolic;
    const double width = std::abs(edge - meanPressure) / std::sqrt(-2.0 * std::log(ratio));
    const double z = (cuff - meanPressure) / width;
    const double floor = cuff < meanPressure ? p.lowFloor : p.highFloor;
    return p.maxAmplitude * std::max(std::exp(-0.5 * z * z), floor);
}

inline SyntheticOscillogram MakeSyntheticOscillogram(const SyntheticParams& p)
{
    SyntheticOscillogram r;
    r.meanPressure = p.diastolic + (p.systolic - p.diastolic) / 3.0;
    const int top = p.topPressure > 0 ? p.topPressure : p.systolic + 40;
    const double period = 6000.0 / p.heartRate; // samples
    std::uint32_t state = p.seed ? p.seed : 1;
    auto noise = [&]() {
        state = state * 1664525u + 1013904223u;
        return (static_cast<double>(state >> 8) / 16777216.0 * 2.0 - 1.0) * p.noise;
    };

    double cuff = p.startPressure;
    int i = 0;
    double beatStart = 0.0;
    double beatAmp = SyntheticEnvelope(p, r.meanPressure, cuff);
    auto pulseShape = [](double phase) {
        // Fast systolic upstroke, slower exponential run-off.
        if (phase < 0.15)
            return std::sin(M_PI / 2.0 * phase / 0.15);
        return std::exp(-(phase - 0.15) * 4.0);
    };
    while (cuff < top) {
        if (i >= beatStart + period) {
            beatStart += period;
            beatAmp = SyntheticEnvelope(p, r.meanPressure, cuff);
        }
        const double phase = (i - beatStart) / period;
        r.osc.push_back(static_cast<int>(std::lround(p.baseline + beatAmp * pulseShape(phase) + noise())));
        r.press.push_back(static_cast<int>(std::lround(cuff)));
        cuff = p.startPressure + p.inflateRate * (++i) / 100.0;
    }
    for (double released = cuff - p.releaseStep; released > 0; released -= p.releaseStep) {
        r.osc.push_back(p.baseline);
        r.press.push_back(static_cast<int>(std::lround(released)));
    }
    for (int j = 0; j < p.tailSamples; ++j) {
        r.osc.push_back(p.baseline);
        r.press.push_back(0);
    }
    return r;
}

} // namespace tv::synthetic
