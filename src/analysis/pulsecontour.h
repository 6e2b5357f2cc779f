#pragma once

// Waveform measures of the analysed pulses: the envelope ratio d_k, the
// amplitudes at the diastolic and mean points, the ejection time and the
// dicrotic-notch block. Runs on the working state of a finished analysis.

#include "analysis/measurementvalues.h"
#include "analysis/oscillogramanalysis.h"
#include "analysis/ttrend.h"

namespace tv {

// S is the oscillation series as the analysis left it (cut, filtered and
// baseline-corrected); positions are those of the cut series.
//
// The ejection time is measured on the five pulses around a reference pulse,
// the earliest pulse whose peak lies 50 to 200 samples before the mean point.
// When there is none, the ejection time and the notch values (time_v,
// notch_p_mean, t_diast, notch_decay, decay_ratio) keep the values they had and
// the notch lists stay empty; d_k, the amplitudes and eject_len are still set.
//
// decay_ref is set nowhere in the system, so decay_ratio is always 0; it is
// written without dividing (a zero notch decay would otherwise raise).
//
// Raises AnalysisError on a division by zero (the analysis turns it into -10).
void PulseContour(const OscillogramAnalysis& analysis, const TTrend& S, MeasurementValues& parm);

// Offset from the foot of pulse q to its dicrotic notch, appending the notch's
// window index and pressure to the record (a step of PulseContour, exposed for
// tests and for the review window's drawing).
int EjectionTime(const OscillogramAnalysis& analysis, const TTrend& S, MeasurementValues& parm, int foot, int q);

} // namespace tv
