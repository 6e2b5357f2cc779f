#pragma once

// The computation run on every opened or recomputed measurement: the
// oscillogram analysis, the pulse contour on its working state and the
// hemodynamic indices.

#include "analysis/hemodynamicindices.h"
#include "analysis/oscillogramanalysis.h"

namespace tv {

struct MeasurementComputation {
    int code = 0;          // the analysis result code (0 = success)
    IndexOutcome indices;  // meaningful when code is 0
};

// Analyses S and P (cut and filtered in place) for `parm`. On success the
// pulse contour and the indices are computed and written into `parm`; a
// failed analysis (any negative code, also an exception inside the pulse
// contour, which gives -10) leaves the record's values as they were, because
// the caller keeps the stored results of a measurement it cannot analyse.
// The working state stays in `analysis` either way, for drawing.
MeasurementComputation AnalyzeMeasurement(OscillogramAnalysis& analysis, TTrend& S, TTrend& P,
                                          MeasurementValues& parm, const OscillogramSettings& settings,
                                          int age, const IndexInputs& in);

} // namespace tv
