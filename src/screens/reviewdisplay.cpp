#include "screens/reviewdisplay.h"

#include "analysis/parametertable.h"
#include "analysis/parametervalues.h"
#include "analysis/roundtostep.h"

namespace tv {

QString review_value_text(const MeasurementValues& values, int index)
{
    if (index < 0 || index >= kParameterCount)
        return QString();
    const double raw = ParameterValuesOf(values)[static_cast<std::size_t>(index)];
    const double shown = RoundToStep(index, raw);
    // The cardiac and stroke indices of a patient without height or weight round to 0, and a
    // resistance below 1 comes only from such a record: neither is a result.
    if (shown == 0.0 || (index == kSPVR && raw < 1.0))
        return QStringLiteral("*");
    return QString::number(shown, 'f', StepDecimals(Parameter(index).step));
}

}
