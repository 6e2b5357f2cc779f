/*
 * Builds step tables from the parameter table, with finer steps for four parameters below age one,
 * and rounds a value to a multiple of its parameter's step.
 */
#include "roundtostep.h"

#include "arith.h"

namespace tv {

StepTable StepTable::Default()
{
    StepTable t;
    for (const ParameterInfo& p : ParameterTable())
        t.step[static_cast<std::size_t>(p.index)] = p.step;
    return t;
}

StepTable StepTable::ForAge(int age)
{
    StepTable t = Default();
    if (age < 1) {
        t.step[kCO] = 0.01;
        t.step[kSV] = 0.1;
        t.step[kSVI] = 0.1;
        t.step[kLVSP] = 0.01;
    }
    return t;
}

double RoundToStep(int i, double x, const StepTable& steps)
{
    const double step = (i >= 0 && i < kParameterCount) ? steps.step[static_cast<std::size_t>(i)] : 1.0;
    // With step 0.1 and x = 1.26, x / step rounds to 13, so the result is 13 × 0.1.
    return step * RoundReal(FDiv(x, step));
}

double RoundToStep(int i, double x)
{
    // Built once on first use and shared by all later calls.
    static const StepTable defaults = StepTable::Default();
    return RoundToStep(i, x, defaults);
}

} // namespace tv
