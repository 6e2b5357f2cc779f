/*
 * Reads a pediatric percentile workbook into PercentileTables and uses it to replace the systolic
 * and diastolic ranges of a normative set and to pick a class text. ReadPercentileTables takes the
 * age range, five class texts, two further texts and, for each sex and age, seven height limits
 * plus four pressure limits per height group, all from fixed cells. PediatricPercentiles checks
 * the request and both files, opens the workbook through the caller's opener and reads it. It then
 * picks the height group with HeightGroup and grades the mean pressures with PercentileClass. Any
 * failed cell read fails the whole read.
 */
#include "analysis/pediatricpercentiles.h"

#include "analysis/arith.h"
#include "analysis/parametertable.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace tv {

namespace {

// Cells of the layout (row, column).
constexpr int kFirstAgeRow = 1, kFirstAgeCol = 6;
constexpr int kLastAgeRow = 1, kLastAgeCol = 1;
constexpr int kClassTextRow = 6, kClassTextCol = 1;
constexpr int kFurtherTextRow = 6, kFurtherTextCol = 11;
constexpr int kBlockRow = 19;    // first age of the male block
constexpr int kBlockGap = 10;    // empty rows between the male and the other block
constexpr int kSysFirstCol = 2;  // limit 0, the same for every height group
constexpr int kSysCol = 3;       // limits 1 .. 3, one column per height group
constexpr int kDiaFirstCol = 11;
constexpr int kDiaCol = 12;
constexpr int kHeightCol = 21;

// Fills limits[h][0..3] for the seven height groups of one age. Limit 0 is the single cell (base,
// firstCol), copied into every group. Limits 1..3 come from rows base..base+2 of column col + h. A
// missing cell stops with false and leaves limits partly written.
bool ReadLimits(const WorkbookCells& cells, int base, int firstCol, int col,
                std::array<std::array<double, 4>, 7>& limits)
{
    const std::optional<double> first = cells.number(base, firstCol);
    if (!first)
        return false;
    for (int h = 0; h < 7; ++h) {
        limits[static_cast<std::size_t>(h)][0] = *first;
        for (int k = 1; k <= 3; ++k) {
            const std::optional<double> v = cells.number(base + k - 1, col + h);
            if (!v)
                return false;
            limits[static_cast<std::size_t>(h)][static_cast<std::size_t>(k)] = *v;
        }
    }
    return true;
}

// The range is checked on the raw number and again after rounding, so 99.6, which rounds to 100,
// is still rejected; NaN and infinities fail the first test.
bool ReadAge(const WorkbookCells& cells, int row, int col, int& age)
{
    const std::optional<double> v = cells.number(row, col);
    if (!v || !std::isfinite(*v) || *v < 0 || *v >= PercentileTables::kAges)
        return false;
    age = Round(*v);
    return age >= 0 && age < PercentileTables::kAges;
}

// A set name is a file name, never a path.
bool IsPlainName(const std::string& name)
{
    // Rejecting separators, NUL and the dot names keeps each composed workbook name a single
    // component inside minmaxDir.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

} // namespace

// On false, t may already hold part of the workbook; PediatricPercentiles then returns ReadFailed.
bool ReadPercentileTables(const WorkbookCells& cells, PercentileTables& t)
{
    if (!ReadAge(cells, kFirstAgeRow, kFirstAgeCol, t.firstAge)
        || !ReadAge(cells, kLastAgeRow, kLastAgeCol, t.lastAge) || t.firstAge > t.lastAge)
        return false;
    for (int i = 0; i < 5; ++i) {
        const std::optional<std::string> s = cells.text(kClassTextRow + i, kClassTextCol);
        if (!s)
            return false;
        t.classText[static_cast<std::size_t>(i)] = *s;
    }
    for (int i = 0; i < 2; ++i) {
        const std::optional<std::string> s = cells.text(kFurtherTextRow + i, kFurtherTextCol);
        if (!s)
            return false;
        t.furtherText[static_cast<std::size_t>(i)] = *s;
    }
    const int ages = t.lastAge - t.firstAge + 1;
    for (int sex : {1, 0}) {
        // The male block (sex 1) starts at kBlockRow, and the other block follows after three rows
        // per age plus the gap. For ages 1..17, ages = 17 and the other block starts at 19 + 51 +
        // 10 = 80.
        const int blockStart = sex == 1 ? kBlockRow : kBlockRow + 3 * ages + kBlockGap;
        for (int a = 0; a < ages; ++a) {
            const int base = blockStart + 3 * a;
            // Tables are indexed by the age value itself, so ages outside firstAge..lastAge keep
            // zero limits.
            const auto age = static_cast<std::size_t>(t.firstAge + a);
            const auto s = static_cast<std::size_t>(sex);
            if (!ReadLimits(cells, base, kSysFirstCol, kSysCol, t.sysLimit[s][age])
                || !ReadLimits(cells, base, kDiaFirstCol, kDiaCol, t.diaLimit[s][age]))
                return false;
            for (int h = 0; h < 7; ++h) {
                const std::optional<double> v = cells.number(base, kHeightCol + h);
                if (!v)
                    return false;
                t.heightLimit[s][age][static_cast<std::size_t>(h)] = *v;
            }
        }
    }
    return true;
}

int HeightGroup(const std::array<double, 7>& limits, double height)
{
    // g ends as one past the last limit the height exceeds, capped at 6. With limits starting 100,
    // 110, 120, a height of 115 gives 2 and 100 gives 0; a height above all seven gives 7, capped
    // to 6.
    int g = 0;
    for (int h = 0; h < 7; ++h) {
        if (height > limits[static_cast<std::size_t>(h)])
            g = h + 1;
    }
    return std::min(g, 6);
}

int PercentileClass(double v, const std::array<double, 4>& L, double systolic, double diastolic)
{
    // The tests run from the lowest class upward and each later hit overwrites, so the highest
    // match wins. With L = {100, 125, 130, 135}, S = 122 and D = 82, v = 118 gives 1 through the
    // 120/80 rule and v = 141 gives 3.
    int c = -1;
    if (v >= L[0])
        c = 0;
    if (v >= L[1] || (diastolic >= 80 && systolic >= 120))
        c = 1;
    if (v >= L[2])
        c = 2;
    if (v > L[3] + 5)
        c = 3;
    return c;
}

PediatricResult PediatricPercentiles(int grade, std::string& text, TMMax& set,
                                     const PediatricRequest& rq, const WorkbookOpener& open,
                                     std::string* reportNote)
{
    // Text is cleared first, so every early return leaves it empty.
    text.clear();
    if (rq.pediatric == 0 || !IsPlainName(rq.setName))
        return PediatricResult::NotApplicable;
    std::error_code ec;
    // The set's normatives workbook must exist as well, though only the percentile workbook is
    // read.
    if (!std::filesystem::exists(rq.minmaxDir / (rq.setName + "_normatives.xls"), ec))
        return PediatricResult::NotApplicable;
    if (rq.age < 1 || rq.age > 17)
        return PediatricResult::NotApplicable;
    const std::filesystem::path book = rq.minmaxDir / (rq.setName + "_percentiles.xls");
    if (!std::filesystem::exists(book, ec))
        return PediatricResult::NotApplicable;

    // A missing opener is treated like an unreadable workbook. The tables hold about 100 KB of
    // doubles and are allocated on the heap.
    std::unique_ptr<WorkbookCells> cells = open ? open(book) : nullptr;
    auto tables = std::make_unique<PercentileTables>();
    if (!cells || !ReadPercentileTables(*cells, *tables))
        return PediatricResult::ReadFailed;
    // The note is written before the age and height checks, so it is set even when the result
    // below is NotApplicable.
    if (reportNote)
        *reportNote = tables->furtherText[1];

    // Writing !(height >= 1) also rejects a NaN height.
    if (rq.age < tables->firstAge || rq.age > tables->lastAge || !(rq.height >= 1))
        return PediatricResult::NotApplicable;
    // Any value of male other than 1 selects the other block.
    const auto s = static_cast<std::size_t>(rq.male == 1 ? 1 : 0);
    const auto age = static_cast<std::size_t>(rq.age);
    const auto g = static_cast<std::size_t>(HeightGroup(tables->heightLimit[s][age], rq.height));
    const std::array<double, 4>& sys = tables->sysLimit[s][age][g];
    const std::array<double, 4>& dia = tables->diaLimit[s][age][g];

    // With a grade other than 1, c stays -1. With grade 1, the higher of the systolic and
    // diastolic classes is used.
    int c = -1;
    if (grade == 1) {
        const double S = rq.meanSystolic;
        const double D = rq.meanDiastolic;
        c = std::max(PercentileClass(S, sys, S, D), PercentileClass(D, dia, S, D));
    }
    if (TMMaxRow* row = set.row(kSBP)) {
        // Max is limit 1 minus one, so a value at limit 1 already lies outside the replaced range.
        // Rows the set lacks are skipped.
        row->Min = sys[0];
        row->Max = sys[1] - 1;
    }
    if (TMMaxRow* row = set.row(kDBP)) {
        row->Min = dia[0];
        row->Max = dia[1] - 1;
    }
    // Class c maps to classText[c + 1]: class -1 (and so grade 0) gives T0, and class 3 gives T4.
    text = c >= 0 ? tables->classText[static_cast<std::size_t>(c + 1)] : tables->classText[0];
    return PediatricResult::Applied;
}

} // namespace tv
