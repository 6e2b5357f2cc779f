// Runs the measurement computation over synthetic oscillograms of resting adults (both
// sexes, a spread of ages, heights and normal weights, a grid of pressures and heart
// rates) and keeps the measurements whose measured pressures and heart rate are normal
// (systolic 100 .. 129, diastolic 60 .. 84, heart rate 60 .. 90): the healthy resting
// population as the device sees it. Prints, per parameter, the 5th, 50th and 95th
// percentiles of the kept results. data/README.md explains how the factory ranges use
// them. The signals come from the synthetic oscillogram model (tools/synthetic), the
// reference for these ranges; the device simulator's model is a different one.
//
// Usage: tavrin-normranges            table as CSV on standard output

#include "analysis/measurementanalysis.h"
#include "analysis/parametertable.h"
#include "analysis/parametervalues.h"
#include "synthetic/syntheticoscillogram.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

struct Pressure {
    int systolic, diastolic;
};

double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const double pos = p / 100.0 * static_cast<double>(v.size() - 1);
    const auto lo = static_cast<std::size_t>(std::floor(pos));
    const std::size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (v[hi] - v[lo]) * (pos - static_cast<double>(lo));
}

} // namespace

int main()
{
    using namespace tv;
    // A grid wider than the normal range: the filter below keeps what the analysis
    // measures as normal. BMI 20 .. 25.
    std::vector<Pressure> pressures;
    for (int s = 100; s <= 150; s += 5)
        for (int d = 55; d <= 95 && d <= s - 25; d += 5)
            pressures.push_back({s, d});
    const double heartRates[] = {62, 70, 78, 86};
    const int ages[] = {25, 35, 45, 55, 65};
    const int heights[] = {160, 175, 190};
    const double bmis[] = {20.5, 24.5};
    const char* sexes[] = {"M", "W"};

    std::vector<std::vector<double>> values(kParameterCount);
    int runs = 0, failed = 0, kept = 0;
    for (const Pressure& bp : pressures)
        for (double hr : heartRates)
            for (int age : ages)
                for (int height : heights)
                    for (double bmi : bmis)
                        for (const char* sex : sexes) {
                            ++runs;
                            synthetic::SyntheticParams sp;
                            sp.systolic = bp.systolic;
                            sp.diastolic = bp.diastolic;
                            sp.heartRate = hr;
                            sp.seed = static_cast<std::uint32_t>(runs);
                            sp.noise = 2.0;
                            const synthetic::SyntheticOscillogram rec = synthetic::MakeSyntheticOscillogram(sp);
                            TTrend S, P;
                            rec.fill(S, P);
                            const double weight = std::round(bmi * height * height / 10000.0);
                            MeasurementValues parm;
                            parm.pat_weight = weight;
                            parm.pat_height = height;
                            IndexInputs in;
                            in.weight = weight;
                            in.height = height;
                            in.ageAt = age;
                            in.sex = sex;
                            OscillogramAnalysis analysis;
                            const MeasurementComputation r =
                                AnalyzeMeasurement(analysis, S, P, parm, OscillogramSettings{}, age, in);
                            if (r.code != 0 || !r.indices.completed) {
                                ++failed;
                                continue;
                            }
                            if (parm.maxk < 100 || parm.maxk > 129 || parm.mink < 60 || parm.mink > 84
                                || parm.m_p < 60 || parm.m_p > 90)
                                continue;
                            ++kept;
                            const ParameterValues v = ParameterValuesOf(parm);
                            for (int i = 0; i < kParameterCount; ++i) {
                                if (v[static_cast<std::size_t>(i)] != 0)
                                    values[static_cast<std::size_t>(i)].push_back(v[static_cast<std::size_t>(i)]);
                            }
                        }
    std::printf("# %d synthetic measurements, %d not analysed, %d with normal pressures and heart rate\n", runs,
                failed, kept);
    std::printf("index,code,n,p5,p50,p95,min,max,range_min,range_max\n");
    for (int i = 0; i < kParameterCount; ++i) {
        const std::vector<double>& v = values[static_cast<std::size_t>(i)];
        if (v.empty()) {
            std::printf("%d,%s,0,,,,,\n", i, std::string(Parameter(i).code).c_str());
            continue;
        }
        // The range: the 5th .. 95th percentiles rounded to the parameter's display step.
        const double step = Parameter(i).step;
        const int decimals = StepDecimals(step);
        const double lo = std::nearbyint(Percentile(v, 5) / step) * step;
        const double hi = std::nearbyint(Percentile(v, 95) / step) * step;
        std::printf("%d,%s,%zu,%.4f,%.4f,%.4f,%.4f,%.4f,%.*f,%.*f\n", i, std::string(Parameter(i).code).c_str(),
                    v.size(), Percentile(v, 5), Percentile(v, 50), Percentile(v, 95),
                    *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()), decimals, lo,
                    decimals, hi);
    }
    return kept == 0 ? 1 : 0;
}
