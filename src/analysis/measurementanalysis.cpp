/*
 * Runs one measurement's analysis on a copy of its values and writes the copy back only when the
 * oscillogram analysis, the pulse contour and the plausibility check all pass.
 */
#include "analysis/measurementanalysis.h"

#include "analysis/arith.h"
#include "analysis/pulsecontour.h"

namespace tv {

std::string ImplausibleResult(const MeasurementValues& v)
{
    constexpr int kCuffLimit = 300;
    constexpr int kLowestRate = 20, kHighestRate = 300;
    // Each < excludes equality: DBP 80, MAP 93, SBP 120 and HR 70 pass, while a DBP of 0 fails.
    const bool pressures = 0 < v.mink && v.mink < v.p_m && v.p_m < v.maxk && v.maxk <= kCuffLimit;
    const bool rate = v.m_p >= kLowestRate && v.m_p <= kHighestRate;
    if (pressures && rate)
        return {};
    return "implausible result, not a measurement: SBP " + std::to_string(v.maxk) + ", MAP "
        + std::to_string(v.p_m) + ", DBP " + std::to_string(v.mink) + " mmHg, HR " + std::to_string(v.m_p)
        + " (needs 0 < DBP < MAP < SBP <= 300 and HR 20..300)";
}

MeasurementComputation AnalyzeMeasurement(OscillogramAnalysis& analysis, TTrend& S, TTrend& P,
                                          MeasurementValues& parm, const OscillogramSettings& settings,
                                          int age, const IndexInputs& in)
{
    MeasurementComputation result;
    // All work goes to this copy, so every early return leaves parm untouched.
    MeasurementValues work = parm;
    result.code = AnalyzeOscillogram(analysis, S, P, work, settings);
    if (result.code != AnalysisCode::Ok)
        return result;
    try {
        PulseContour(analysis, S, work);
    } catch (const AnalysisError&) {
        result.code = AnalysisCode::Failed;
        return result;
    }
    // An index computation that stopped early still counts as success, and its partial values are
    // committed.
    result.indices = ComputeIndices(work, age, in);
    result.implausible = ImplausibleResult(work);
    if (!result.implausible.empty()) {
        analysis.Log.push_back(result.implausible);
        result.code = AnalysisCode::BadWindow;
        // The reset drops any patient ages that came from the refused result.
        result.indices = IndexOutcome{};
        return result;
    }
    parm = std::move(work);
    return result;
}

} // namespace tv
