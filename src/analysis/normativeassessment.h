#pragma once

// Judging values against a normative set: per-patient adaptation of the set, the
// deviation text of one value, the blood-pressure grade and the hemodynamic type.
// Texts are English source texts; the interface translates them when shown.

#include "analysis/indexpatient.h"
#include "analysis/measurementvalues.h"
#include "analysis/tmmax.h"

#include <string>

namespace tv {

// Before a measurement is judged. The caller has put the patient's weight, height
// and body surface area into the record; bsa and the proper mean pressure
// (map_prop) come from the index computation.
//  - MAP row: Round(0.94 * proper) .. Round(1.06 * proper) when proper > 0;
//  - CO row = CI row * bsa (tenths), SV row = SVI row * bsa (integers).
// Without a body surface area (bsa <= 0) the CO and SV rows stay as they are: a
// zero range would mark every cardiac output as a deviation.
void AdaptSetToPatient(TMMax& set, double bsa, double mapProper);

// The whole step for a measurement: the patient's weight and height at the measurement
// date (from `in`) and the body surface area go into the record, then the set is adapted
// with the record's proper mean pressure (map_prop, from the index computation).
void AdaptSetToPatient(TMMax& set, MeasurementValues& parm, const IndexInputs& in);

// Resistance ranges from the mean-pressure range and the measured (or, in the
// statistics window, averaged) cardiac output and index:
// SVR = Round(MAP limit * 1.333 * 60 / co) when co != 0, SPVR = Round(MAP limit / ci)
// when ci != 0.
void AdaptResistanceRanges(TMMax& set, double co, double ci);

// "Normal", "Deviation: +p %", "Deviation: -p %" or "*". A positive value within
// half a percent of a positive bound counts as on it and moves the set's bound of
// row i to the value.
std::string DeviationText(TMMax& set, int i, double value, double max, double min);

// Classes 1 .. 7 of the systolic and the diastolic pressure (7 = hypotension).
int SystolicClass(double s);
int DiastolicClass(double d);
// "BP Optimal" ... "Hypotension" for classes 1 .. 7; empty for others.
std::string BpClassText(int cls);
std::string BpGrade(double s, double d);

// Uses the CO (8), CI (9) and SVR (18) rows of the set; the later rule wins.
std::string HemodynamicType(const TMMax& set, double ci, double svr, double co);

} // namespace tv
