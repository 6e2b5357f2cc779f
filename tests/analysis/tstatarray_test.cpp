/*
 * Tests for the per-parameter statistics: filling a TStatArray from listed measurements, computing
 * each record's descriptive figures and norm shares, and the further passes that replace norm
 * ranges. StatSource entries go through FillStatArray, which picks and rounds the values, then
 * into ComputeStatistics or its multi-pass and per-patient variants, which judge each value
 * against a TMMax range set. The expected numbers are worked out by hand from short value lists,
 * so each case isolates one formula or edge rule. The pediatric test reads the factory range
 * tables from the source tree.
 */
#include "analysis/tstatarray.h"

#include "core/xlsworkbook.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace tv {
namespace {

// A range set in which only the given parameter has a norm; every other row is
// default-constructed.
TMMax RangeSet(int parameter, double low, double high)
{
    TMMax set;
    set.Rows.assign(kParameterCount, TMMaxRow{});
    set.Rows[static_cast<std::size_t>(parameter)] = {low, high, 0, 1};
    return set;
}

// A measurement with only SBP and the entry's key, date and time set; dates are day counts, as the
// 365.25 days per year in the age test show.
StatSource Measured(const std::string& idM, double sbp, double date = 40000, const std::string& time = "10:00")
{
    StatSource s;
    s.values[kSBP] = sbp;
    s.entry.idM = idM;
    s.entry.date = date;
    s.entry.time = time;
    return s;
}

// Hand-computed: the values, the range, and what every statistic must come to.
TEST(StatRec, EveryStatisticFollowsItsFormula)
{
    struct Case {
        const char* name;
        std::vector<double> values;
        bool judged;
        double low, high;
        double mean, min, max, sigma, variation, meanError, sigmaError, variationError, precision, precisionError,
            reliability;
        double normal, highShare, lowShare;
    };
    // First case traced: sigma divides by n, sqrt((100 + 0 + 100) / 3) = 8.164966; V = 8.164966 /
    // 130 · 100 = 6.280743; the mean error is sigma / sqrt(3) = 4.714045, P is that over the mean
    // times 100, 3.626189, and reliability is 130 / 4.714045 = 27.577164.
    const Case cases[] = {
        {"three values, one above", {120, 130, 140}, true, 100, 135, 130, 120, 140, 8.164966, 6.280743, 4.714045,
         3.333333, 2.574197, 3.626189, 1.486214, 27.577164, 67, 33, 0},
        // One value: no spread, so no error of the mean and no reliability.
        {"one measurement", {120}, true, 100, 135, 120, 120, 120, 0, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0},
        // Low share is what the rounded normal and high shares leave: 100 - 33 - 33.
        {"one of each", {90, 120, 140}, true, 100, 135, 116.666667, 90, 140, 20.548047, 17.612611, 11.863420,
         8.388705, 7.410009, 10.168646, 4.278171, 9.834151, 33, 33, 34},
        // The bounds themselves are normal.
        {"values on the bounds", {100, 135}, true, 100, 135, 117.5, 100, 135, 17.5, 14.893617, 12.374369, 8.75,
         7.610201, 10.531378, 5.381225, 9.495434, 100, 0, 0},
        // Without a norm every value is normal; a zero mean leaves V, P and t out.
        {"no norm, zero mean", {0, 0}, false, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0},
        {"no values", {}, true, 100, 135, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TStatRec r;
        r.name = "maxk";
        r.values = c.values;
        r.reliability = 99; // a previous pass's value must not survive
        ComputeStatRec(r, c.judged, c.low, c.high);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r.name, "maxk");
        EXPECT_EQ(r.values, c.values);
        EXPECT_NEAR(r.mean, c.mean, 1e-5);
        EXPECT_DOUBLE_EQ(r.min, c.min);
        EXPECT_DOUBLE_EQ(r.max, c.max);
        EXPECT_NEAR(r.sigma, c.sigma, 1e-5);
        EXPECT_NEAR(r.variation, c.variation, 1e-5);
        EXPECT_NEAR(r.meanError, c.meanError, 1e-5);
        EXPECT_NEAR(r.sigmaError, c.sigmaError, 1e-5);
        EXPECT_NEAR(r.variationError, c.variationError, 1e-5);
        EXPECT_NEAR(r.precision, c.precision, 1e-5);
        EXPECT_NEAR(r.precisionError, c.precisionError, 1e-5);
        EXPECT_NEAR(r.reliability, c.reliability, 1e-5);
        // Shares are whole percentages of the values, 2 of 3 normal giving 67.
        EXPECT_DOUBLE_EQ(r.normal, c.normal);
        EXPECT_DOUBLE_EQ(r.high, c.highShare);
        EXPECT_DOUBLE_EQ(r.low, c.lowShare);
    }
}

TEST(StatArray, FillingTakesTheSelectionOnlyWhenAtLeastTwoAreListed)
{
    const std::vector<StatSource> listed{Measured("a", 120, 40000, "08:00"), Measured("b", 130, 40001, "09:00"),
                                         Measured("c", 140, 40002, "07:30"), Measured("d", 150, 39999, "23:00")};
    struct Case {
        const char* name;
        std::vector<std::string> selected;
        std::vector<double> sbp;
    };
    const Case cases[] = {
        {"nothing selected", {}, {120, 130, 140, 150}},
        {"one selected", {"b"}, {120, 130, 140, 150}},
        // List order, not selection order.
        {"two selected", {"c", "a"}, {120, 140}},
        // Keys of measurements not listed (another patient's) do not count.
        {"one of two listed", {"c", "zz"}, {120, 130, 140, 150}},
    };
    for (const Case& c : cases) {
        const TStatArray a = FillStatArray(listed, c.selected);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(a.recs[kSBP].values, c.sbp);
        ASSERT_EQ(a.size(), static_cast<int>(c.sbp.size()));
        // firstTime and lastTime come from the first and last kept entries in list order, not from
        // the earliest or latest clock time.
        EXPECT_EQ(a.entries.front().time, a.firstTime);
        EXPECT_EQ(a.entries.back().time, a.lastTime);
    }
    const TStatArray all = FillStatArray(listed, {});
    // firstDate and lastDate follow list order as well.
    EXPECT_DOUBLE_EQ(all.firstDate, 40000);
    EXPECT_DOUBLE_EQ(all.lastDate, 39999);
    EXPECT_DOUBLE_EQ(all.earliest, 39999); // the span, whatever the list order
    EXPECT_DOUBLE_EQ(all.latest, 40002);
    EXPECT_EQ(all.recs[kSBP].name, "maxk");
    EXPECT_EQ(all.recs[kSPVR].name, "f_upref");
    EXPECT_EQ(all.parameterTexts[kBA], "BA ");
    // One record per parameter index.
    EXPECT_EQ(all.count, kParameterCount);
}

TEST(StatArray, ValuesAreRoundedToTheAxisStepAndEmptyIsZero)
{
    // Each parameter has its own step: whole units for SBP and DBP, 0.1 for CO, 0.01 for SVC and
    // 0.001 for FS, so 81.5 goes up to 82 while 120.5 goes down to 120.
    StatSource s = Measured("a", 120.5);
    s.values[kDBP] = 81.5;
    s.values[kCO] = 4.26;
    s.values[kSVC] = 1.234;
    s.values[kFS] = 0.6257;
    s.values[kHR] = std::nan("");
    const TStatArray a = FillStatArray({s}, {});
    EXPECT_DOUBLE_EQ(a.recs[kSBP].values[0], 120); // halves to the even multiple
    EXPECT_DOUBLE_EQ(a.recs[kDBP].values[0], 82);
    EXPECT_NEAR(a.recs[kCO].values[0], 4.3, 1e-12);
    EXPECT_NEAR(a.recs[kSVC].values[0], 1.23, 1e-12);
    EXPECT_NEAR(a.recs[kFS].values[0], 0.626, 1e-12);
    // A NaN value and a parameter never set both become 0.
    EXPECT_DOUBLE_EQ(a.recs[kHR].values[0], 0);
    EXPECT_DOUBLE_EQ(a.recs[kBA].values[0], 0);
}

TEST(StatArray, MeanAgeIsTheTruncatedMeanOverKnownBirthDates)
{
    auto aged = [](double date, double birth) {
        StatSource s = Measured("x", 120, date);
        s.birthDate = birth;
        return s;
    };
    // 9.9 and 10.4 years: mean 10.15 -> 10.
    EXPECT_EQ(MeanAge({aged(40000 + 9.9 * 365.25, 40000), aged(40000 + 10.4 * 365.25, 40000)}), 10);
    // 0.9 years: an infant.
    EXPECT_EQ(MeanAge({aged(40000 + 0.9 * 365.25, 40000)}), 0);
    // Patients without a birth date do not pull the mean down.
    EXPECT_EQ(MeanAge({aged(50000, 0), aged(40000 + 30.2 * 365.25, 40000)}), 30);
    // With no sources the mean age is 0.
    EXPECT_EQ(MeanAge({}), 0);
}

TEST(StatArray, SecondPassJudgesResistanceByTheAveragedOutput)
{
    // MAP 80 .. 100, mean CO 5.0 and CI 2.5: SVR 1280 .. 1600, SPVR 32 .. 40.
    std::vector<StatSource> listed;
    const double svr[] = {1200, 1400, 1700};
    const double co[] = {4.5, 5.0, 5.5};
    for (int i = 0; i < 3; ++i) {
        StatSource s = Measured(std::to_string(i), 120);
        s.values[kSVR] = svr[i];
        s.values[kCO] = co[i];
        s.values[kCI] = 2.5;
        s.values[kSPVR] = 36;
        listed.push_back(s);
    }
    TMMax set = RangeSet(kMAP, 80, 100);
    set.Rows[kSVR] = {100, 5000, 0, 1};

    // One pass judges SVR by the loaded range 100 .. 5000, so all three values are normal.
    TStatArray once = FillStatArray(listed, {});
    ComputeStatistics(once, set);
    EXPECT_DOUBLE_EQ(once.recs[kSVR].normal, 100);

    TStatArray a = FillStatArray(listed, {});
    StatisticsAdjustments adjust;
    adjust.actualSvr = true;
    // The passes return the range set they ended with. With actualSvr the SVR limits equal
    // MAP·80/CO at both MAP bounds, 80·80/5.0 = 1280 and 100·80/5.0 = 1600, where 5.0 is the mean
    // of 4.5, 5.0 and 5.5.
    const TMMax used = ComputeStatisticsPasses(a, set, adjust);
    EXPECT_DOUBLE_EQ(used.Rows[kSVR].Min, 1280);
    EXPECT_DOUBLE_EQ(used.Rows[kSVR].Max, 1600);
    // Against 1280 .. 1600 the values 1200, 1400 and 1700 are low, normal and high, and SPVR 36
    // lies inside its recomputed 32 .. 40.
    EXPECT_DOUBLE_EQ(a.recs[kSVR].normal, 33);
    EXPECT_DOUBLE_EQ(a.recs[kSVR].high, 33);
    EXPECT_DOUBLE_EQ(a.recs[kSVR].low, 34);
    EXPECT_DOUBLE_EQ(a.recs[kSPVR].normal, 100);

    // Without the option the loaded range stays.
    TStatArray plain = FillStatArray(listed, {});
    ComputeStatisticsPasses(plain, set, {});
    EXPECT_DOUBLE_EQ(plain.recs[kSVR].normal, 100);
}

TEST(StatArray, ChildrenAreJudgedByThePercentileLimits)
{
    // The factory tables: a boy of 10 at 141.3 cm has SBP 89 .. 114.
    const std::filesystem::path minmax = std::filesystem::path(TAVRIN_FIXTURES).parent_path().parent_path() / "data"
        / "factory" / "system" / "minmax";
    PediatricRequest child;
    child.pediatric = 1;
    child.minmaxDir = minmax;
    child.setName = "В покое";
    child.age = 10;
    child.male = 1;
    child.height = 141.3;
    const std::vector<StatSource> listed{Measured("a", 110), Measured("b", 116), Measured("c", 120)};
    struct Case {
        const char* name;
        int age;
        double normal, high;
    };
    // At 10 the table's 89 .. 114 makes 110 normal and 116 and 120 high; at 18 and at 0 the range
    // set passed in is used.
    const Case cases[] = {
        {"ten years", 10, 33, 67},
        {"adult", 18, 100, 0}, // the loaded range 100 .. 140
        {"infant", 0, 100, 0},
    };
    for (const Case& c : cases) {
        PediatricRequest rq = child;
        rq.age = c.age;
        // Each case fills a fresh array, so no earlier case's results carry over.
        TStatArray a = FillStatArray(listed, {});
        ComputeStatisticsForPatient(a, RangeSet(kSBP, 100, 140), {}, rq, XlsWorkbook::opener());
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(a.recs[kSBP].normal, c.normal);
        EXPECT_DOUBLE_EQ(a.recs[kSBP].high, c.high);
    }
}

} // namespace
} // namespace tv
