#pragma once

// Rounding of derived values to the display step of their parameter.

#include "parametertable.h"

#include <array>

namespace tv {

// Display step of each of the 22 parameters. The steps of cardiac output,
// stroke volume, stroke index and stroke power are finer for a patient under
// one year (their values are an order of magnitude smaller).
struct StepTable {
    std::array<double, kParameterCount> step{};

    static StepTable Default();          // the steps of the parameter table
    static StepTable ForAge(int age);    // age < 1: the infant steps
};

// step × Round(x / step) with half-to-even Round; a parameter outside the
// table has step 1. Note this is not the same double as Round(x × 10) / 10
// for a step of 0.1.
double RoundToStep(int i, double x, const StepTable& steps);
double RoundToStep(int i, double x);

} // namespace tv
