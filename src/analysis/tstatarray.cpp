/*
 * Selects the measurements to analyse, copies their 22 parameter values, rounded to each axis
 * step, into a TStatArray, and computes each parameter's descriptive statistics against a
 * normative set. FillStatArray calls UsedMeasurements. ComputeStatisticsPasses then runs
 * ComputeStatistics twice, once with the loaded ranges and once after adapting them.
 * ComputeStatRec does the work for one parameter in each pass.
 */
#include "analysis/tstatarray.h"

#include "analysis/arith.h"
#include "analysis/normativeassessment.h"
#include "analysis/roundtostep.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace tv {

std::vector<StatSource> UsedMeasurements(const std::vector<StatSource>& listed,
                                         const std::vector<std::string>& selectedIds)
{
    // Duplicate ids collapse in the set, so the two-selection test counts distinct ids.
    const std::unordered_set<std::string> selected(selectedIds.begin(), selectedIds.end());
    std::vector<StatSource> used;
    if (selected.size() >= 2) {
        for (const StatSource& s : listed)
            if (selected.count(s.entry.idM))
                used.push_back(s);
    }
    // A selection of which fewer than two are listed (another patient's, a stale file)
    // analyses the whole list, as an empty one does.
    if (used.size() < 2)
        used = listed;
    return used;
}

TStatArray FillStatArray(const std::vector<StatSource>& listed, const std::vector<std::string>& selectedIds)
{
    const std::vector<StatSource> used = UsedMeasurements(listed, selectedIds);
    TStatArray a;
    const std::size_t n = used.size();
    for (int p = 0; p < kParameterCount; ++p) {
        const auto at = static_cast<std::size_t>(p);
        a.parameterTexts[at] = std::string(Parameter(p).code);
        a.recs[at].name = std::string(Parameter(p).field);
        a.recs[at].values.reserve(n);
    }
    a.entries.reserve(n);
    for (const StatSource& s : used) {
        for (int p = 0; p < kParameterCount; ++p) {
            const auto at = static_cast<std::size_t>(p);
            const double v = s.values[at];
            // A zero or non-finite raw value stays 0 and still counts as one of the values, so it
            // enters the mean, the extremes and the shares.
            a.recs[at].values.push_back(std::isfinite(v) && v != 0 ? RoundToStep(p, v) : 0.0);
        }
        a.entries.push_back(s.entry);
    }
    if (n == 0)
        return a;
    // First and last follow list order, not time.
    a.firstDate = a.entries.front().date;
    a.lastDate = a.entries.back().date;
    a.firstTime = a.entries.front().time;
    a.lastTime = a.entries.back().time;
    // The list is ordered by name first, so the span of several patients is searched for.
    auto moment = [](const StatEntry& e) { return e.date + e.timestart; };
    // A moment is the day number plus the start time, and earliest and latest are found by
    // scanning every entry.
    a.earliest = a.latest = moment(a.entries.front());
    for (const StatEntry& e : a.entries) {
        a.earliest = std::min(a.earliest, moment(e));
        a.latest = std::max(a.latest, moment(e));
    }
    return a;
}

int MeanAge(const std::vector<StatSource>& used)
{
    double sum = 0;
    int known = 0;
    for (const StatSource& s : used) {
        if (s.birthDate <= 0)
            continue;
        // Entries without a birth date are skipped. For example, ages 30.9 and 31.6 average 31.25,
        // which truncates to 31.
        sum += (s.entry.date - s.birthDate) / 365.25;
        ++known;
    }
    return known == 0 ? 0 : Trunc(sum / known);
}

void ComputeStatRec(TStatRec& r, bool judged, double low, double high)
{
    // Every statistic starts afresh: the second pass must not keep a first-pass value
    // that it does not compute (t without an error of the mean).
    std::vector<double> values = std::move(r.values);
    std::string name = std::move(r.name);
    // The reset keeps only the name and the values, which were moved out before it.
    r = TStatRec{};
    r.name = std::move(name);
    r.values = std::move(values);
    const std::vector<double>& v = r.values;
    const double n = static_cast<double>(r.values.size());
    if (r.values.empty())
        return;
    double sum = 0;
    int normal = 0, highCount = 0;
    r.min = r.max = v.front();
    for (const double x : v) {
        sum += x;
        r.min = std::min(r.min, x);
        r.max = std::max(r.max, x);
        // A value above high counts as high. Otherwise it counts as normal when the record is
        // unjudged or the value is at least low. Whatever remains is low.
        if (judged && x > high)
            ++highCount;
        else if (!judged || x >= low)
            ++normal;
    }
    r.mean = sum / n;
    r.normal = Round(100.0 * normal / n);
    r.high = Round(100.0 * highCount / n);
    // Low takes the rounding remainder so the three shares sum to 100. For example, values 5, 15
    // and 25 against [10, 20] give normal 33, high 33 and low 34.
    r.low = 100 - r.high - r.normal;

    double squares = 0;
    for (const double x : v)
        squares += (r.mean - x) * (r.mean - x);
    r.sigma = std::sqrt(squares / n);
    r.variation = r.mean != 0 ? r.sigma / r.mean * 100 : 0;
    // With n = 4 and sigma 2, the error of the mean is 1.
    r.meanError = r.sigma / std::sqrt(n);
    r.sigmaError = r.sigma / std::sqrt(2 * n);
    r.variationError = r.variation * std::sqrt((r.variation * r.variation * 0.0001 + 0.5) / n);
    // These guards leave precision, its error and t at 0 when the value they would divide by is 0.
    if (r.mean != 0)
        r.precision = r.meanError * 100 / r.mean;
    if (r.precision != 0)
        r.precisionError = r.precision * std::sqrt((r.precision / 100) * (r.precision / 100) + 0.5 / n);
    if (r.meanError != 0)
        r.reliability = r.mean / r.meanError;
}

void ComputeStatistics(TStatArray& a, const TMMax& set)
{
    for (int p = 0; p < kParameterCount; ++p) {
        const TMMaxRow* row = set.row(p);
        // A set without this row (or an empty one) has no norm for it: nothing is a deviation.
        const bool judged = row && (row->Min != 0 || row->Max != 0);
        ComputeStatRec(a.recs[static_cast<std::size_t>(p)], judged, judged ? row->Min : 0, judged ? row->Max : 0);
    }
}

TMMax ComputeStatisticsPasses(TStatArray& a, TMMax set, const StatisticsAdjustments& adjust)
{
    // The set is a copy, so the adjustments change only the returned set, not the caller's.
    ComputeStatistics(a, set);
    if (adjust.actualCoSvMap)
        AdaptSetToPatient(set, adjust.bsa, adjust.mapProper);
    // The resistance ranges follow the averaged output, which the first pass gave.
    if (adjust.actualSvr)
        AdaptResistanceRanges(set, a.recs[kCO].mean, a.recs[kCI].mean);
    // The second pass resets every record, so its results replace the first pass's results in a.
    ComputeStatistics(a, set);
    return set;
}

TMMax ComputeStatisticsForPatient(TStatArray& a, TMMax set, const StatisticsAdjustments& adjust,
                                  const PediatricRequest& pediatric, const WorkbookOpener& open)
{
    std::string text;
    // The text filled here is not used afterwards, and the set then goes on to the two passes.
    PediatricPercentiles(0, text, set, pediatric, open);
    return ComputeStatisticsPasses(a, std::move(set), adjust);
}

} // namespace tv
