#pragma once

// The statistics of a set of measurements: for each of the 22 parameters the value of
// every loaded measurement (rounded to the parameter's axis step) and the descriptive
// statistics of those values, judged against a normative set. The data-analysis window
// fills it; the graphs, the distribution analysis and the reports read it.

#include "analysis/analysisrules.h"
#include "analysis/parametertable.h"
#include "analysis/pediatricpercentiles.h"
#include "analysis/tmmax.h"
#include "analysis/workbookcells.h"

#include <array>
#include <string>
#include <vector>

namespace tv {

struct TStatRec {
    std::string name;           // the parameter's `admeas` column ("maxk", ...)
    std::vector<double> values; // one per loaded measurement, rounded to the axis step; empty = 0
    double normal = 0;          // shares in percent, whole numbers
    double high = 0;
    double low = 0;
    double mean = 0;
    double min = 0;
    double max = 0;
    double sigma = 0;          // standard deviation (divisor n)
    double variation = 0;      // coefficient of variation, %
    double meanError = 0;      // standard error of the mean
    double sigmaError = 0;     // error of the standard deviation
    double variationError = 0; // error of the coefficient of variation
    double precision = 0;      // %
    double precisionError = 0;
    double reliability = 0;    // t = mean / meanError
};

// One loaded measurement as the statistics keep it beside the values.
struct StatEntry {
    std::string conditions;
    int measno = 0;
    std::string patientKey; // `id`, or `pasp` in the passport mode
    std::string idM;
    double weight = 0; // at the measurement date
    int height = 0;
    int age = 0;
    std::string time;
    std::string name, queue, category, diseaseCode, division, diagnosis, notes; // of its patient
    double date = 0; // day number
    std::string dateText;
    double timestart = 0;
    double timecorr = 0;
};

struct TStatArray {
    double firstDate = 0;
    double lastDate = 0;
    std::string firstTime, lastTime;
    std::array<std::string, kParameterCount> parameterTexts; // short names ("SBP" ...)
    std::array<TStatRec, kParameterCount> recs;
    std::vector<StatEntry> entries; // one per loaded measurement, in load order
    double earliest = 0;            // earliest and latest date-time of all loaded measurements
    double latest = 0;
    int count = kParameterCount;

    int size() const { return static_cast<int>(entries.size()); }
    bool empty() const { return entries.empty(); }
};

// A measurement of the list as the filling receives it: its raw values (0 = empty in the
// database), its fields and its patient's birth date (day number, 0 = not set).
struct StatSource {
    ParameterValues values{};
    StatEntry entry;
    double birthDate = 0;
};

// Steps 1 and 2 of filling: the selected measurements in list order when at least two are
// selected (by `id_m`), otherwise all listed ones; each value rounded to its axis step.
TStatArray FillStatArray(const std::vector<StatSource>& listed, const std::vector<std::string>& selectedIds);

// Mean of (measurement date - birth date) / 365.25 over the used measurements, truncated to
// whole years; 0 when no birth date is known.
int MeanAge(const std::vector<StatSource>& used);

// The measurements FillStatArray takes from `listed`.
std::vector<StatSource> UsedMeasurements(const std::vector<StatSource>& listed,
                                         const std::vector<std::string>& selectedIds);

// Every statistic of one record against [low, high]; `judged` false counts every value as
// normal (a parameter without a normative entry).
void ComputeStatRec(TStatRec& rec, bool judged, double low, double high);

// One pass over the 22 records with the ranges of `set`.
void ComputeStatistics(TStatArray& a, const TMMax& set);

// The range adjustments the protocol options select.
struct StatisticsAdjustments {
    bool actualCoSvMap = false; // option "Actual CO, SV, BPm calculation"
    double bsa = 0;             // body surface area of the patient
    double mapProper = 0;       // proper mean pressure
    bool actualSvr = false;     // option "Actual SVR calculation": from the first pass's CO and CI means
};

// The two passes: once with `set` as loaded, once more after the adjustments; the second
// result stays in `a`. Returns the set of the second pass.
TMMax ComputeStatisticsPasses(TStatArray& a, TMMax set, const StatisticsAdjustments& adjust);

// The whole computation for a patient: ranges of SBP and DBP replaced by the pediatric
// percentile limits for ages 1 .. 17 (when the request's mode is on and the workbook reads),
// then the two passes. Returns the set of the second pass.
TMMax ComputeStatisticsForPatient(TStatArray& a, TMMax set, const StatisticsAdjustments& adjust,
                                  const PediatricRequest& pediatric, const WorkbookOpener& open);

} // namespace tv
