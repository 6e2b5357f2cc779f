// Single steps of the oscillogram analysis on small hand-made fixtures.
#include "analysis/arith.h"
#include "analysis/oscillogramanalysis.h"
#include "analysis/polynomialfit.h"
#include "series_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tv {
namespace {

using test::values;
constexpr auto list = test::make_index;
constexpr auto trend = test::make_trend;

// A series of n zeros with the given values at the given positions.
TTrend sparse(int n, const std::vector<std::pair<int, int>>& at)
{
    TTrend t(n);
    for (auto [x, v] : at)
        t.Set(x, v);
    return t;
}

TEST(PulseDetection, FootOnRisePeakAfterConfirmedRiseAndClosingEntry)
{
    OscillogramAnalysis a;
    a.Peaks.Create(10);
    a.Feet.Create(10);
    const TTrend S = trend({0, 0, 0, 1, 2, 3, 4, 5, 6, 5, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0});
    a.detectPulses(S, 0, S.Count, 2, 1);
    EXPECT_EQ(values(a.Peaks), (std::vector<int>{0, 8, 1}));
    EXPECT_EQ(values(a.Feet), (std::vector<int>{0, 2, 1}));

    // A rise of three samples is not confirmed.
    a.Peaks.Create(10);
    a.Feet.Create(10);
    a.detectPulses(trend({0, 0, 1, 2, 3, 2, 1, 0, 0, 0, 0, 0}), 0, 12, 2, 1);
    EXPECT_EQ(values(a.Peaks), (std::vector<int>{0, 1}));

    // hold 0 means hold 3 and rise 2: steps of 1 start nothing; closing entry 2.
    a.Peaks.Create(10);
    a.Feet.Create(10);
    a.detectPulses(trend({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 0, 0, 0}), 0, 16, 0, 0);
    EXPECT_EQ(values(a.Peaks), (std::vector<int>{0, 2}));
}

TEST(PulseDetection, MorePulsesThanTheListHoldsIsAnException)
{
    std::vector<int> two;
    for (int p = 0; p < 2; ++p)
        for (int v : {0, 1, 2, 3, 4, 5, 6, 5, 4, 3, 2, 1, 0})
            two.push_back(v);
    for (int i = 0; i < 6; ++i)
        two.push_back(0);
    const TTrend S = trend(two);
    OscillogramAnalysis a;
    a.Peaks.Create(4);
    a.Feet.Create(4);
    a.detectPulses(S, 0, S.Count, 2, 1);
    EXPECT_EQ(a.Peaks.Count, 4); // entry 0, two pulses, closing entry

    a.Peaks.Create(3);
    a.Feet.Create(3);
    EXPECT_THROW(a.detectPulses(S, 0, S.Count, 2, 1), AnalysisError);
}

TEST(PulsePeriod, MeanGapOfTheFirstThreeLargePulsesAfterTheStart)
{
    // Peaks every 80 samples, feet 10 before, amplitude 50 unless lowered.
    auto setup = [](OscillogramAnalysis& a, TTrend& S, const std::vector<int>& small) {
        std::vector<int> peaks, feet;
        for (int i = 0; i < 13; ++i) {
            peaks.push_back(20 + 80 * i);
            feet.push_back(10 + 80 * i);
        }
        a.Peaks = list(peaks);
        a.Feet = list(feet);
        S = TTrend(2000);
        for (int i = 0; i < 13; ++i)
            S.Set(peaks[static_cast<std::size_t>(i)], 50);
        for (int i : small)
            S.Set(peaks[static_cast<std::size_t>(i)], 5);
    };
    OscillogramAnalysis a;
    TTrend S;
    setup(a, S, {});
    EXPECT_EQ(a.pulsePeriod(S, 5), 80); // b = min(5, 13 - 10) = 3

    // Pulses 4 and 5 below a quarter of pulse 5's... pulse 5 is the reference:
    // lower 4 and 6 instead; gaps are taken from the last accepted pulse.
    setup(a, S, {4, 6});
    EXPECT_EQ(a.pulsePeriod(S, 5), (160 + 160 + 80) / 3);

    // Few pulses: b = min(1, 3 - 10) is negative and the pulses before the
    // list read as amplitude 0; the period 250 is above S.Count div 3 and
    // becomes S.Count div Feet.Count.
    OscillogramAnalysis few;
    few.Peaks = list({0, 250, 500});
    few.Feet = list({0, 240, 490});
    TTrend s3(560);
    s3.Set(250, 50);
    s3.Set(500, 50);
    EXPECT_EQ(few.pulsePeriod(s3, 1), 560 / 3);
    // Nothing accepted: 0, which becomes 100.
    TTrend flat(560);
    EXPECT_EQ(few.pulsePeriod(flat, 1), 100);
}

TEST(SpacingRejection, KeepsTheLargerOfTwoCloseNeighbours)
{
    struct Case {
        const char* name;
        std::vector<int> peaks;
        std::vector<int> amps;
        int m;
        std::vector<int> masked;
    };
    // Period 90: forward gap 2 * 90 div 3 = 60, backward 90 div 2 = 45.
    const Case cases[] = {
        {"forward: the smaller is masked", {0, 100, 130, 200, 300}, {0, 50, 80, 60, 60}, 1, {1}},
        {"forward: equal amplitudes mask the later", {0, 100, 130, 200, 300}, {0, 50, 50, 60, 60}, 1, {2}},
        {"50 apart: too close forward", {0, 100, 150, 300}, {0, 40, 50, 60}, 1, {1}},
        {"50 apart: far enough backward", {0, 100, 150, 300}, {0, 40, 50, 60}, 2, {}},
        // Pulse 2 is masked going forward; the backward walk passes over it
        // and steps i as well, so pulses 1 and 0 are compared (50 apart).
        {"masked start is passed over backward", {0, 50, 100, 130, 200}, {0, 30, 40, 60, 60}, 2, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OscillogramAnalysis a;
        a.Period = 90;
        a.Peaks = list(c.peaks);
        std::vector<int> feet;
        std::vector<std::pair<int, int>> at;
        for (std::size_t i = 0; i < c.peaks.size(); ++i) {
            feet.push_back(c.peaks[i] - 5 < 0 ? 0 : c.peaks[i] - 5);
            at.push_back({c.peaks[i], c.amps[i]});
        }
        a.Feet = list(feet);
        const TTrend S = sparse(400, at);
        const std::vector<char> mask = a.rejectBySpacing(S, c.m);
        std::vector<int> masked;
        for (std::size_t i = 0; i < mask.size(); ++i)
            if (mask[i])
                masked.push_back(static_cast<int>(i));
        EXPECT_EQ(masked, c.masked);
    }
}

TEST(SpacingRejection, CompactCutsTheSeriesAtTheFirstFoot)
{
    OscillogramAnalysis a;
    a.Peaks = list({5, 10, 12});
    a.Feet = list({3, 8, 11});
    std::vector<int> s, p;
    for (int i = 0; i < 20; ++i) {
        s.push_back(i);
        p.push_back(100 + i);
    }
    TTrend S = trend(s), P = trend(p);
    a.compact({0, 0, 1, 0}, S, P);
    EXPECT_EQ(values(a.Peaks), (std::vector<int>{2, 7}));
    EXPECT_EQ(values(a.Feet), (std::vector<int>{0, 5}));
    EXPECT_EQ(a.StartShift, 3);
    // DeleteFirst(3) moves the data by 4 and shortens by 3.
    EXPECT_EQ(S.Count, 17);
    EXPECT_EQ(S.Get(0), 4);
    EXPECT_EQ(P.Get(0), 104);
}

struct RefineCase {
    const char* name;
    std::vector<int> s;
    int peak, foot;
    int refinedPeak, refinedFoot;
};

TEST(PulseRefinement, PeakThenFootBelowTheDrawnLine)
{
    std::vector<int> shallow(40, 0);
    {
        const int rise[] = {0, 0, 0, 1, 1, 2, 4, 7, 9, 10, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
        for (int i = 0; i < 20; ++i)
            shallow[static_cast<std::size_t>(9 + i)] = rise[i];
    }
    std::vector<int> above(40, 0);
    for (int x = 8; x <= 17; ++x)
        above[static_cast<std::size_t>(x)] = 9;
    above[18] = 10;
    for (int x = 19; x < 28; ++x)
        above[static_cast<std::size_t>(x)] = 27 - x;
    // A steep straight ramp: every plotted point of the line counts, and the
    // points drawn at the start column lie 4 above the samples.
    std::vector<int> steep(40, 0);
    for (int x = 7; x <= 17; ++x)
        steep[static_cast<std::size_t>(x)] = 10 * (x - 7);
    for (int x = 18; x < 27; ++x)
        steep[static_cast<std::size_t>(x)] = 10 * (27 - x);
    std::vector<int> rising(30);
    for (int x = 0; x < 30; ++x)
        rising[static_cast<std::size_t>(x)] = x;

    const RefineCase cases[] = {
        // Line (7,0)-(18,10) is drawn through (11,4) (12,5) (13,5) (14,6): four
        // above the samples at 11 to 14, the first wins (the exact line
        // would put the deepest point at 13).
        {"peak moves to the largest, foot to the first deepest point", shallow, 16, 12, 18, 11},
        {"nothing below the line: the foot moves to the line's start", above, 18, 12, 18, 7},
        {"steep ramp: foot at the line's start", steep, 17, 12, 17, 7},
        {"peak scan ends with the series", rising, 26, 3, 29, 3},
    };
    for (const RefineCase& c : cases) {
        SCOPED_TRACE(c.name);
        OscillogramAnalysis a;
        a.Peaks = list({0, c.peak, 1});
        a.Feet = list({0, c.foot, 1});
        const TTrend S = trend(c.s);
        a.refinePulses(S);
        EXPECT_EQ(a.Peaks.Get(1), c.refinedPeak);
        EXPECT_EQ(a.Feet.Get(1), c.refinedFoot);
        EXPECT_EQ(S.Error, 0);
    }
}

TEST(PulseTrends, SteepestSlopeAndIntegerLine)
{
    struct Case { std::vector<int> s; int a, b; bool falling; int expected; };
    const Case cases[] = {
        {{0, 10, 15, 18, 20}, 0, 4, false, 10},
        {{0, 0, 0, 30}, 0, 3, false, 30},  // the start point moves toward the end
        {{30, 0, 0, 0}, 0, 3, true, 30},
        {{0, -7}, 0, 1, false, 0},         // nothing rises: 0
        {{5, 9}, 1, 1, false, 0},          // empty range
        {{0, 0, -7}, 0, 2, true, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SteepestSlope(trend(c.s), c.a, c.b, c.falling), c.expected);

    // div truncates toward zero: -10 * 1 div 3 = -3, -10 * 2 div 3 = -6.
    EXPECT_EQ(LineAt(0, 0, 3, -10, 1), -3);
    EXPECT_EQ(LineAt(0, 0, 3, -10, 2), -6);
    EXPECT_EQ(LineAt(0, 10, 4, 20, 3), 17);
}

TEST(PulseTrends, BaselinePutsEveryFootOnTheFirstFoot)
{
    OscillogramAnalysis a;
    a.Feet = list({0, 4});
    a.Peaks = list({2, 7});
    TTrend S = trend({10, 12, 16, 14, 20, 24, 30, 6, 5, 5});
    a.correctBaseline(S);
    // Second segment runs to the last peak (4,20)-(7,6); its line truncates
    // toward zero; the sample at the end copies the last corrected one.
    EXPECT_EQ(values(S), (std::vector<int>{10, 10, 11, 7, 10, 18, 29, 29, 5, 5}));
}

TEST(CharacteristicPoints, LateralAndSystolicCandidates)
{
    struct LatCase { std::vector<int> upper; int expected; };
    const LatCase lat[] = {
        {{10, 50, 100, 90, 85, 70, 30, 20}, 4},
        {{100, 90, 100, 85, 82, 81}, 3}, // fallback after the last largest value
        {{10, 100, 95}, 1},               // still near the end: the maximum
    };
    for (const LatCase& c : lat)
        EXPECT_EQ(LateralIndex(trend(c.upper)), c.expected);

    const TIndex peaks = list({0, 100, 200, 300, 400, 500});
    struct SysCase { std::vector<int> peakTrend; int expected; };
    const SysCase sys[] = {
        {{0, 0, 50, 20, 10, 40}, 4},
        {{0, 0, 50, 20, 20, 50}, 4}, // equal distances: the last
        {{0, 0, 50, 60, 70, 40}, 3}, // none below: the next pulse
    };
    for (const SysCase& c : sys)
        EXPECT_EQ(SystolicIndex(trend(c.peakTrend), peaks, 2), c.expected);
}

TEST(CharacteristicPoints, CrossingOfTwoNormalisedTrends)
{
    const TIndex X = list({0, 100, 200, 300, 400});
    auto withMax = [](std::vector<int> v, int max) {
        TTrend t = trend(v);
        t.Max = max;
        return t;
    };
    OscillogramAnalysis a;
    struct Case {
        const char* name;
        TTrend t1, t2;
        int direction, from, to;
        int expected;
    };
    const Case cases[] = {
        {"sign change between 2 and 3", withMax({10, 8, 6, 4, 2}, 10), withMax({0, 2, 4, 6, 8}, 10), 1, 0, 4, 250},
        {"no crossing: X[to]", withMax({10, 10, 10, 10, 10}, 10), withMax({1, 1, 1, 1, 1}, 10), 1, 0, 4, 400},
        {"from at to", withMax({10, 8, 6, 4, 2}, 10), withMax({0, 2, 4, 6, 8}, 10), 1, 3, 3, 300},
        {"zero maximum", withMax({10, 8, 6, 4, 2}, 0), withMax({0, 2, 4, 6, 8}, 10), 1, 0, 4, 0},
        // A dip within 4 % of the ranges counts; the result stays at X[o].
        {"dip", withMax({100, 60, 45, 60, 100}, 100), withMax({0, 20, 42, 20, 0}, 100), 1, 0, 4, 200},
        {"backward", withMax({2, 4, 6, 8, 10}, 10), withMax({8, 6, 4, 2, 0}, 10), -1, 4, 0, 150},
        // Equal scales and equal differences (79 - 70, 78 - 69): h + 1 is a
        // rounding residue near 0 and the raw position about 7e16; the
        // direction limit still gives X[o] instead of an overflow.
        {"dip with h + 1 near 0", withMax({79, 78, 117, 117, 117}, 117), withMax({70, 69, 0, 0, 0}, 117), 1, 0, 4, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(a.crossing(c.t1, c.t2, X, c.direction, c.from, c.to), c.expected) << c.name;

    // A crossing found never passes the last entry of X; reaching the end
    // returns X[to] as it stands.
    const TIndex unsorted = list({0, 100, 200, 300, 50, 60});
    EXPECT_EQ(a.crossing(withMax({10, 8, 6, 4, 2}, 10), withMax({0, 2, 4, 6, 8}, 10), unsorted, 1, 0, 4), 60);
    EXPECT_EQ(a.crossing(withMax({10, 10, 10, 10, 10}, 10), withMax({1, 1, 1, 1, 1}, 10), unsorted, 1, 0, 3), 300);
}

TEST(AmplitudeHelpers, InterpolationWeightsAsTheSystemHasThem)
{
    OscillogramAnalysis a;
    a.Peaks = list({0, 100, 200, 300});
    a.Troughs = list({0, 90, 190, 290});
    a.Feet = list({0, 95, 195, 295});
    const TTrend S = sparse(400, {{100, 50}, {90, 10}, {95, 20}, {200, 110}, {190, 10}, {195, 30}, {150, -5}});
    // A_1 = 40, A_2 = 100 from the troughs; 30 and 80 from the feet. At 125
    // the weights are (x - Peaks[d]) for A_d and (Peaks[b] - x) for A_b:
    // (25*40 + 75*100)/100 = 85 and (25*30 + 75*80)/100 = 67.5 -> 68.
    struct Case { int x; int trough; int foot; };
    const Case cases[] = {{100, 40, 30}, {200, 100, 80}, {125, 85, 68}};
    for (const Case& c : cases) {
        EXPECT_EQ(a.TroughAmplitudeAt(S, c.x), c.trough) << c.x;
        EXPECT_EQ(a.FootAmplitudeAt(S, c.x), c.foot) << c.x;
    }

    // Before the first peak (at 0) the previous peak reads as 0 too: the two
    // coincide. The trough form gives 0, the foot form divides by zero.
    EXPECT_EQ(a.TroughAmplitudeAt(S, -5), 0);
    EXPECT_THROW(a.FootAmplitudeAt(S, -5), AnalysisError);

    // PulseAmplitude: peak minus the lowest sample from the previous peak to
    // before the foot; 0 for the first and the last pulse.
    EXPECT_EQ(a.PulseAmplitude(S, 2), 110 - (-5));
    EXPECT_EQ(a.PulseAmplitude(S, 1), 50 - 0);
    EXPECT_EQ(a.PulseAmplitude(S, 0), 0);
    EXPECT_EQ(a.PulseAmplitude(S, 3), 0);
}

TEST(AmplitudeCurves, LeastSquaresWithRoundedTerms)
{
    // y = 5 + 20 t + 30 t^2 with t = x / 100, exact at the knots.
    std::vector<CurvePoint> knots;
    for (int x : {0, 100, 200, 300, 400})
        knots.push_back({x, static_cast<int>(5 + 20 * (x / 100.0) + 30 * (x / 100.0) * (x / 100.0))});
    const std::vector<double> c = FitPolynomial(knots, 2);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_NEAR(c[0], 5, 1e-9);
    EXPECT_NEAR(c[1], 20, 1e-9);
    EXPECT_NEAR(c[2], 30, 1e-9);
    const std::vector<CurvePoint> curve = FitCurve(knots, 2);
    ASSERT_EQ(curve.size(), 401u);
    EXPECT_EQ(curve.front().x, 0);
    EXPECT_EQ(curve[150].y, 5 + 30 + 68); // 20*1.5 = 30, 30*2.25 = 67.5 -> 68

    // Each term is rounded as it is added: 0.5 + 0.5 gives 0, not 1.
    EXPECT_EQ(EvaluatePolynomial({0.5, 0.5}, 100), 0);
    EXPECT_EQ(EvaluatePolynomial({1.5, 0.5}, 100), 2);

    // All knots at x = 0: the last pivot is 0, the coefficients are all 0;
    // with a higher degree an earlier pivot is 0: an exception.
    const std::vector<CurvePoint> flat{{0, 3}, {0, 4}, {0, 5}};
    EXPECT_EQ(FitPolynomial(flat, 1), (std::vector<double>{0.0, 0.0}));
    EXPECT_THROW(FitPolynomial(flat, 2), AnalysisError);
}

// A train of ten pulses 100 samples apart for the later steps.
struct PulseTrain {
    OscillogramAnalysis a;
    TTrend S, P;
    PulseTrain(const std::vector<int>& amps, int (*press)(int), int spacing = 100)
    {
        std::vector<int> peaks, feet;
        S = TTrend(1200);
        P = TTrend(1200);
        for (std::size_t i = 0; i < amps.size(); ++i) {
            const int p = spacing * static_cast<int>(i + 1);
            peaks.push_back(p);
            feet.push_back(p - 20);
            S.Set(p, amps[i]);
        }
        for (int x = 0; x < 1200; ++x)
            P.Set(x, press(x));
        a.Peaks = list(peaks);
        a.Feet = list(feet);
        a.Troughs = list(feet);
        a.Period = spacing;
    }
};

TEST(SystolicCorrection, WaveAfterTheMaximumMovesTheSystolicPoint)
{
    PulseTrain t({100, 90, 80, 78, 77, 60, 50, 40, 30, 10}, [](int x) { return 100 + x / 5; });
    t.a.MaxPulse = 0;
    t.a.SysPos = 1000;
    t.a.systolicCorrection(t.S, t.P);
    const std::vector<std::string> expected{
        "clear",
        "САД = 276, коррекция начата",
        "Между макс. пиком и САДинв 9 пиков, расстояние 900 точек, средний спад 10",
        "Осцилляция №3, дельта = -10, 100%",
        "Осцилляция №4, дельта = -2, 20%",
        "Осцилляция №5, дельта = -1, 10%",
        "Волна от осцилляции 5",
        "Осцилляция №6, дельта = -17, 170%",
        "Волна закончилась, коррекция 20",
        "Осцилляция №7, дельта = -10, 100%",
        "Осцилляция №8, дельта = -10, 100%",
        "Осцилляция №9, дельта = -10, 100%",
        "Осцилляция №10, дельта = -20, 200%",
    };
    EXPECT_EQ(t.a.Log, expected);
    EXPECT_EQ(t.a.SysPos, 1000 - 90); // Round(0.9 * (600 - 500))
}

TEST(SystolicCorrection, ThresholdEmptyLoopAndZeroFall)
{
    // The final systolic pressure decides, unrounded: 155 mmHg gives
    // 139.78 (140 once rounded) and nothing happens; 156 gives 140.72.
    struct Case {
        int (*press)(int);
        bool corrected;
    } cases[] = {{[](int) { return 150; }, false}, {[](int) { return 155; }, false}, {[](int) { return 156; }, true}};
    for (const Case& c : cases) {
        PulseTrain t({100, 90, 80, 70, 60}, c.press);
        t.a.MaxPulse = 0;
        t.a.SysPos = 400;
        t.a.systolicCorrection(t.S, t.P);
        EXPECT_EQ(!t.a.Log.empty(), c.corrected) << c.press(0);
        if (c.corrected) {
            EXPECT_EQ(t.a.Log.at(1), "САД = 141, коррекция начата");
        }
    }

    // n <= 0: fall 0, no loop, three lines.
    PulseTrain none({100, 90, 80, 70, 60}, [](int) { return 200; });
    none.a.MaxPulse = 3;
    none.a.SysPos = 400;
    none.a.systolicCorrection(none.S, none.P);
    ASSERT_EQ(none.a.Log.size(), 3u);
    EXPECT_EQ(none.a.Log[2], "Между макс. пиком и САДинв 0 пиков, расстояние 0 точек, средний спад 0");
    EXPECT_EQ(none.a.SysPos, 400);

    // Equal amplitudes: fall 0 with a loop to run divides by zero.
    PulseTrain flat({100, 100, 100, 100, 100}, [](int) { return 200; });
    flat.a.MaxPulse = 0;
    flat.a.SysPos = 400;
    EXPECT_THROW(flat.a.systolicCorrection(flat.S, flat.P), AnalysisError);
}

TEST(IntervalsAndRate, TooFewIntervalsAndTheRateRules)
{
    MeasurementValues v;
    v.rr_sd = 5.0;
    PulseTrain few({50, 50, 50, 50, 50}, [](int) { return 40; });
    few.a.DiaPos = 150;
    few.a.SysPos = 320;
    few.a.MeanPos = 300;
    EXPECT_EQ(few.a.intervalsAndLateral(few.S, few.P, v), AnalysisCode::Failed);
    EXPECT_EQ(v.rr_sd, 0.0);

    // One qualifying pulse for the rate: its division is undefined.
    auto onePulse = [](int x) { return x < 250 ? 10 : x < 350 ? 40 : x < 450 ? 700 : 25; };
    PulseTrain one({50, 50, 50, 50, 50}, onePulse);
    one.a.DiaPos = 50;
    one.a.SysPos = 450;
    one.a.MeanPos = 300;
    one.a.MaxPulse = 2;
    EXPECT_THROW(one.a.intervalsAndLateral(one.S, one.P, v), AnalysisError);

    // None qualifies: 60 per minute. Cuff pressure below 26 throughout the
    // 15-25 band gives amp_ns 0 (i1 <= i0).
    PulseTrain zero({50, 50, 50, 50, 50}, [](int x) { return x < 250 ? 10 : 25; });
    zero.a.DiaPos = 50;
    zero.a.SysPos = 450;
    zero.a.MeanPos = 300;
    zero.a.MaxPulse = 2;
    MeasurementValues z;
    EXPECT_EQ(zero.a.intervalsAndLateral(zero.S, zero.P, z), 0);
    EXPECT_EQ(zero.a.Rate, 60);
    EXPECT_NEAR(z.rr_sd, 0.0, 1e-12);
    EXPECT_EQ(z.period, 100);

    // Mean point just before the diastolic point pulls it back; then too close.
    PulseTrain close({50, 50, 50, 50, 50}, [](int) { return 40; });
    close.a.DiaPos = 300;
    close.a.MeanPos = 290; // q = 300 - 100 - 33 = 167; DiaPos = 167 + 123 div 2 = 228
    close.a.SysPos = 500;
    close.a.MaxPulse = 2;
    MeasurementValues c;
    EXPECT_EQ(close.a.intervalsAndLateral(close.S, close.P, c), AnalysisCode::Ok);
    EXPECT_EQ(close.a.DiaPos, 228);
}

TEST(CharacteristicPoints, RiseCrossingBetweenTheLastBelowAndTheFirstAbove)
{
    const TIndex peaks = list({0, 100, 200, 301, 400, 500});
    struct Case { const char* name; std::vector<int> rise, upper; int expected; };
    const Case cases[] = {
        // c = 2, d = 3: r = (7 - 4) / (5 - 4) = 3: 200 + Round(101 / 4) = 225.
        {"interpolated", {0, 9, 5, 4, 1, 0}, {0, 1, 4, 7, 8, 0}, 225},
        // r = 1: 200 + Round(101 / 2 = 50.5) = 250 (half to even).
        {"half to even", {0, 9, 5, 4, 1, 0}, {0, 1, 4, 5, 8, 0}, 250},
        {"never above: the systolic candidate", {0, 9, 9, 9, 9, 0}, {0, 1, 1, 1, 1, 0}, 400},
        {"above first, below later: the last below", {0, 1, 1, 9, 1, 0}, {0, 5, 5, 1, 5, 0}, 301},
        {"above throughout: c stays at the start", {0, 1, 1, 1, 1, 0}, {0, 5, 5, 5, 5, 0}, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RiseCrossing(trend(c.rise), trend(c.upper), peaks, 1, 4), c.expected) << c.name;
}

TEST(PulseLists, LargestPulseFallsBackToTheWidestAfterAThird)
{
    OscillogramAnalysis a;
    a.Peaks = list({10, 110, 210, 310, 410, 510});
    a.Feet = list({5, 100, 200, 300, 395, 505});
    // The largest average is at pulse 0, so the candidates -2 ... 1 include
    // two outside the list that read position 0 (S[0] = 1000): m = -2 < 1.
    const TTrend S = sparse(600, {{0, 1000}, {10, 100}, {110, 100}, {210, 100}, {310, 10}, {410, 10}, {510, 10}});
    // t = 6 / 3 = 2 (width 10); the last wider pulse in 2 ... 4 is 4 (width 15).
    EXPECT_EQ(a.findMaxPulse(S), 4);
    EXPECT_EQ(a.Peaks.Error, -1);
}

TEST(RiseTime, WrittenFromThePulseBeforeTheDiastolicPoint)
{
    PulseTrain t({50, 50, 50, 50, 50, 50, 50, 50, 50, 50}, [](int x) { return 100 + x / 5; });
    MeasurementValues v;
    t.a.DiaPos = 450;
    t.a.LatPos = 700;
    t.a.riseTimeBlock(t.P, v);
    EXPECT_EQ(v.rise_peak_idx, 400);
    EXPECT_EQ(v.v_izgn_peak, 400);
    EXPECT_EQ(v.rise_foot_idx, 380);
    EXPECT_EQ(v.rise_peak_p, 180);
    EXPECT_EQ(v.rise_foot_p, 176);
    EXPECT_EQ(v.v_izgn_rise, 20);
    EXPECT_EQ(v.v_izgn, 275); // (1.1 * 240 - 1.1 * 190) * 100 / 20

    // No inner pulse before the diastolic point: nothing is written.
    MeasurementValues none;
    none.v_izgn = 7;
    none.rise_peak_idx = 7;
    t.a.DiaPos = 90;
    t.a.riseTimeBlock(t.P, none);
    EXPECT_EQ(none.v_izgn, 7);
    EXPECT_EQ(none.rise_peak_idx, 7);
}

TEST(AmplitudeCurves, EnvelopeCurveAgainstThePeakLevelAndTheUnclampedLowerCurve)
{
    // Knots peak minus trough = 20 + (200 - (x - 450)^2 / 625) at 200 ... 700;
    // the peaks themselves lie 20 below the curve.
    PulseTrain t({100, 100, 164, 196, 196, 164, 100, 100, 100, 100}, [](int) { return 100; });
    for (int i = 0; i < 10; ++i)
        t.S.Set(t.a.Troughs.Get(i), -20);
    t.a.DiaPos = 150;
    t.a.SysPos = 650;
    t.a.MeanPos = 500;
    MeasurementValues v;
    ASSERT_EQ(t.a.fitCurves(t.S, v), 0);

    ASSERT_EQ(t.a.UpperCurve.size(), 501u);
    EXPECT_EQ(t.a.UpperCurve.front().x, 200);
    EXPECT_EQ(t.a.UpperCurveMax, 220);
    int firstMax = -1;
    for (const CurvePoint& c : t.a.UpperCurve)
        if (c.y == 220 && firstMax < 0)
            firstMax = c.x;
    EXPECT_EQ(t.a.UpperCurveMaxPos, firstMax);
    EXPECT_EQ(t.a.UpperRef, t.a.UpperCurve[499 - 200].y);
    ASSERT_EQ(v.amp_deficit.size(), 6u);
    for (double d : v.amp_deficit)
        EXPECT_NEAR(d, 20.0 / 220.0, 1e-12);
    EXPECT_NEAR(v.amp_deficit_mean, 20.0 / 220.0, 1e-12);

    // Around the diastolic point: pulses -3 ... 3, the three outside the list
    // read as knots (0, 0), so the curve starts at 0.
    ASSERT_FALSE(t.a.LowerCurve.empty());
    EXPECT_EQ(t.a.LowerCurve.front().x, 0);
    EXPECT_EQ(t.a.LowerCurve.back().x, 400);
    EXPECT_EQ(t.a.LowerRef, t.a.LowerCurve[149].y);

    // The envelope curve before the mean point: no reference value.
    t.a.MeanPos = 150;
    t.a.UpperCurve.clear();
    ASSERT_EQ(t.a.fitCurves(t.S, v), 0);
    EXPECT_EQ(t.a.UpperRef, 0);

    // Fewer than three pulses between the two points.
    t.a.DiaPos = 350;
    t.a.SysPos = 400;
    EXPECT_EQ(t.a.fitCurves(t.S, v), AnalysisCode::Failed);
}

TEST(SystolicFallbacks, FootOfTheFirstSmallPulseAfterTheMaximum)
{
    struct Case { std::vector<int> amps; int expected; };
    const Case cases[] = {
        {{50, 50, 50, 50, 50, 50, 50, 50, 50, 50}, 980}, // none small: the crossing result stays
        {{50, 50, 50, 50, 50, 10, 50, 50, 50, 50}, 580},
    };
    for (const Case& c : cases) {
        PulseTrain t(c.amps, [](int) { return 100; });
        t.a.AreaTrend = trend(std::vector<int>(10, 10));
        t.a.AreaTrend.Max = 10;
        t.a.LowerEnvelope = trend(std::vector<int>(10, 1));
        t.a.LowerEnvelope.Max = 10;
        t.a.MaxPulse = 2;
        t.a.LatPos = 300;
        t.a.SysPos = 900;
        t.a.systolicFallbacks(t.S);
        EXPECT_EQ(t.a.SysPos, c.expected);
    }
}

TEST(EndDropAdvice, APulseMoreThanTwiceTheNextBeforeTheLastFour)
{
    struct Case { std::vector<int> amps; int pressure; bool expected; };
    const Case cases[] = {
        {{100, 100, 100, 100, 100, 40, 100, 100, 100, 100}, 100, true},  // pulse 4 over pulse 5
        {{100, 100, 100, 100, 100, 50, 100, 100, 100, 100}, 100, false}, // exactly twice
        {{100, 100, 100, 100, 100, 40, 100, 100, 100, 100}, 13, false},  // cuff too low
        {{100, 100, 100, 100, 100, 100, 100, 40, 100, 100}, 100, false}, // among the last pulses
        {{100, 100, 40, 100, 100, 100, 100, 100, 100, 100}, 100, false}, // pulse 1 is not checked
    };
    for (const Case& c : cases) {
        static int pressure;
        pressure = c.pressure;
        PulseTrain t(c.amps, [](int) { return pressure; });
        EXPECT_EQ(t.a.endDrop(t.S, t.P), c.expected);
    }
}

TEST(IntervalsAndRate, LateralLoopStopsAtTheThirdPulseNotAboveTheLimit)
{
    // 100 beats per minute (k = 0.88); reference amplitude 100, limit 88.
    // Pulse 2 is above, then three below: the loop stops before pulse 6.
    PulseTrain t({100, 100, 95, 50, 50, 50, 95, 50, 50, 50}, [](int) { return 100; }, 60);
    t.a.DiaPos = 50;
    t.a.SysPos = 590;
    t.a.MeanPos = 120;
    t.a.MaxPulse = 1;
    MeasurementValues v;
    ASSERT_EQ(t.a.intervalsAndLateral(t.S, t.P, v), 0);
    EXPECT_EQ(t.a.Rate, 100);
    EXPECT_DOUBLE_EQ(t.a.k, 0.88);
    // From pulse 2 (peak 180): the last j in 181 ... 240 whose foot amplitude
    // ((j - 180) * 95 + (240 - j) * 50) / 60 exceeds 0.88 * 100.
    EXPECT_EQ(t.a.LatPos, 239);
}

} // namespace
} // namespace tv
