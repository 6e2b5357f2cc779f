// Hemodynamic indices: the formulas, their guards and the patient inputs.

#include "analysis/hemodynamicindices.h"
#include "analysis/indexpatient.h"
#include "analysis/roundtostep.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tv {
namespace {

// A middle-aged man with an ordinary measurement; the expected values below
// were worked out independently from the formulas, in double arithmetic.
MeasurementValues adultRecord()
{
    MeasurementValues p;
    p.p_d = 80;
    p.p_m = 95;
    p.p_si = 125;
    p.p_sy = 135;
    p.m_p = 72;
    p.d_k = 0.8;
    p.amp_ns = 40;
    p.amp_m = 200;
    p.amp_dia = 120;
    p.rr_sd = 0.05;
    p.amp_deficit_mean = 0.1;
    p.pat_weight = 75;
    p.time_v = 0.3;
    return p;
}

IndexInputs adultInputs()
{
    IndexInputs in;
    in.weight = 75;
    in.height = 178;
    in.ageAt = 45;
    in.sex = "M";
    in.birthDate = DayNumber(1970, 3, 1);
    in.today = DayNumber(2015, 6, 1);
    return in;
}

TEST(ComputeIndices, AdultMeasurementGivesEveryIndex)
{
    MeasurementValues p = adultRecord();
    const IndexOutcome out = ComputeIndices(p, 45, adultInputs());

    EXPECT_TRUE(out.completed);
    EXPECT_EQ(p.mink, 99);
    EXPECT_EQ(p.maxk, 121);
    EXPECT_EQ(p.p_break, 10);
    EXPECT_EQ(p.p_puls, 22); // maxk - mink, not p_si - p_d (45)
    EXPECT_EQ(p.amp_ratio, 0.25);
    EXPECT_EQ(p.ca, 0.12693333333333331);
    EXPECT_EQ(p.vol_factor, 0.17098765432098767);
    EXPECT_EQ(p.ds, 0.45869248063077256);
    EXPECT_EQ(p.omega, 61);
    EXPECT_EQ(p.bsa, 1.9101687673141599);
    EXPECT_EQ(p.mo, 4.800000000000001);
    EXPECT_EQ(p.uo, 67);
    EXPECT_EQ(p.ccc, 1.48);
    EXPECT_EQ(p.pref, 1583);
    EXPECT_EQ(p.cpw, 512);
    EXPECT_EQ(p.si, 2.5);
    EXPECT_EQ(p.ui, 35);
    EXPECT_EQ(p.f_upref, 38);
    EXPECT_EQ(p.map_prop, 85);
    EXPECT_EQ(p.spvr_act, 38);
    EXPECT_EQ(p.spvr_prop, 34);
    EXPECT_EQ(p.precap_hi, 36);
    EXPECT_EQ(p.precap_lo, 32);
    EXPECT_EQ(p.precap_dev, 6);
    EXPECT_EQ(p.precap_text, IndexText::PrecapNormal); // exactly PreCapVal still "corresponds"
    EXPECT_EQ(p.fs, 0.739);
    EXPECT_EQ(p.fs_text, IndexText::FsAboveAverage);
    EXPECT_EQ(p.reg_index, 138);
    EXPECT_EQ(p.reg_text, IndexText::RegVascular);
    EXPECT_EQ(p.adapt_level, 2.7);
    EXPECT_EQ(p.adapt_text, IndexText::AdaptStress);
    EXPECT_EQ(p.w_upref, 34);
    EXPECT_EQ(p.q_upref, 112);
    EXPECT_EQ(p.ca1, 0.5886912534830038);
    EXPECT_EQ(p.h_age, 38.82499999999999);
    EXPECT_EQ(p.ba, 48.2390062597809);
    EXPECT_TRUE(out.patientAgesSet);
    EXPECT_EQ(out.hemodynamicAge, 39);
    EXPECT_EQ(out.biologicalAge, 48);
    EXPECT_EQ(p.osv, 223);
    EXPECT_EQ(p.mslj, 2.8000000000000003);
    EXPECT_EQ(p.r_e, 12.600000000000001);
}

TEST(ComputeIndices, ZeroEnvelopeRatioStopsBeforeTheIndices)
{
    MeasurementValues p = adultRecord();
    p.d_k = 0;
    p.m_p = 0;
    p.mo = 5.5; // stale values of an earlier run are cleared
    p.pref = 1400;
    const IndexOutcome out = ComputeIndices(p, 45, adultInputs());

    EXPECT_TRUE(out.completed);
    EXPECT_EQ(p.m_p, 60);
    EXPECT_EQ(p.mink, 99);
    EXPECT_EQ(p.maxk, 121);
    EXPECT_EQ(p.p_puls, 45); // p_si - p_d: the final pulse pressure is never reached
    EXPECT_EQ(p.p_break, 10);
    EXPECT_EQ(p.mo, 0);
    EXPECT_EQ(p.pref, 0);
    EXPECT_EQ(p.ca, 0);
    EXPECT_EQ(p.omega, 0);
    EXPECT_EQ(p.bsa, 0);
    EXPECT_EQ(p.fs, 0);
    EXPECT_FALSE(out.patientAgesSet);
}

// The cardiac index is rounded once more as Round(x × 10) / 10, which is not
// the same double as RoundToStep's 0.1 × Round(x / 0.1): 93 / 1.2 rounds to 78,
// 93 / (0.1 × 12) to 77.
TEST(ComputeIndices, CardiacIndexIsRoundedToTenthsByDivision)
{
    MeasurementValues p = adultRecord();
    p.p_m = 93;
    p.d_k = 2.4;
    ComputeIndices(p, 45, adultInputs());
    EXPECT_EQ(p.si, 1.2);
    EXPECT_NE(0.1 * 12, 1.2);
    EXPECT_EQ(p.f_upref, 78);
}

TEST(ComputeIndices, MissingPatientDataDegrade)
{
    MeasurementValues p = adultRecord();
    p.pat_weight = 0;
    p.precap_text = "stale";
    p.adapt_text = "stale";
    IndexInputs in; // no weight, height, age, sex
    const IndexOutcome out = ComputeIndices(p, 0, in);

    EXPECT_TRUE(out.completed);
    EXPECT_EQ(p.bsa, 0);
    EXPECT_EQ(p.si, 0);
    EXPECT_EQ(p.ui, 0);
    EXPECT_EQ(p.f_upref, 0);
    EXPECT_GT(p.mo, 0);
    EXPECT_EQ(p.precap_text, "");
    EXPECT_EQ(p.precap_dev, 0); // kept from the cardiac index in tenths (0 here)
    EXPECT_EQ(p.map_prop, 80);  // always computed: no sex takes the female rule
    EXPECT_EQ(p.adapt_level, 0);
    EXPECT_EQ(p.adapt_text, "");
    EXPECT_FALSE(out.patientAgesSet);
    EXPECT_EQ(p.ba, 0);
    // fs still has its formula without the body terms: (700 - 2.6·72 - 2.5·80) / 350.
    EXPECT_EQ(p.fs, RoundToStep(kFS, std::nearbyint((700 - 2.6 * 72 - 2.5 * 80) / 350.0 * 1000) / 1000));
}

TEST(ComputeIndices, PrecapillaryDeviationKeepsTenthsOfTheIndexWithoutSex)
{
    MeasurementValues p = adultRecord();
    IndexInputs in = adultInputs();
    in.sex = "";
    ComputeIndices(p, 45, in);
    EXPECT_EQ(p.si, 2.5);
    EXPECT_EQ(p.precap_dev, 25);
    EXPECT_EQ(p.spvr_prop, 0);
    EXPECT_EQ(p.w_upref, 0);
    EXPECT_EQ(p.q_upref, 0);
    EXPECT_EQ(p.precap_text, "");
}

TEST(ComputeIndices, RegulationIndexOfExactly90KeepsThePreviousText)
{
    MeasurementValues p = adultRecord();
    p.p_d = 38; // mink = Round(38 × 1.06 + 14) = 54
    p.m_p = 60;
    p.reg_text = "previous";
    ComputeIndices(p, 45, adultInputs());
    EXPECT_EQ(p.reg_index, 90);
    EXPECT_EQ(p.reg_text, "previous");
}

// The level is taken to tenths as Round(L × 10) / 10: 3.3, not 0.1 × 33.
TEST(ComputeIndices, AdaptationLevelAndText)
{
    struct Case {
        int ageAt;
        double level;
        const char* text;
    } cases[] = {
        {10, 2.2, IndexText::AdaptSatisfying},  {45, 2.7, IndexText::AdaptStress},
        {72, 3.1, IndexText::AdaptStress},      {80, 3.2, IndexText::AdaptNotSatisfying},
        {88, 3.3, IndexText::AdaptNotSatisfying}, {110, 3.6, IndexText::AdaptShock},
    };
    EXPECT_NE(0.1 * 33, 3.3);
    for (const Case& c : cases) {
        MeasurementValues p = adultRecord();
        IndexInputs in = adultInputs();
        in.ageAt = c.ageAt;
        ComputeIndices(p, c.ageAt, in);
        EXPECT_EQ(p.adapt_level, c.level) << c.ageAt;
        EXPECT_EQ(p.adapt_text, c.text) << c.ageAt;
    }
}

TEST(ComputeIndices, BiologicalAgeNeedsTheRecordWeightButDividesByTheWeightAtTheDate)
{
    // The record carries a weight but the history gives none at the date:
    // the division by zero ends the computation, keeping what was computed.
    MeasurementValues p = adultRecord();
    IndexInputs in = adultInputs();
    in.weight = 0;
    const IndexOutcome out = ComputeIndices(p, 45, in);
    EXPECT_FALSE(out.completed);
    EXPECT_FALSE(out.patientAgesSet);
    EXPECT_GT(p.mo, 0);
    EXPECT_EQ(p.reg_index, 138);
    EXPECT_EQ(p.p_puls, 45); // step of the final pulse pressure not reached
    EXPECT_EQ(p.osv, 0);

    // The record's weight only opens the step; F uses the weight at the date.
    MeasurementValues q = adultRecord();
    q.pat_weight = 1;
    ComputeIndices(q, 45, adultInputs());
    EXPECT_EQ(q.ba, 48.2390062597809);
}

TEST(ComputeIndices, FunctionalStateFailureIsIgnored)
{
    // 350 - 2.6 × 175 + 0.21 × 500 is exactly 0.
    MeasurementValues p = adultRecord();
    p.fs = 0.5;
    p.fs_text = "kept";
    IndexInputs in = adultInputs();
    in.ageAt = 175;
    in.height = 500;
    const IndexOutcome out = ComputeIndices(p, 45, in);
    EXPECT_TRUE(out.completed);
    EXPECT_EQ(p.fs, 0.5);
    EXPECT_EQ(p.fs_text, "kept");
    EXPECT_EQ(p.reg_index, 138); // the steps after it ran
    EXPECT_EQ(p.p_puls, 22);
}

TEST(ComputeIndices, AmplitudeComplianceUnchangedWhenItCannotBeFormed)
{
    struct Case {
        int amp_dia, amp_m, p_si;
        double expected;
    } cases[] = {
        {0, 200, 125, 0.77},    // no diastolic amplitude
        {120, 0, 125, 0.77},    // no amplitude at the maximum (d_k path still runs)
        {120, 200, 80, 0.77},   // p_si = p_d: zero divisor
        {120, 200, 125, 0.5886912534830038},
    };
    for (const Case& c : cases) {
        MeasurementValues p = adultRecord();
        p.amp_dia = c.amp_dia;
        p.amp_m = c.amp_m;
        p.p_si = c.p_si;
        p.ca1 = 0.77;
        ComputeIndices(p, 45, adultInputs());
        EXPECT_EQ(p.ca1, c.expected) << c.amp_dia << " " << c.amp_m << " " << c.p_si;
    }
}

TEST(ComputeIndices, EjectionNeedsAPlausibleEjectionTime)
{
    for (double t : {0.0, 10.0, -1.0}) {
        MeasurementValues p = adultRecord();
        p.time_v = t;
        p.osv = p.mslj = p.r_e = 9;
        ComputeIndices(p, 45, adultInputs());
        EXPECT_EQ(p.osv, 0) << t;
        EXPECT_EQ(p.mslj, 0) << t;
        EXPECT_EQ(p.r_e, 0) << t;
    }
}

TEST(ComputeIndices, ManualCorrectionPlacesTheAuxiliaryPositionsOnce)
{
    TIndex P(10);
    const int press[] = {0, 60, 90, 100, 110, 120, 125, 130, 140, 0};
    for (int i = 0; i < 10; ++i)
        P.Set(i, press[i]);
    MeasurementValues p = adultRecord(); // mink 99, maxk 121
    bool request = true;
    IndexInputs in = adultInputs();
    in.correctionRequest = &request;
    in.pressure = &P;
    ComputeIndices(p, 45, in);
    // The last sample of 1 … count-2 below each pressure (the last sample is not looked at).
    EXPECT_EQ(p.start_idx, 2);
    EXPECT_EQ(p.end_idx, 5);
    EXPECT_FALSE(request);

    // Without a request nothing moves.
    p.start_idx = p.end_idx = 3;
    ComputeIndices(p, 45, in);
    EXPECT_EQ(p.start_idx, 3);
    EXPECT_EQ(p.end_idx, 3);
}

TEST(OutputFactors, MeanPressureAgeAndInfantMonth)
{
    const double birth = DayNumber(2014, 1, 1);
    struct Case {
        int p_m, age;
        bool male;
        double birthDate, today, expected;
    } cases[] = {
        {65, 40, false, 0, 0, 0.8},
        {75, 40, false, 0, 0, 0.875},
        {80, 40, true, 0, 0, 0.95},
        {85, 12, false, 0, 0, 0.95 * 0.9},
        {85, 12, true, 0, 0, 0.95 * 0.9 * 1.1}, // both factors at 11 and 12
        {85, 17, true, 0, 0, 0.95 * 1.1},
        {85, 18, true, 0, 0, 0.95},
        {85, 0, true, 0, 0, 0.95},                      // age 0 without a birth date
        {85, 0, true, birth, birth + 10, 0.95 * 0.7},   // month 1 of the day count
        {85, 0, true, birth, birth + 130, 0.95 * 0.8},  // May: 5 - 1 = 4
        {85, 0, true, birth, birth + 160, 0.95 * 0.82},
        {85, 0, true, birth, birth + 190, 0.95 * 0.86},
        {85, 0, true, birth, birth + 220, 0.95 * 0.92},
        {85, 0, true, birth, birth + 250, 0.95},        // September: no factor
        {85, 0, true, birth, birth + 340, 0.95 * 0.7},  // December reads as January
        {85, 0, true, birth, birth + 1, 0.95 * 0.7},    // 1899-12-31: December too
    };
    for (const Case& c : cases)
        EXPECT_EQ(ApplyOutputFactors(1.0, c.p_m, c.age, c.male, c.birthDate, c.today), c.expected)
            << c.p_m << " " << c.age << " " << c.today - c.birthDate;
}

TEST(BodySurface, AreaAndFlowScaling)
{
    EXPECT_EQ(BodySurfaceArea(0, 180), 0);
    EXPECT_EQ(BodySurfaceArea(-5, 180), 0);
    EXPECT_EQ(BodySurfaceArea(75, 0), 0.107 * std::pow(75.0, 0.666));
    EXPECT_EQ(BodySurfaceArea(75, 178), 1.9101687673141599); // exponent 0.423, not 0.425

    struct Case {
        double bsa, expected;
    } cases[] = {{2.0, 100}, {1.8, 100}, {1.9, 100}, {2.1, 105}, {0.9, 50}, {0, 100}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ScaleFlowToBodySurface(100, c.bsa), c.expected) << c.bsa;
}

TEST(Precapillary, BandDeviationAndText)
{
    struct Case {
        int p_m;
        double si, map_prop;
        double dev;
        const char* text;
    } cases[] = {
        // proper 94, band 88 … 100
        {95, 0.9, 85, 6, IndexText::PrecapNormal},       // 106: exactly PreCapVal
        {96, 0.9, 85, 7, IndexText::PrecapLessDilated},  // 107
        {88, 0.9, 85, 0, IndexText::PrecapNormal},       // 98 inside the band
        {70, 0.9, 85, -11, IndexText::PrecapMoreDilated}, // 78 below 88
        {95, 0.94, 85, 6, IndexText::PrecapNormal},      // the index is taken to tenths first
    };
    for (const Case& c : cases) {
        MeasurementValues p;
        p.p_m = c.p_m;
        p.si = c.si;
        p.map_prop = c.map_prop;
        IndexInputs in;
        in.sex = "Ж";
        PrecapillaryState(p, in);
        EXPECT_EQ(p.spvr_prop, 94) << c.p_m;
        EXPECT_EQ(p.precap_hi, 100);
        EXPECT_EQ(p.precap_lo, 88);
        EXPECT_EQ(p.precap_dev, c.dev) << c.p_m;
        EXPECT_EQ(p.precap_text, c.text) << c.p_m;
    }
}

TEST(Precapillary, ProperMeanPressureBySexAndAge)
{
    struct Case {
        bool male;
        int age;
        double expected;
    } cases[] = {{true, 29, 80},  {true, 30, 85},  {true, 54, 85}, {true, 55, 90},
                 {false, 34, 80}, {false, 35, 85}, {false, 70, 85}};
    for (const Case& c : cases)
        EXPECT_EQ(ProperMeanPressure(c.male, c.age), c.expected) << c.male << " " << c.age;
}

TEST(RoundToStep, StepsOfTheParameterTable)
{
    struct Case {
        int index;
        double x, expected;
    } cases[] = {
        {kCO, 3.45, 0.1 * 34},  // half to even
        {kCO, 3.55, 0.1 * 35},  // 3.55 / 0.1 lies just below 35.5
        {kSV, 66.5, 66},
        {kSVC, 1.485, 0.01 * 148},
        {kFS, 0.7395, 0.001 * 740},
        {kHR, 71.5, 72},
        {99, 2.5, 2},           // outside the table: step 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoundToStep(c.index, c.x), c.expected) << c.index << " " << c.x;

    // Infants get finer steps for output, stroke volume and index, stroke power.
    const StepTable infant = StepTable::ForAge(0);
    EXPECT_EQ(RoundToStep(kCO, 0.456, infant), 0.01 * 46);
    EXPECT_EQ(RoundToStep(kSV, 6.66, infant), 0.1 * 67);
    EXPECT_EQ(RoundToStep(kSVI, 6.64, infant), 0.1 * 66);
    EXPECT_EQ(RoundToStep(kLVSP, 0.456, infant), 0.01 * 46);
    EXPECT_EQ(RoundToStep(kCI, 0.456, infant), 0.1 * 5);
    EXPECT_EQ(RoundToStep(kCO, 0.456, StepTable::ForAge(1)), 0.1 * 5);
}

TEST(PatientInputs, HistoryAgeAndSex)
{
    PatientBody p;
    p.weight = 90;
    p.height = 171;
    p.history = {{static_cast<double>(DayNumber(2010, 1, 1)), 170, 80},
                 {static_cast<double>(DayNumber(2012, 1, 1)), 172, 85}};
    EXPECT_EQ(WeightAt(p, DayNumber(2011, 6, 1)), 85);
    EXPECT_EQ(HeightAt(p, DayNumber(2011, 6, 1)), 172);
    EXPECT_EQ(WeightAt(p, DayNumber(2010, 1, 1)), 80); // on the date counts
    EXPECT_EQ(WeightAt(p, DayNumber(2013, 1, 1)), 90);
    EXPECT_EQ(HeightAt(p, DayNumber(2013, 1, 1)), 171);

    int months = -1;
    EXPECT_EQ(AgeAt(p, DayNumber(2013, 1, 1), &months), 0); // no birth date
    EXPECT_EQ(months, 0);
    p.birthDate = DayNumber(1980, 5, 20);
    EXPECT_EQ(AgeAt(p, DayNumber(2011, 6, 1), &months), 31);
    EXPECT_EQ(months, 0); // 11 days past the birthday
    EXPECT_EQ(AgeAt(p, DayNumber(2011, 5, 19), &months), 30);
    EXPECT_EQ(months, 12); // 364 days div 30
    EXPECT_EQ(WholeYears(p, DayNumber(2011, 6, 1)), 31);
    EXPECT_EQ(WholeYears(p, p.birthDate), 0);

    EXPECT_EQ(DayNumber(1899, 12, 30), 0);
    EXPECT_EQ(DayNumber(2011, 6, 1), 40695);
    int y, m, d;
    CivilDate(40695, y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 20110601);

    for (const char* male : {"M", "m", "М", "м"}) {
        EXPECT_TRUE(IsMale(male)) << male;
        EXPECT_TRUE(IsSexKnown(male)) << male;
    }
    for (const char* female : {"F", "f", "W", "w", "Ж"}) {
        EXPECT_FALSE(IsMale(female)) << female;
        EXPECT_TRUE(IsSexKnown(female)) << female;
    }
    for (const char* unknown : {"", "ж", "X"})
        EXPECT_FALSE(IsSexKnown(unknown)) << unknown;
}

// The weight, height and age of the steps are those at the date of the
// measurement, not the patient's current ones.
TEST(PatientInputs, IndicesUseTheValuesAtTheMeasurementDate)
{
    PatientBody body;
    body.birthDate = DayNumber(1970, 3, 1);
    body.sex = "M";
    body.weight = 110;
    body.height = 190;
    body.history = {{static_cast<double>(DayNumber(2015, 6, 1)), 178, 75}};
    const IndexInputs in = IndexInputs::FromPatient(body, DayNumber(2015, 6, 1), DayNumber(2026, 1, 1), 55);
    EXPECT_EQ(in.weight, 75);
    EXPECT_EQ(in.height, 178);
    EXPECT_EQ(in.ageAt, 45);

    MeasurementValues p = adultRecord();
    ComputeIndices(p, 45, in);
    EXPECT_EQ(p.fs, 0.739);
    EXPECT_EQ(p.adapt_level, 2.7);
    EXPECT_EQ(p.map_prop, 85);
    EXPECT_EQ(p.ba, 48.2390062597809);
}

} // namespace
} // namespace tv
