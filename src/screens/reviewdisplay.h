#pragma once

#include <QString>

#include <array>

namespace tv {

struct MeasurementValues;
struct StarredValues;

// The text of result parameter `index` (parameter-table order) as the review window shows
// it: rounded to the patient's display step (`steps`, the table's own where 0), the starred
// values as ReviewLogic judged them, and "*" for any other value that rounds to 0 (missing).
QString review_value_text(const MeasurementValues& values, const StarredValues& starred,
                          const std::array<double, 23>& steps, int index);

}
