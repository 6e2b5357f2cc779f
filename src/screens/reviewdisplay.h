#pragma once

#include <QString>

namespace tv {

struct MeasurementValues;

// The text of result parameter `index` (parameter-table order) as the review window and the
// protocol show it: rounded to the parameter's display step, and "*" for a value that is
// missing or meaningless (0 after rounding, a specific vascular resistance below 1).
QString review_value_text(const MeasurementValues& values, int index);

}
