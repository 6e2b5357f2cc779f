/*
 * Tracks the range of TTrend series, shifts them to a zero minimum and rescales one onto another.
 * Normalize is the step each rescale ends with.
 */
#include "ttrend.h"

#include "arith.h"

namespace tv {

void TTrend::Create(int n)
{
    // Every field added by TTrend is reset here, Error included.
    TIndex::Create(n);
    LastShift = 0;
    StartSample = 0;
    TotalShift = 0;
    Error = 0;
    Color = NoColor;
    Max = 0;
    Min = 0;
}

void TTrend::UpdateMinMax()
{
    if (Data.empty() || Count < 1) {
        Error = -1;
        return;
    }
    int mx = Data[0];
    int mn = Data[0];
    for (int i = 1; i < Count; ++i) {
        const int v = Data[static_cast<std::size_t>(i)];
        if (v > mx)
            mx = v;
        if (v < mn)
            mn = v;
    }
    Max = mx;
    Min = mn;
}

void TTrend::Normalize()
{
    UpdateMinMax();
    for (int i = 0; i < Count && !Data.empty(); ++i)
        Data[static_cast<std::size_t>(i)] = ToInt(static_cast<long long>(Data[static_cast<std::size_t>(i)]) - Min);
    LastShift = Min;
    TotalShift += Min;
    Max -= Min;
    Min = 0;
}

void TTrend::SmoothNormalize()
{
    Smooth();
    Normalize();
}

void TTrend::ScaleTo(const TTrend& other)
{
    const double range = static_cast<double>(Max) - Min;
    // A stored range of 0..50 scaled onto 0..100 gives f = 2, and a zero range keeps f = 1.
    const double f = range == 0.0 ? 1.0 : (static_cast<double>(other.Max) - other.Min) / range;
    for (int i = 0; i < Count && !Data.empty(); ++i)
        Data[static_cast<std::size_t>(i)] = Round(Data[static_cast<std::size_t>(i)] * f);
    Max = Round(Max * f);
    Min = Round(Min * f);
    // Normalize rescans the values, so the rounded Max and Min set above are replaced.
    Normalize();
}

void ScaleSmallerTo(TTrend& first, TTrend& second)
{
    if (first.Max < second.Max)
        first.ScaleTo(second);
    else
        second.ScaleTo(first);
}

} // namespace tv
