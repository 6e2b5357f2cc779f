/*
 * Turns one result parameter into the text the review window shows. Three indices come as
 * ReviewLogic starred them. Every other value is rounded by RoundToStep, using a default step
 * table whose entry for this parameter is replaced by the patient's step.
 */
#include "screens/reviewdisplay.h"

#include "analysis/parametertable.h"
#include "analysis/parametervalues.h"
#include "analysis/roundtostep.h"
#include "screens/reviewlogic.h"

namespace tv {

QString review_value_text(const MeasurementValues& values, const StarredValues& starred,
                          const std::array<double, 23>& steps, int index)
{
    if (index < 0 || index >= kParameterCount)
        return QString();
    switch (index) {
    case kCI:
        return starred.si;
    case kSVI:
        return starred.ui;
    case kSPVR:
        return starred.f_upref;
    default:
        break;
    }
    const auto i = static_cast<std::size_t>(index);
    // A zero or negative patient step falls back to the parameter table's own step.
    const double step = steps[i] > 0 ? steps[i] : Parameter(index).step;
    StepTable table = StepTable::Default();
    table.step[i] = step;
    const double shown = RoundToStep(index, ParameterValuesOf(values)[i], table);
    if (shown == 0.0)
        return QStringLiteral("*");
    return QString::number(shown, 'f', StepDecimals(step));
}

}
