// The full computation of a measurement: analysis, pulse contour, indices.

#include "analysis/measurementanalysis.h"
#include "synthetic/syntheticoscillogram.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

TEST(AnalyzeMeasurement, SuccessRunsThePulseContourAndTheIndices)
{
    // Default options give a regular pulse train; fill writes the two trends that
    // AnalyzeMeasurement reads.
    const synthetic::SyntheticOscillogram rec = synthetic::MakeSyntheticOscillogram({});
    TTrend S, P;
    rec.fill(S, P);
    MeasurementValues parm;
    // Both weights are set because the biological-age step needs the record's weight and divides
    // by the input weight; patientAgesSet depends on that step.
    parm.pat_weight = 70;
    IndexInputs in;
    in.weight = 70;
    in.height = 170;
    in.ageAt = 40;
    in.sex = "W";
    OscillogramAnalysis a;
    const MeasurementComputation r = AnalyzeMeasurement(a, S, P, parm, OscillogramSettings{}, 40, in);

    ASSERT_EQ(r.code, 0);
    EXPECT_TRUE(r.indices.completed);
    EXPECT_GT(parm.p_sy, parm.p_d);
    EXPECT_GE(parm.d_k, 0.05);             // the envelope ratio of the pulse contour
    EXPECT_EQ(parm.notch_idx_count, 5);    // a reference pulse exists on a regular train
    EXPECT_GT(parm.time_v, 0.1);           // mean ejection time in seconds
    EXPECT_LT(parm.time_v, 0.6);
    EXPECT_GT(parm.mo, 0);
    // This equality holds only when the index computation reaches its final pulse-pressure step;
    // otherwise p_puls stays p_si - p_d.
    EXPECT_EQ(parm.p_puls, parm.maxk - parm.mink);
    EXPECT_NE(parm.fs_text, "");
    EXPECT_NE(parm.precap_text, "");
    EXPECT_TRUE(r.indices.patientAgesSet);
}

TEST(AnalyzeMeasurement, FailureKeepsTheStoredValues)
{
    // 300 points is below MinPoints, so the analysis stops with TooShort. Every stored value, the
    // envelope ratio d_k included, is left as it was.
    TTrend S(300), P(300); // shorter than MinPoints
    MeasurementValues parm;
    parm.p_sy = 131;
    parm.mo = 4.5;
    parm.d_k = 0.7;
    OscillogramAnalysis a;
    const MeasurementComputation r = AnalyzeMeasurement(a, S, P, parm, OscillogramSettings{}, 40, IndexInputs{});
    EXPECT_EQ(r.code, AnalysisCode::TooShort);
    EXPECT_EQ(parm.p_sy, 131);
    EXPECT_EQ(parm.mo, 4.5);
    EXPECT_EQ(parm.d_k, 0.7);
}

TEST(AnalyzeMeasurement, ResultsNoCirculationCanHaveAreRefused)
{
    struct Case { int dbp, map, sbp, hr; bool plausible; };
    // Each case gives DBP (mink), MAP (p_m), SBP (maxk) and HR (m_p). The accepted cases reach SBP
    // 300 and HR 20..300. The refused ones show DBP must be above 0 and below MAP, and MAP below
    // SBP.
    const Case cases[] = {
        {80, 95, 120, 70, true},   {1, 2, 300, 20, true},   {80, 95, 120, 300, true},
        {192, 120, 59, 70, false}, // a signal played backwards
        {0, 0, 0, 60, false},      {0, 95, 120, 70, false}, {80, 80, 120, 70, false},
        {80, 120, 120, 70, false}, {80, 95, 301, 70, false}, {80, 95, 120, 19, false},
        {80, 95, 120, 301, false}, {-5, 95, 120, 70, false},
    };
    for (const Case& c : cases) {
        MeasurementValues v;
        v.mink = c.dbp;
        v.p_m = c.map;
        v.maxk = c.sbp;
        v.m_p = c.hr;
        const std::string why = ImplausibleResult(v);
        EXPECT_EQ(why.empty(), c.plausible) << c.dbp << "/" << c.map << "/" << c.sbp << " HR " << c.hr;
        if (!c.plausible) {
            // Every refusal names the SBP value it saw.
            EXPECT_NE(why.find("SBP " + std::to_string(c.sbp)), std::string::npos) << why;
        }
    }
}

} // namespace
} // namespace tv
