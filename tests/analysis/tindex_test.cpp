/*
 * Unit tests for the integer series TIndex, its trend variant TTrend and the exact arithmetic
 * helpers they use. Each test builds series from literal values and compares the visible data, up
 * to Count, with a result worked out by hand. Error is a sticky mark: bad indexes, short series
 * and null sources set it to -1, bad reads return 0, and later good calls do not clear it. The
 * filter tests push small impulses and steps through the smoothing kernels so that each weight and
 * each edge rule shows in the output.
 */
#include "analysis/arith.h"
#include "analysis/tindex.h"
#include "analysis/ttrend.h"
#include "series_helpers.h"

#include <gtest/gtest.h>

#include <vector>

namespace tv {
namespace {

using test::values;
constexpr auto makeIndex = test::make_index;
constexpr auto makeTrend = test::make_trend;

TEST(TIndexCreate, NonPositiveLengthGivesNoArray)
{
    for (int n : {0, -3}) {
        TIndex i(n);
        EXPECT_EQ(i.Count, n);
        EXPECT_EQ(i.Allocated, n);
        EXPECT_FALSE(i.HasArray());
        // A non-positive TIndex is marked at construction, while a TTrend of the same length is
        // only marked by its first failed read.
        EXPECT_EQ(i.Error, -1);

        TTrend t(n);
        EXPECT_EQ(t.Count, n);
        EXPECT_FALSE(t.HasArray());
        EXPECT_EQ(t.Error, 0) << "an empty trend carries no error mark";
        EXPECT_EQ(t.Color, TTrend::NoColor);
        EXPECT_EQ(t.Get(0), 0);
        EXPECT_EQ(t.Error, -1);
    }
}

// Below zero, at the length itself and far past it all count as out of range.
TEST(TIndexAccess, BadIndexReadsZeroAndTheMarkStays)
{
    struct Case { int index; };
    for (Case c : {Case{-1}, Case{3}, Case{100}}) {
        TIndex t = makeIndex({7, 8, 9});
        EXPECT_EQ(t.Get(c.index), 0);
        EXPECT_EQ(t.Error, -1);
        EXPECT_EQ(t.Get(1), 8);
        EXPECT_EQ(t.Error, -1) << "a later good read does not clear the mark";
    }
    TIndex t = makeIndex({7, 8, 9});
    t.Set(3, 5);
    EXPECT_EQ(t.Error, -1);
    EXPECT_EQ(values(t), (std::vector<int>{7, 8, 9}));
    // Count below Allocated: positions past Count are out of bounds as well.
    t = makeIndex({7, 8, 9});
    // Bounds follow Count, not Allocated, so position 2 is refused even though Data still holds 9
    // there.
    t.Count = 2;
    EXPECT_EQ(t.Get(2), 0);
    EXPECT_EQ(t.Error, -1);
}

TEST(TIndexEdit, DeleteFirstMovesByKPlusOneButShortensByK)
{
    struct Case { std::vector<int> in; int k; std::vector<int> out; int error; };
    const Case cases[] = {
        {{1, 2, 3, 4, 5}, 2, {4, 5, 3}, 0},
        {{1, 2, 3}, 0, {2, 3, 3}, 0},
        {{1, 2, 3}, 2, {1}, 0},
        {{1, 2, 3}, 3, {1, 2, 3}, -1},
        {{1, 2, 3}, -1, {1, 2, 3}, -1},
    };
    for (const Case& c : cases) {
        // Trace of the first case: the values from position k+1 = 3 on (4 and 5) move to the
        // front, Count becomes 5 - 2 = 3, and the old 3 stays at position 2. A k outside 0 ..
        // Count-1 changes nothing and sets the mark.
        TIndex t = makeIndex(c.in);
        t.DeleteFirst(c.k);
        EXPECT_EQ(values(t), c.out) << "k=" << c.k;
        EXPECT_EQ(t.Error, c.error) << "k=" << c.k;
    }
    TIndex t = makeIndex({1, 2, 3});
    // DropLast will not empty the series: at Count 1, dropping one more sets the mark and keeps
    // Count at 1.
    t.DropLast(2);
    EXPECT_EQ(values(t), (std::vector<int>{1}));
    t.DropLast(1);
    EXPECT_EQ(t.Error, -1);
    EXPECT_EQ(t.Count, 1);
}

// The result is the index of the first entry not below a, clamped to the last index when every
// entry is smaller (31 -> 2).
TEST(TIndexSearch, FindFirstAtLeast)
{
    const TIndex list = makeIndex({10, 20, 30});
    struct Case { int a; int expected; };
    for (Case c : {Case{-5, 0}, Case{5, 0}, Case{10, 0}, Case{11, 1}, Case{30, 2}, Case{31, 2}})
        EXPECT_EQ(list.FindFirstAtLeast(c.a), c.expected) << c.a;
    // An empty list gives 0 from both the member and the free function; only a null pointer gives
    // -1.
    TIndex empty(0);
    EXPECT_EQ(empty.FindFirstAtLeast(5), 0);
    EXPECT_EQ(FindFirstAtLeast(&empty, 5), 0);
    EXPECT_EQ(FindFirstAtLeast(nullptr, 5), -1);
}

TEST(TIndexSearch, NextPulsePositionAddsTheGapToThePreviousPeak)
{
    const TIndex peaks = makeIndex({100, 200, 300, 400});
    struct Case { int x; int limit; int expected; };
    const Case cases[] = {
        {200, 30, 300},      // on a peak: the next one
        {250, 30, 330},      // 300 + min(250 - 200, 30)
        {250, 100, 350},     // 300 + min(50, 100)
        {350, 10, 400},      // the first peak at or after x is the last one
        {500, 30, 400},      // beyond the last: the last
    };
    // Apart from the last-peak cases, each result is the peak after x plus the lesser of the limit
    // and x's distance from the peak at or before x.
    for (const Case& c : cases)
        EXPECT_EQ(peaks.NextPulsePosition(c.x, c.limit), c.expected) << c.x << "/" << c.limit;
    // Before the first peak the previous entry reads as 0 and leaves the mark.
    const TIndex p = makeIndex({100, 200, 300, 400});
    // Traced: the peak after 40 is 100 and the missing earlier peak reads as 0, so 100 + min(40,
    // 1000) = 140.
    EXPECT_EQ(p.NextPulsePosition(40, 1000), 140);
    EXPECT_EQ(p.Error, -1);
}

TEST(TIndexEdit, CopyShiftAverage)
{
    TIndex a = makeIndex({1, 2, 3, 4});
    const TIndex b = makeIndex({9, 8});
    // The copy takes the source's shorter Count as well as its values.
    a.CopyFrom(&b);
    EXPECT_EQ(values(a), (std::vector<int>{9, 8}));
    a.CopyFrom(nullptr);
    EXPECT_EQ(a.Error, -1);

    TIndex s = makeIndex({1, 2, 3, 4, 5});
    // Each value moves two places up, the freed front gets the old first value, and Count stays,
    // so the last two drop off.
    s.ShiftRight(2);
    EXPECT_EQ(values(s), (std::vector<int>{1, 1, 1, 2, 3}));

    TIndex m = makeIndex({3, 6, 9, 12, 15});
    // Each value becomes the mean of itself and the next two, (3 + 6 + 9) div 3 = 6; the last two
    // positions repeat the last full mean, 12.
    m.Average3();
    EXPECT_EQ(values(m), (std::vector<int>{6, 9, 12, 12, 12}));
    // div truncates toward zero: (-1 - 1 + 0) div 3 = 0, not -1.
    TIndex neg = makeIndex({-1, -1, 0, 0});
    neg.Average3();
    EXPECT_EQ(values(neg), (std::vector<int>{0, 0, 0, 0}));
}

TEST(TIndexFilter, Smooth12KernelTailAndShortSeries)
{
    std::vector<int> impulse(15, 0);
    impulse[7] = 12;
    TIndex t = makeIndex(impulse);
    // Weights 1, 2, 3, 3, 2, 1 run forward over a value and the five after it and are divided by
    // their sum, 12, so the impulse at 7 appears at positions 2 to 7, one unit per weight.
    t.Smooth12();
    EXPECT_EQ(values(t), (std::vector<int>{0, 0, 1, 2, 3, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0}));

    // The tail is smoothed over the last five values and five copies of the last.
    std::vector<int> step(15, 0);
    step[14] = 12;
    TIndex tail = makeIndex(step);
    // Position 12 sees weights 3 + 3 + 2 + 1 on the 12 and its padded copies, 9 units; position 14
    // sees all 12.
    tail.Smooth12();
    EXPECT_EQ(values(tail), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 3, 6, 9, 11, 12}));

    // 14 values: three-point mean instead.
    std::vector<int> impulse14(14, 0);
    impulse14[7] = 12;
    TIndex fourteen = makeIndex(impulse14);
    // The three-point mean reads forward too, so 12 div 3 = 4 lands at positions 5, 6 and 7.
    fourteen.Smooth12();
    EXPECT_EQ(values(fourteen), (std::vector<int>{0, 0, 0, 0, 0, 4, 4, 4, 0, 0, 0, 0, 0, 0}));

    // Fewer than 5: untouched, no mark.
    TIndex four = makeIndex({5, 0, 5, 0});
    four.Smooth12();
    EXPECT_EQ(values(four), (std::vector<int>{5, 0, 5, 0}));
    EXPECT_EQ(four.Error, 0);
}

TEST(TIndexFilter, SmoothHeadReadsOldValuesOnly)
{
    TIndex t = makeIndex({12, 0, 0, 0, 0});
    // First output (1·12 + 2·12 + 3·12) div 12 = 6, second (1·12 + 2·12) div 12 = 3.
    t.SmoothHead();
    // (12,12,12,0,0,0,0): both values from the old first value.
    EXPECT_EQ(values(t), (std::vector<int>{6, 3, 0, 0, 0}));
}

TEST(TIndexFilter, SmoothCompensatesTheKernelDelay)
{
    std::vector<int> impulse(15, 0);
    impulse[7] = 12;
    TIndex t = makeIndex(impulse);
    // Compared with Smooth12 on the same impulse, the bump sits two places later, at 4 to 9.
    t.Smooth();
    EXPECT_EQ(values(t), (std::vector<int>{0, 0, 0, 0, 1, 2, 3, 3, 2, 1, 0, 0, 0, 0, 0}));

    TIndex s = makeIndex({3, 6, 9, 12, 15});
    // This is the three-point mean {6, 9, 12, 12, 12} moved one place right, with the first value
    // repeated.
    s.Smooth();
    EXPECT_EQ(values(s), (std::vector<int>{6, 6, 9, 12, 12}));

    TIndex three = makeIndex({3, 6, 9});
    three.Smooth();
    EXPECT_EQ(values(three), (std::vector<int>{3, 6, 9}));
}

TEST(TIndexFilter, HighPass100DividesA101SampleSumBy100)
{
    // n values leave n - 100 results, so 101 equal values leave exactly one.
    TIndex t = makeIndex(std::vector<int>(101, 100));
    t.HighPass100();
    ASSERT_EQ(t.Count, 1);
    EXPECT_EQ(t.Get(0), -1); // 100 - 10100 div 100
    TIndex n = makeIndex(std::vector<int>(101, -100));
    n.HighPass100();
    // Here div gives -10100 div 100 = -101, and -100 + 101 = 1.
    EXPECT_EQ(n.Get(0), 1);

    // Exactly 100 values leave an empty series with no mark and Data untouched; 99 are too few, so
    // the mark is set and Count stays.
    TIndex hundred = makeIndex(std::vector<int>(100, 7));
    hundred.HighPass100();
    EXPECT_EQ(hundred.Count, 0);
    EXPECT_EQ(hundred.Error, 0);
    EXPECT_EQ(hundred.Data[0], 7);

    TIndex short99 = makeIndex(std::vector<int>(99, 7));
    short99.HighPass100();
    EXPECT_EQ(short99.Count, 99);
    EXPECT_EQ(short99.Error, -1);
}

TEST(TIndexFilter, RunningMeanSubtractsTheReplacedValueAndRoundsHalfEven)
{
    TIndex t = makeIndex({0, 4, 0, 4, 0, 4, 0, 4});
    t.RunningMean(2);
    // x: 0, 0, 2, 1, 2.5 -> 2 (half to even); the last two made non-decreasing.
    EXPECT_EQ(values(t), (std::vector<int>{0, 0, 2, 1, 2, 4, 4, 4}));

    TIndex zero = makeIndex({1, 2, 3, 4});
    EXPECT_THROW(zero.RunningMean(0), AnalysisError);
}

TEST(TTrendRange, UpdateMinMaxNormalizeRestore)
{
    TTrend empty(0);
    empty.Max = 5;
    empty.Min = 2;
    // On an empty trend only the mark is set; the earlier Max and Min stay.
    empty.UpdateMinMax();
    EXPECT_EQ(empty.Error, -1);
    EXPECT_EQ(empty.Max, 5);
    EXPECT_EQ(empty.Min, 2);

    const std::vector<int> original{-5, 10, 3};
    TTrend t = makeTrend(original);
    // Normalize subtracts the minimum, -5, so the values start at 0, and records that shift as
    // LastShift.
    t.Normalize();
    EXPECT_EQ(values(t), (std::vector<int>{0, 15, 8}));
    EXPECT_EQ(t.LastShift, -5);
    EXPECT_EQ(t.Max, 15);
    EXPECT_EQ(t.Min, 0);
    for (int i = 0; i < 3; ++i)
        t.Set(i, t.Get(i) + 4);
    t.Normalize();
    EXPECT_EQ(t.LastShift, 4);
    // TotalShift sums the shifts of every Normalize, -5 + 4 = -1, so adding it back gives each
    // original value plus the 4 added in between.
    EXPECT_EQ(t.TotalShift, -1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(t.Get(i) + t.TotalShift, original[static_cast<std::size_t>(i)] + 4);
}

TEST(TTrendRange, ScaleToUsesStoredRangeAndRoundsHalfEven)
{
    // Stored Max 20 (stale) against other range 40: factor 2, not 4.
    TTrend t = makeTrend({0, 10});
    t.Max = 20;
    t.Min = 0;
    TTrend other = makeTrend({0, 40});
    other.Max = 40;
    other.Min = 0;
    // Max is then taken from the scaled values, 10 · 2 = 20.
    t.ScaleTo(other);
    EXPECT_EQ(values(t), (std::vector<int>{0, 20}));
    EXPECT_EQ(t.Max, 20);

    // Factor 0.5: 1 -> Round(0.5) = 0, 3 -> Round(1.5) = 2.
    TTrend h = makeTrend({1, 3});
    h.Max = 3;
    h.Min = 1;
    TTrend unit = makeTrend({0, 1});
    unit.Max = 1;
    unit.Min = 0;
    h.ScaleTo(unit);
    EXPECT_EQ(values(h), (std::vector<int>{0, 2}));

    // Equal Max: the second is scaled onto the first.
    TTrend a = makeTrend({0, 10});
    a.UpdateMinMax();
    TTrend b = makeTrend({5, 10});
    b.UpdateMinMax();
    // b's range 5 .. 10 is stretched onto a's 0 .. 10 with factor 10 / 5 = 2, then normalised back
    // to start at 0; a stays as it was.
    ScaleSmallerTo(a, b);
    EXPECT_EQ(values(a), (std::vector<int>{0, 10}));
    EXPECT_EQ(values(b), (std::vector<int>{0, 10})); // 5,10 * 2 -> 10,20, normalised
    // Smaller Max first: the first is scaled.
    TTrend c = makeTrend({0, 5});
    c.UpdateMinMax();
    TTrend d = makeTrend({0, 10});
    d.UpdateMinMax();
    // Here c has the smaller Max, 5 against 10, so c is scaled by 2 and d stays.
    ScaleSmallerTo(c, d);
    EXPECT_EQ(values(c), (std::vector<int>{0, 10}));
    EXPECT_EQ(values(d), (std::vector<int>{0, 10}));
}

TEST(ExactArithmetic, RoundingAndDivision)
{
    struct Case { double x; int round; int trunc; int floor; };
    // Round goes half to even, Trunc toward zero and Floor downward; they differ only on halves
    // and negatives.
    const Case cases[] = {{2.5, 2, 2, 2}, {3.5, 4, 3, 3}, {-2.5, -2, -2, -3}, {-0.5, 0, 0, -1}, {1.49, 1, 1, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(Round(c.x), c.round) << c.x;
        EXPECT_EQ(Trunc(c.x), c.trunc) << c.x;
        EXPECT_EQ(Floor(c.x), c.floor) << c.x;
    }
    EXPECT_EQ(Div(-7, 2), -3);
    EXPECT_THROW(Div(1, 0), AnalysisError);
    EXPECT_THROW(FDiv(1.0, 0.0), AnalysisError);
    // 1e12 does not fit the int result, so Round throws.
    EXPECT_THROW(Round(1e12), AnalysisError);
}

} // namespace
} // namespace tv
