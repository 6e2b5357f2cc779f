#pragma once

// The 22 result parameters in their fixed order. Every table, filter, statistic,
// graph, report and normative set addresses a parameter by its index here, so this
// table is the one place that names them.

#include <array>
#include <optional>
#include <string_view>

namespace tv {

struct ParameterInfo {
    int index;                  // position in every parameter-ordered array
    std::string_view code;      // short English code, e.g. "SBP" ("BA " keeps its blank)
    std::string_view codeRu;    // short Russian code used in rule files, e.g. "САД"
    std::string_view name;      // full English name (translated when shown)
    std::string_view column;    // column title
    std::string_view unit;      // unit text ("W " keeps its blank)
    double step;                // display step: values are rounded to it
    std::string_view field;     // column of the measurement record
};

inline constexpr int kParameterCount = 22;

// Indices used by the judgments; named so the code says which row it reads.
enum ParameterIndex : int {
    kSBP = 0, kDBP = 1, kBPl = 2, kMAP = 3, kBPp = 4, kBPa = 5, kBPstr = 6, kHR = 7,
    kCO = 8, kCI = 9, kSV = 10, kSVI = 11, kVSS = 12, kLVSP = 13, kEE = 14, kBFV = 15,
    kPWV = 16, kSVC = 17, kSVR = 18, kSPVR = 19, kFS = 20, kBA = 21
};

const std::array<ParameterInfo, kParameterCount>& ParameterTable();
const ParameterInfo& Parameter(int index); // index must be 0 .. 21

// Looks a parameter up by its English or Russian short code, ignoring case and
// surrounding blanks (so "ba" finds "BA ", "сад" finds "САД").
std::optional<int> ParameterByCode(std::string_view code);

// Number of decimals of a display step (1 -> 0, 0.1 -> 1, 0.01 -> 2, 0.001 -> 3).
int StepDecimals(double step);

} // namespace tv
