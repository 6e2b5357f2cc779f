#include "analysis/measurementanalysis.h"

#include "analysis/arith.h"
#include "analysis/pulsecontour.h"

namespace tv {

MeasurementComputation AnalyzeMeasurement(OscillogramAnalysis& analysis, TTrend& S, TTrend& P,
                                          MeasurementValues& parm, const OscillogramSettings& settings,
                                          int age, const IndexInputs& in)
{
    MeasurementComputation result;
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
    result.indices = ComputeIndices(work, age, in);
    parm = std::move(work);
    return result;
}

} // namespace tv
