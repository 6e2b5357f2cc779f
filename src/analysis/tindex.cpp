/*
 * Implements allocation, trimming, search and in-place smoothing and filtering for TIndex series.
 * Element access goes through Get and Set, which mark Error instead of failing. The smoothers
 * write results over the values they read, and the window order ensures each window still sees
 * unfiltered input. Smooth combines ShiftRight, Smooth12, SmoothHead and Average3 so that each
 * smoothed value sits at the middle of its window.
 */
#include "tindex.h"

#include "arith.h"

#include <algorithm>

namespace tv {

namespace {
// The 1-2-3-3-2-1 kernel over six values, div 12.
int kernel12(int d0, int d1, int d2, int d3, int d4, int d5)
{
    // The weights sum to 12, and the division truncates toward zero, so negative sums round up.
    const long long s = static_cast<long long>(d0) + 2LL * d1 + 3LL * d2 + 3LL * d3 + 2LL * d4 + d5;
    return static_cast<int>(s / 12);
}
} // namespace

void TIndex::Create(int n)
{
    Allocated = n;
    Count = n;
    Error = 0;
    Data.clear();
    // n <= 0 leaves the no-array state with Error set; Count and Allocated keep the non-positive
    // n.
    if (n <= 0) {
        Data.shrink_to_fit();
        Error = -1;
        return;
    }
    Data.assign(static_cast<std::size_t>(n), 0);
}

void TIndex::DeleteFirst(int k)
{
    // A negative k would grow the count past the array; treat it as bad input.
    if (k < 0 || k >= Count || Data.empty()) {
        Error = -1;
        return;
    }
    for (int i = 0; i <= Count - k - 2; ++i)
        Data[static_cast<std::size_t>(i)] = Data[static_cast<std::size_t>(i + k + 1)];
    Count -= k;
}

void TIndex::DropLast(int k)
{
    // k = 0 is allowed and does nothing; k >= Count is rejected, so at least one value remains.
    if (k < 0 || k >= Count) {
        Error = -1;
        return;
    }
    Count -= k;
}

int TIndex::FindFirstAtLeast(int a) const
{
    if (a < 0 || Count < 1)
        return 0;
    for (int i = 0; i < Count; ++i)
        if (Get(i) >= a)
            return i;
    // No match also gives Count - 1, the same result as a match at the last position.
    return Count - 1;
}

int FindFirstAtLeast(const TIndex* list, int a)
{
    return list ? list->FindFirstAtLeast(a) : -1;
}

int TIndex::NextPulsePosition(int x, int limit) const
{
    // With positions {100, 200, 300}, x = 150 and limit 30: j = 1 and 200 != 150, so the result is
    // 200 + min(150 - 100, 30) = 230.
    const int j = FindFirstAtLeast(x);
    if (j >= Count - 1)
        return Get(Count - 1);
    if (Get(j) == x)
        return Get(j + 1);
    return Get(j) + std::min(x - Get(j - 1), limit);
}

void TIndex::CopyFrom(const TIndex* other)
{
    if (!other) {
        Error = -1;
        return;
    }
    // Copies only as many values as both lists hold and never grows this list.
    Count = std::min(Count, other->Count);
    for (int i = 0; i < Count; ++i)
        Set(i, other->Get(i));
}

void TIndex::ShiftRight(int k)
{
    if (k <= 0)
        return;
    // Copies from the back so no value is overwritten before it moves; the last k values fall off.
    for (int i = Count - 1; i >= k; --i)
        Data[static_cast<std::size_t>(i)] = Data[static_cast<std::size_t>(i - k)];
    // Get(k) now holds the old first value, which fills the head: {a, b, c, d} with k = 1 becomes
    // {a, a, b, c}.
    const int first = Get(k);
    for (int i = 0; i < k; ++i)
        Set(i, first);
}

void TIndex::Average3()
{
    // Writing Data[i] in place is sound because later windows only read indices above i.
    for (int i = 0; i <= Count - 3; ++i) {
        const long long s = static_cast<long long>(Data[static_cast<std::size_t>(i)])
            + Data[static_cast<std::size_t>(i + 1)] + Data[static_cast<std::size_t>(i + 2)];
        Data[static_cast<std::size_t>(i)] = static_cast<int>(s / 3);
    }
    // The last two values take the final average.
    const int v = Get(Count - 3);
    Set(Count - 1, v);
    Set(Count - 2, v);
}

void TIndex::Smooth12()
{
    if (Count >= 15) {
        auto d = [this](int i) { return Data[static_cast<std::size_t>(i)]; };
        // Each output goes to the start of its six-value window, and later windows never read that
        // index again.
        for (int i = 0; i <= Count - 6; ++i)
            Data[static_cast<std::size_t>(i)] = kernel12(d(i), d(i + 1), d(i + 2), d(i + 3), d(i + 4), d(i + 5));
        // The tail: the last five values followed by five copies of the last.
        int tail[10];
        // The loop above stopped at Count - 6, so the last five values are still unsmoothed here.
        for (int j = 0; j < 5; ++j)
            tail[j] = d(Count - 5 + j);
        for (int j = 5; j < 10; ++j)
            tail[j] = tail[4];
        for (int j = 0; j < 5; ++j)
            Data[static_cast<std::size_t>(Count - 5 + j)] =
                kernel12(tail[j], tail[j + 1], tail[j + 2], tail[j + 3], tail[j + 4], tail[j + 5]);
    } else if (Count >= 5) {
        Average3();
    }
}

void TIndex::SmoothHead()
{
    // The whole sequence is read before either value is written.
    const int d0 = Get(0), d1 = Get(1), d2 = Get(2), d3 = Get(3), d4 = Get(4);
    // Pads the head with two extra copies of the first value.
    const int seq[7] = {d0, d0, d0, d1, d2, d3, d4};
    Set(0, kernel12(seq[0], seq[1], seq[2], seq[3], seq[4], seq[5]));
    Set(1, kernel12(seq[1], seq[2], seq[3], seq[4], seq[5], seq[6]));
}

void TIndex::Smooth()
{
    if (Count > 11) {
        // The first two raw values are kept because ShiftRight overwrites them and SmoothHead
        // needs them.
        const int keep0 = Data[0];
        const int keep1 = Data[1];
        Smooth12();
        // Moves each six-value average from its window start to index i + 2, the window's middle;
        // the last two smoothed values are lost.
        ShiftRight(2);
        Data[0] = keep0;
        Data[1] = keep1;
        SmoothHead();
    } else if (Count >= 4) {
        // A three-value average belongs at its window's middle, hence the shift by one.
        Average3();
        ShiftRight(1);
    }
}

void TIndex::HighPass100()
{
    if (Count < 100 || Data.empty()) {
        Error = -1;
        return;
    }
    // Sliding sum over the values as they were before the filter.
    const std::vector<std::int32_t> orig(Data.begin(), Data.begin() + Count);
    // The initial sum covers orig[0 .. 100], the 101-value window centred on index 50.
    long long s = 0;
    for (int j = 0; j <= 100 && j < Count; ++j)
        s += orig[static_cast<std::size_t>(j)];
    // Output i - 50 holds orig[i] minus the mean around i. Only centres with 50 neighbours on each
    // side produce output, which is why Count drops by 100.
    for (int i = 50; i <= Count - 51; ++i) {
        if (i > 50)
            s += static_cast<long long>(orig[static_cast<std::size_t>(i + 50)]) - orig[static_cast<std::size_t>(i - 51)];
        // Sum of 101 values divided by 100: slightly overweighted mean.
        Data[static_cast<std::size_t>(i - 50)] = ToInt(orig[static_cast<std::size_t>(i)] - s / 100);
    }
    Count -= 100;
}

void TIndex::RunningMean(int w)
{
    if (Count >= 1 && !Data.empty()) {
        // x is updated incrementally: each step adds the entering value minus the leaving one,
        // divided by w, and the rounded result is stored at j.
        double x = Data[0];
        const int last = Count - w - 2;
        // The unchecked path is taken only when every index read lies inside the series.
        if (last >= 1 && (w < 1 || last + w - 1 >= Count)) {
            // Reads outside the series: keep the checked path.
            for (int j = 1; j <= last; ++j) {
                x += FDiv(static_cast<double>(Get(j + w - 1) - Get(j - 1)), static_cast<double>(w));
                Set(j, Round(x));
            }
        } else {
            std::int32_t* d = Data.data();
            const double dw = w;
            for (int j = 1; j <= last; ++j) {
                x += (d[j + w - 1] - d[j - 1]) / dw;
                d[j] = Round(x);
            }
        }
    }
    // Each of the last w values is raised to at least its predecessor; run in order, this carries
    // a running maximum to the end.
    for (int i = Count - w; i <= Count - 1; ++i)
        Set(i, std::max(Get(i), Get(i - 1)));
}

} // namespace tv
