// Per-pulse trends, the baseline correction and the four characteristic points.
#include "oscillogramanalysis.h"

#include "arith.h"

#include <algorithm>

namespace tv {

// Steepest secant slope from a to b: first the best end point seen from a,
// then the best start point toward that end. Starts at 0 with x = b.
int SteepestSlope(const TTrend& S, int a, int b, bool falling)
{
    const int sign = falling ? -1 : 1;
    int best = 0;
    int bx = b;
    for (int x = b; x >= a + 1; --x) {
        const int q = sign * Div(S.Get(x) - S.Get(a), x - a);
        if (q > best) {
            best = q;
            bx = x;
        }
    }
    for (int a2 = a; a2 <= bx - 1; ++a2) {
        const int q = sign * Div(S.Get(bx) - S.Get(a2), bx - a2);
        if (q > best)
            best = q;
    }
    return best;
}

// The integer straight line through (xa, ya) and (xb, yb) at x.
int LineAt(int xa, int ya, int xb, int yb, int x)
{
    return ToInt(ya + Div(static_cast<long long>(yb - ya) * (x - xa), static_cast<long long>(xb - xa)));
}

int LateralIndex(const TTrend& upper)
{
    // The last pulse still at 80 % of the largest upper-envelope value.
    const int count = upper.Count;
    int maxIdx = 0;
    int maxValue = upper.Get(0);
    for (int i = 1; i < count; ++i)
        if (upper.Get(i) >= maxValue) {
            maxValue = upper.Get(i);
            maxIdx = i;
        }
    const int threshold = Round(8.0 * maxValue / 10);
    int lat = maxIdx;
    for (int i = count - 1; i >= 0; --i)
        if (upper.Get(i) >= threshold) {
            lat = i;
            break;
        }
    if (lat >= count - 2) {
        for (int i = maxIdx + 1; i < count; ++i)
            if (upper.Get(i) < maxValue) {
                lat = i;
                break;
            }
        if (lat >= count - 2)
            lat = maxIdx;
    }
    return lat;
}

int SystolicIndex(const TTrend& peakTrend, const TIndex& peaks, int latIdx)
{
    // The peak lying farthest below the chord of the peak trend from the
    // lateral candidate to the last pulse.
    const int last = peakTrend.Count - 1;
    int sys = latIdx;
    const double x0 = peaks.Get(latIdx);
    const double y0 = peakTrend.Get(latIdx);
    const double x1 = peaks.Get(last);
    const double y1 = peakTrend.Get(last);
    double farthest = 0.0;
    for (int i = latIdx + 1; i <= last - 1; ++i) {
        const double chord = y0 + FDiv((y1 - y0) * (peaks.Get(i) - x0), x1 - x0);
        const double dist = chord - peakTrend.Get(i);
        if (dist > 0.0 && dist >= farthest) {
            farthest = dist;
            sys = i;
        }
    }
    if (sys == latIdx && sys < peaks.Count - 2)
        ++sys;
    return sys;
}

int RiseCrossing(const TTrend& rise, const TTrend& upper, const TIndex& peaks, int maxPulse, int sysIdx)
{
    int c = maxPulse;
    int d = -1;
    for (int o = maxPulse; o <= sysIdx; ++o) {
        if (upper.Get(o) < rise.Get(o))
            c = o;
        else if (d < 0)
            d = o;
    }
    if (d < 0)
        return peaks.Get(sysIdx);
    if (c >= d)
        return peaks.Get(c);
    const int divisor = rise.Get(c) - upper.Get(c);
    const double r = divisor == 0 ? 1.0
                                  : FDiv(static_cast<double>(upper.Get(d) - rise.Get(d)), static_cast<double>(divisor));
    return peaks.Get(c) + Round(FDiv(static_cast<double>(peaks.Get(d) - peaks.Get(c)), r + 1));
}

void OscillogramAnalysis::buildTrends(const TTrend& S)
{
    const int count = Peaks.Count;
    RiseTrend.Create(count);
    FallTrend.Create(count);
    AreaTrend.Create(count);
    AmpTrend.Create(count);

    for (int i = 0; i < count; ++i) {
        RiseTrend.Set(i, SteepestSlope(S, Feet.Get(i), Peaks.Get(i), false));
        const int end = i < count - 1 ? Feet.Get(i + 1) : Feet.Get(i);
        FallTrend.Set(i, SteepestSlope(S, Peaks.Get(i), end, true));
    }
    RiseTrend.Normalize();
    FallTrend.Normalize();

    // Oscillation area above the chord between consecutive feet, per period.
    for (int i = 1; i < count; ++i) {
        const int xa = Feet.Get(i - 1);
        const int xb = Feet.Get(i);
        const int ya = S.Get(xa);
        const int yb = S.Get(xb);
        long long sum = 0;
        for (int x = xa; x <= xb; ++x) {
            const int h = S.Get(x) - LineAt(xa, ya, xb, yb, x);
            if (h > 0)
                sum += h;
        }
        AreaTrend.Set(i, ToInt(Div(sum, static_cast<long long>(Period))));
    }
    AreaTrend.Set(1, 0);
    const int tail = AreaTrend.Get(count - 4);
    AreaTrend.Set(count - 1, tail);
    AreaTrend.Set(count - 2, tail);
    AreaTrend.Set(count - 3, tail);
    AreaTrend.Normalize();

    for (int i = 0; i < count; ++i)
        AmpTrend.Set(i, amplitude(S, i));
    AmpTrend.Normalize();

    AreaTrend.SmoothNormalize();
    AmpTrend.SmoothNormalize();

    MaxPulse = 0;
    int best = AreaTrend.Get(0);
    for (int i = 1; i < AreaTrend.Count; ++i)
        if (AreaTrend.Get(i) > best) {
            best = AreaTrend.Get(i);
            MaxPulse = i;
        }
}

void OscillogramAnalysis::correctBaseline(TTrend& S)
{
    const int count = Feet.Count;
    if (count < 1)
        return;
    const int base = S.Get(Feet.Get(0));
    int end = 0;
    for (int j = 0; j < count; ++j) {
        const int xa = Feet.Get(j);
        const int xb = j < count - 1 ? Feet.Get(j + 1) : Peaks.Get(count - 1);
        const int ya = S.Get(xa);
        const int yb = S.Get(xb);
        for (int x = xa; x <= xb - 1; ++x)
            S.Set(x, ToInt(static_cast<long long>(S.Get(x)) - LineAt(xa, ya, xb, yb, x) + base));
        end = xb;
    }
    S.Set(end, S.Get(end - 1));
}

int OscillogramAnalysis::findPoints(const TTrend& S, const OscillogramSettings& st)
{
    const int count = Peaks.Count;

    PeakTrend.Create(count);
    for (int i = 0; i < count; ++i)
        PeakTrend.Set(i, S.Get(Peaks.Get(i)));
    PeakTrend.Smooth();

    const int shift = StartShift - HighPassCopy.StartSample;
    UpperEnvelope.Create(count);
    LowerEnvelope.Create(count);
    for (int i = 0; i < count; ++i) {
        UpperEnvelope.Set(i, HighPassCopy.Get(Peaks.Get(i) + shift));
        LowerEnvelope.Set(i, HighPassCopy.Get(Feet.Get(i) + shift));
    }
    UpperEnvelope.SmoothNormalize();
    LowerEnvelope.SmoothNormalize();
    if (count < 1)
        return AnalysisCode::SeriesError; // no lateral candidate

    LatIdx = LateralIndex(UpperEnvelope);
    SysIdx = SystolicIndex(PeakTrend, Peaks, LatIdx);

    RiseTrend.SmoothNormalize();
    FallTrend.SmoothNormalize();
    ScaleSmallerTo(RiseTrend, FallTrend);
    if (MaxPulse < AreaTrend.Count - 2)
        ++MaxPulse;

    // Where the rise steepness overtakes the upper envelope.
    ScaleSmallerTo(RiseTrend, UpperEnvelope);
    int x = RiseCrossing(RiseTrend, UpperEnvelope, Peaks, MaxPulse, SysIdx);
    x = std::min(x, Peaks.Get(count - 1));
    x = std::min(x, Peaks.Get(LatIdx));
    int y = Peaks.NextPulsePosition(x, Period);
    y = std::min(y, Peaks.Get(LatIdx));
    y = std::max(y, x);
    LatPos = y - Period;

    LowerEnvelope.Normalize();
    LowerEnvelope.Max = AmpTrend.Max;
    const int e = LowerEnvelope.Get(1) < AmpTrend.Get(1) ? 0 : 1;
    DiaPos = crossing(UpperEnvelope, LowerEnvelope, Feet, -1, MaxPulse, e);

    SysPos = crossing(AmpTrend, LowerEnvelope, Feet, +1, Feet.FindFirstAtLeast(LatPos), count - 1);
    if (st.Level == 1 && Feet.Get(count - 1) <= SysPos)
        SysPos += Period;
    if (Peaks.Get(count - 1) <= SysPos)
        SysPos = Feet.Get(count - 1);
    if (SysPos == LatPos)
        SysPos = Peaks.NextPulsePosition(LatPos, Period);

    MeanPos = Peaks.Get(MaxPulse - 2);
    return 0;
}

int OscillogramAnalysis::crossing(const TTrend& T1, const TTrend& T2, const TIndex& X, int direction, int from,
                                  int to) const
{
    const double M1 = T1.Max;
    const double M2 = T2.Max;
    if (T1.Max == 0 || T2.Max == 0)
        return 0;
    const int lastX = X.Get(X.Count - 1);
    auto u = [&](int o) { return T1.Get(o) / M1 - T2.Get(o) / M2; };
    // Starting at or beyond the end, or walking to it without a crossing,
    // gives the end's position as it stands.
    const bool beyond = direction > 0 ? from >= to : from <= to;
    if (beyond)
        return X.Get(to);
    const double sign = u(from) > 0 ? 1.0 : -1.0;
    for (int o = from + direction; o != to; o += direction) {
        const double su = sign * u(o);
        bool hit = su <= 0;
        if (!hit && su < sign * u(o - 1) && su < sign * u(o + 1)) {
            // A dip that comes within 4 % of the two ranges counts as a crossing.
            hit = sign * ((T1.Get(o) - 0.04 * (M1 + M2) * sign) / M1 - T2.Get(o) / M2) <= 0;
        }
        if (!hit)
            continue;
        const int prev = o - direction;
        const double uPrev = u(prev);
        const double h = uPrev == 0.0 ? 1.0 : FDiv(T2.Get(o) / M2 - T1.Get(o) / M1, uPrev);
        // h + 1 may come out as a rounding residue of 0 when the two ratios
        // are equal, putting the raw position far beyond any integer: the
        // limit to X[o] comes before the narrowing.
        double r = X.Get(prev) + FDiv(static_cast<double>(X.Get(o) - X.Get(prev)), h + 1);
        r = direction > 0 ? std::min(r, static_cast<double>(X.Get(o))) : std::max(r, static_cast<double>(X.Get(o)));
        return std::min(Round(r), lastX);
    }
    return X.Get(to);
}

} // namespace tv
