// The whole oscillogram analysis on synthetic recordings and on crafted
// signals for each failure code.
#include "analysis/arith.h"
#include "analysis/finalpressure.h"
#include "analysis/oscillogramanalysis.h"
#include "synthetic/syntheticoscillogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace tv {
namespace {

using synthetic::MakeSyntheticOscillogram;
using synthetic::SyntheticOscillogram;
using synthetic::SyntheticParams;

SyntheticParams params(int sys, int dia, double rate)
{
    SyntheticParams p;
    p.systolic = sys;
    p.diastolic = dia;
    p.heartRate = rate;
    p.noise = 3.0;
    return p;
}

struct AnalysisRun {
    int code = 0;
    MeasurementValues v;
    OscillogramAnalysis a;
    TTrend S, P;
};

void analyse(AnalysisRun& r, const SyntheticOscillogram& sig, const OscillogramSettings& st = {})
{
    sig.fill(r.S, r.P);
    r.code = r.a.Analyze(r.S, r.P, r.v, st);
}

int analyseSeries(const std::vector<int>& osc, const std::vector<int>& press, const OscillogramSettings& st = {})
{
    SyntheticOscillogram sig;
    sig.osc = osc;
    sig.press = press;
    AnalysisRun r;
    analyse(r, sig, st);
    return r.code;
}

TEST(OscillogramAnalysis, SyntheticRecordsGiveTheTruePressures)
{
    struct Case { int sys, dia; double rate; };
    const Case cases[] = {{120, 80, 72}, {140, 90, 80}, {180, 100, 65}, {110, 70, 90}, {160, 95, 100}, {100, 60, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sys << "/" << c.dia << " @" << c.rate);
        const SyntheticOscillogram sig = MakeSyntheticOscillogram(params(c.sys, c.dia, c.rate));
        AnalysisRun r;
        analyse(r, sig);
        ASSERT_EQ(r.code, 0);
        const MeasurementValues& v = r.v;
        EXPECT_NEAR(v.p_sy, c.sys, 8);
        EXPECT_NEAR(v.p_d, c.dia, 12);
        EXPECT_NEAR(v.p_m, sig.meanPressure, 5);
        EXPECT_GT(v.p_si, v.p_m);
        EXPECT_LT(v.p_si, v.p_sy);
        EXPECT_NEAR(v.m_p, c.rate, 3);
        EXPECT_NEAR(v.period, 6000.0 / c.rate, 2);

        // Positions in order; pressures are the cut series at them.
        EXPECT_LE(v.p_dk, v.p_mk);
        EXPECT_LE(v.p_mk, v.p_sik);
        EXPECT_LE(v.p_sik, v.p_syk);
        EXPECT_EQ(v.p_d, r.P.Get(v.p_dk));
        EXPECT_EQ(v.p_sy, r.P.Get(v.p_syk));
        EXPECT_FALSE(v.prz_k);

        // Copies remember where they start in the recording.
        EXPECT_EQ(r.a.HighPassCopy.StartSample, r.a.SmoothedCopy.StartSample + 50);
        EXPECT_EQ(r.a.HighPassCopy.Color, 0xFF00FF);
        EXPECT_EQ(r.S.StartSample, r.a.StartShift);
        EXPECT_GT(r.a.Peaks.Count, 10);
        EXPECT_EQ(r.a.Peaks.Count, r.a.Feet.Count);
        EXPECT_FALSE(r.a.UpperCurve.empty());
        EXPECT_FALSE(r.a.LowerCurve.empty());
        EXPECT_EQ(v.amp_deficit.size(),
                  static_cast<std::size_t>(r.a.Peaks.FindFirstAtLeast(r.a.SysPos) - r.a.Peaks.FindFirstAtLeast(r.a.DiaPos) + 1));

        // The rise-time block ran (not a low-pressure record).
        EXPECT_FALSE(r.a.LowPressure);
        EXPECT_GT(v.v_izgn_rise, 0);
        EXPECT_EQ(v.rise_peak_idx, v.v_izgn_peak);
        EXPECT_LT(v.rise_foot_idx, v.rise_peak_idx);

        // The interval spread is the sample standard deviation.
        std::vector<double> iv;
        for (int i = 1; i < r.a.Peaks.Count; ++i) {
            const int p = r.a.Peaks.Get(i);
            if (r.a.DiaPos <= p && p <= r.a.SysPos)
                iv.push_back((p - r.a.Peaks.Get(i - 1)) / 100.0);
        }
        ASSERT_GT(iv.size(), 2u);
        double mean = 0, ss = 0;
        for (double x : iv)
            mean += x / static_cast<double>(iv.size());
        for (double x : iv)
            ss += (x - mean) * (x - mean);
        EXPECT_NEAR(v.rr_sd, std::sqrt(ss / static_cast<double>(iv.size() - 1)), 1e-12);
    }
}

TEST(OscillogramAnalysis, LongestRecordAnalyses)
{
    // About 16,000 samples (slow inflation, 160 s); the pulse lists grow to
    // over a hundred entries.
    SyntheticParams p = params(160, 95, 72);
    p.inflateRate = 1.25;
    const SyntheticOscillogram sig = MakeSyntheticOscillogram(p);
    ASSERT_GT(sig.size(), 16000);
    ASSERT_LE(sig.size(), 16666);
    AnalysisRun r;
    analyse(r, sig);
    ASSERT_EQ(r.code, 0);
    EXPECT_GT(r.a.Peaks.Count, 100);
    EXPECT_NEAR(r.v.m_p, 72, 3);
    EXPECT_NEAR(r.v.p_m, sig.meanPressure, 5);
    EXPECT_NEAR(r.v.p_d, 95, 12);
    // Slow inflation makes the pulse-to-pulse fall small enough for the
    // systolic correction to start a wave and move the point down.
    ASSERT_FALSE(r.a.Log.empty());
    EXPECT_LE(r.v.p_sy, 160);
    EXPECT_GE(r.v.p_sy, 130);
}

TEST(OscillogramAnalysis, SystolicCorrectionLogsOnlyAboveItsThreshold)
{
    AnalysisRun high;
    analyse(high, MakeSyntheticOscillogram(params(180, 100, 65)));
    ASSERT_EQ(high.code, 0);
    ASSERT_GE(high.a.Log.size(), 3u);
    EXPECT_EQ(high.a.Log[0], "clear");
    EXPECT_EQ(high.a.Log[1].rfind("САД = ", 0), 0u);

    AnalysisRun low;
    analyse(low, MakeSyntheticOscillogram(params(120, 80, 72)));
    ASSERT_EQ(low.code, 0);
    EXPECT_TRUE(low.a.Log.empty());
}

TEST(OscillogramAnalysis, ReanalysisKeepsHandEditedPositions)
{
    const SyntheticOscillogram sig = MakeSyntheticOscillogram(params(130, 85, 75));
    AnalysisRun first;
    analyse(first, sig);
    ASSERT_EQ(first.code, 0);
    const MeasurementValues stored = first.v;

    // Unchanged stored positions: kept, no mark.
    AnalysisRun same;
    same.v = stored;
    analyse(same, sig);
    ASSERT_EQ(same.code, 0);
    EXPECT_FALSE(same.v.prz_k);
    EXPECT_EQ(same.v.p_dk, stored.p_dk);

    // Edited by hand: the edit and its pressure stay, the mark is set.
    AnalysisRun edited;
    edited.v = stored;
    edited.v.p_sik = stored.p_sik + 37;
    edited.v.p_si = 123;
    analyse(edited, sig);
    ASSERT_EQ(edited.code, 0);
    EXPECT_TRUE(edited.v.prz_k);
    EXPECT_EQ(edited.v.p_sik, stored.p_sik + 37);
    EXPECT_EQ(edited.v.p_si, 123);
    EXPECT_EQ(edited.v.p_dk, stored.p_dk);

    // A fresh device record is always rewritten and gets its start/end points.
    AnalysisRun fresh;
    fresh.v = edited.v;
    fresh.v.store_dt = true;
    analyse(fresh, sig);
    ASSERT_EQ(fresh.code, 0);
    EXPECT_FALSE(fresh.v.prz_k);
    EXPECT_EQ(fresh.v.p_sik, stored.p_sik);
    ASSERT_GT(fresh.v.start_idx, 0);
    EXPECT_EQ(fresh.P.Get(fresh.v.start_idx), Round(FinalDiastolicPressure(stored.p_d)));
    EXPECT_EQ(fresh.P.Get(fresh.v.end_idx), Round(FinalSystolicPressure(stored.p_sy)));
}

TEST(OscillogramAnalysis, LowPressureRecordSkipsTheRiseTimeBlock)
{
    // The cuff is released at 100 mmHg: 150 samples before the end it is below 100.
    SyntheticParams p = params(90, 55, 70);
    p.topPressure = 100;
    AnalysisRun r;
    r.v.v_izgn = 77;
    analyse(r, MakeSyntheticOscillogram(p));
    EXPECT_TRUE(r.a.LowPressure);
    EXPECT_EQ(r.v.v_izgn, 77);
    EXPECT_EQ(r.v.v_izgn_rise, 0);

    // The loader's flag marks an otherwise normal record as low-pressure too.
    AnalysisRun flagged;
    flagged.v.stored_low_pressure = true;
    analyse(flagged, MakeSyntheticOscillogram(params(120, 80, 72)));
    ASSERT_EQ(flagged.code, 0);
    EXPECT_TRUE(flagged.a.LowPressure);
    EXPECT_EQ(flagged.v.v_izgn_rise, 0);
}

std::vector<int> ramp(int n, int from, int to)
{
    std::vector<int> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] = from + (to - from) * i / n;
    return v;
}

TEST(OscillogramAnalysis, WindowFailures)
{
    const std::vector<int> flat(1500, 2000);
    OscillogramSettings on;
    OscillogramSettings off;
    off.noncp = 0;

    // Shorter than MinPoints.
    EXPECT_EQ(analyseSeries(std::vector<int>(699, 2000), ramp(699, 0, 200), on), AnalysisCode::TooShort);

    // Never two samples at MinAnPress: the window starts at the last sample.
    EXPECT_EQ(analyseSeries(flat, std::vector<int>(1500, 12), on), AnalysisCode::BadWindow);

    // Start beyond half the record.
    std::vector<int> late(1500, 0);
    for (int i = 800; i < 1500; ++i)
        late[static_cast<std::size_t>(i)] = 20 + (i - 800) / 5;
    EXPECT_EQ(analyseSeries(flat, late, on), AnalysisCode::BadWindow);

    // Already above 300 mmHg at the start: a window of length 0.
    std::vector<int> over(1500, 0);
    for (int i = 10; i < 1500; ++i)
        over[static_cast<std::size_t>(i)] = 350;
    EXPECT_EQ(analyseSeries(flat, over, on), AnalysisCode::BadWindow);

    // A drop of more than 50 mmHg within MinPoints of the start: -3 with the
    // check on; with it off the drop is ignored and the analysis goes on.
    const SyntheticOscillogram sig = MakeSyntheticOscillogram(params(120, 80, 72));
    std::vector<int> dropped = sig.press;
    for (int i = 300; i < 302; ++i)
        dropped[static_cast<std::size_t>(i)] -= 60;
    EXPECT_EQ(analyseSeries(sig.osc, dropped, on), AnalysisCode::BadWindow);
    EXPECT_EQ(analyseSeries(sig.osc, dropped, off), AnalysisCode::Ok);

    // With the check off a window too short for the high-pass filter leaves
    // the error mark: -6.
    std::vector<int> brief(1000, 0);
    for (int i = 500; i < 550; ++i)
        brief[static_cast<std::size_t>(i)] = 20;
    for (int i = 550; i < 1000; ++i)
        brief[static_cast<std::size_t>(i)] = 400;
    EXPECT_EQ(analyseSeries(std::vector<int>(1000, 2000), brief, off), AnalysisCode::SeriesError);
}

TEST(OscillogramAnalysis, SignalsWithoutUsablePulsesFailWithMinus10)
{
    // No oscillation at all.
    EXPECT_EQ(analyseSeries(std::vector<int>(2000, 2000), ramp(2000, 0, 200)), AnalysisCode::Failed);

    // A sawtooth of period 8 has more pulses than the lists hold (N div 10 + 1).
    std::vector<int> saw(2000);
    for (int i = 0; i < 2000; ++i) {
        const int ph = i % 8;
        saw[static_cast<std::size_t>(i)] = 2000 + (ph < 6 ? ph * 100 : (8 - ph) * 300);
    }
    EXPECT_EQ(analyseSeries(saw, ramp(2000, 0, 200)), AnalysisCode::Failed);
}

TEST(OscillogramAnalysis, StrictFinalChecksComeAfterTheResultsAreWritten)
{
    // Fast inflation puts the lateral point before the mean point (-13); a
    // window starting just below the diastolic pressure puts the diastolic
    // point at the very start (-3). The results are written before either check.
    struct Case { double inflate; int sys, dia, minAnPress; int strictCode; };
    const Case cases[] = {{12.0, 120, 80, 13, AnalysisCode::OutOfOrder}, {6.0, 105, 55, 50, AnalysisCode::BadWindow}};
    for (const Case& c : cases) {
        SyntheticParams p = params(c.sys, c.dia, 72);
        p.inflateRate = c.inflate;
        OscillogramSettings st;
        st.MinPoints = 500;
        st.MinAnPress = c.minAnPress;
        AnalysisRun loose;
        analyse(loose, MakeSyntheticOscillogram(p), st);
        ASSERT_EQ(loose.code, 0);

        st.osccorr2 = 1;
        AnalysisRun strict;
        analyse(strict, MakeSyntheticOscillogram(p), st);
        EXPECT_EQ(strict.code, c.strictCode);
        EXPECT_EQ(strict.v.p_mk, loose.v.p_mk);
        EXPECT_EQ(strict.v.p_sik, loose.v.p_sik);
        EXPECT_EQ(strict.v.p_syk, loose.v.p_syk);
        EXPECT_GT(strict.v.p_syk, 0);
        EXPECT_EQ(strict.v.m_p, loose.v.m_p);
    }
}

TEST(OscillogramAnalysis, ReanalysisOfTheSameSamplesIsIdentical)
{
    const SyntheticOscillogram sig = MakeSyntheticOscillogram(params(150, 95, 85));
    OscillogramAnalysis reused;
    MeasurementValues v1, v2;
    TTrend S, P;
    sig.fill(S, P);
    ASSERT_EQ(reused.Analyze(S, P, v1, {}), 0);
    const int peaks = reused.Peaks.Count;
    sig.fill(S, P);
    ASSERT_EQ(reused.Analyze(S, P, v2, {}), 0);
    EXPECT_EQ(reused.Peaks.Count, peaks);
    EXPECT_EQ(v1.p_dk, v2.p_dk);
    EXPECT_EQ(v1.p_mk, v2.p_mk);
    EXPECT_EQ(v1.p_sik, v2.p_sik);
    EXPECT_EQ(v1.p_syk, v2.p_syk);
    EXPECT_EQ(v1.rr_sd, v2.rr_sd);
}

} // namespace
} // namespace tv
