#pragma once

// The computation run on every opened or recomputed measurement: the
// oscillogram analysis, the pulse contour on its working state and the
// hemodynamic indices.

#include "analysis/hemodynamicindices.h"
#include "analysis/oscillogramanalysis.h"

#include <string>

namespace tv {

struct MeasurementComputation {
    int code = 0;          // the analysis result code (0 = success)
    IndexOutcome indices;  // meaningful when code is 0
    std::string implausible; // why a result was refused as implausible (code -3), else empty
};

// Why a computed result cannot be a patient's (empty when it can): the pressures must
// stand 0 < diastolic (`mink`) < mean (`p_m`) < systolic (`maxk`) <= 300 mmHg, the cuff's
// range, and the heart rate (`m_p`) 20..300 per minute. The analysis can place its points
// on a signal that is no measurement (one played backwards, a doubled record).
std::string ImplausibleResult(const MeasurementValues& v);

// Analyses S and P (cut and filtered in place) for `parm`. On success the
// pulse contour and the indices are computed and written into `parm`; a
// failed analysis (any negative code, also an exception inside the pulse
// contour, which gives -10, and an implausible result, which gives -3 with its reason as
// the last line of `analysis.Log`) leaves the record's values as they were, because
// the caller keeps the stored results of a measurement it cannot analyse.
// The working state stays in `analysis` either way, for drawing.
MeasurementComputation AnalyzeMeasurement(OscillogramAnalysis& analysis, TTrend& S, TTrend& P,
                                          MeasurementValues& parm, const OscillogramSettings& settings,
                                          int age, const IndexInputs& in);

} // namespace tv
