#pragma once

// The 22 result parameters of a measurement in the order of the parameter table,
// for the rule evaluator, the normative judgments and the statistics.

#include "analysis/analysisrules.h"
#include "analysis/measurementvalues.h"

namespace tv {

ParameterValues ParameterValuesOf(const MeasurementValues& m);

} // namespace tv
