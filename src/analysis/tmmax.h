#pragma once

// A normative set: the minimum and maximum of every result parameter for one
// measurement state (file N.mnx in system/minmax).

#include <cstdint>
#include <string>
#include <vector>

namespace tv {

struct TMMaxRow {
    double Min = 0;
    double Max = 0;
    std::int32_t Reserved = 0; // kept as read
    std::int32_t Shown = 1;    // 1: the parameter is shown and judged with this set
};

struct TMMax {
    std::int32_t Count = 0;
    std::string StateName; // UTF-8
    std::string Comment;   // UTF-8
    std::vector<TMMaxRow> Rows;

    // The row of parameter i, or nullptr when the set has no such row (a set
    // read from an older or damaged file may be short).
    TMMaxRow* row(int i);
    const TMMaxRow* row(int i) const;
};

} // namespace tv
