#pragma once

// Pediatric blood-pressure percentiles: replaces the systolic and diastolic ranges
// of the current normative set by limits for the child's age, sex and height group,
// read from the set's percentile workbook (N_percentiles.xls), and grades the
// child's mean pressures into one of five classes whose texts come from the same
// workbook.

#include "analysis/tmmax.h"
#include "analysis/workbookcells.h"

#include <array>
#include <filesystem>
#include <string>

namespace tv {

// The tables of one workbook, indexed [sex][age] with sex 1 = male, 0 = other and
// ages stored by value (0 .. 99).
struct PercentileTables {
    static constexpr int kAges = 100;
    int firstAge = 0; // A0
    int lastAge = 0;  // A1
    std::array<std::array<std::array<double, 7>, kAges>, 2> heightLimit{};
    std::array<std::array<std::array<std::array<double, 4>, 7>, kAges>, 2> sysLimit{};
    std::array<std::array<std::array<std::array<double, 4>, 7>, kAges>, 2> diaLimit{};
    std::array<std::string, 5> classText;   // T0 .. T4
    std::array<std::string, 2> furtherText; // the second is printed by the protocol
};

// Reads the first sheet by the layout of the percentile workbooks; false on any
// missing or unreadable cell or an age outside 0 .. 99.
bool ReadPercentileTables(const WorkbookCells& cells, PercentileTables& tables);

// Height group 0 .. 6 of a height (cm) against the seven limits.
int HeightGroup(const std::array<double, 7>& limits, double height);
// Percentile class -1 .. 3 of pressure v (the other pressure of the pair is
// needed for the 120/80 rule): -1 below L[0]; 0 from L[0]; 1 from L[1] or at
// 120/80 and above; 2 from L[2]; 3 above L[3] + 5.
int PercentileClass(double v, const std::array<double, 4>& limits, double systolic, double diastolic);

struct PediatricRequest {
    int pediatric = 0;                // settings key `pediatric`
    std::filesystem::path minmaxDir;  // system/minmax of the data folder
    std::string setName;              // current set N (`minmaxfile`)
    int age = 0;                      // whole years
    int male = 0;                     // 1 for a male patient
    double height = 0;                // cm
    double meanSystolic = 0;          // means of the measurements judged
    double meanDiastolic = 0;
};

enum class PediatricResult {
    NotApplicable, // mode off, files missing, age outside 1 .. 17 or outside the workbook, no height
    Applied,       // the ranges were replaced
    ReadFailed,    // the workbook could not be read; text cleared
};

// grade 0: only the ranges are replaced and text is T0; grade 1: the mean pressures
// are graded too and text is the class text. reportNote, when given, receives the
// workbook's second further text (printed by the protocol) once the workbook is read.
PediatricResult PediatricPercentiles(int grade, std::string& text, TMMax& set,
                                     const PediatricRequest& request, const WorkbookOpener& open,
                                     std::string* reportNote = nullptr);

} // namespace tv
