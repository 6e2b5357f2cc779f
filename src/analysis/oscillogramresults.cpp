// Rise time, fitted amplitude curves, systolic fallbacks and correction,
// intervals, heart rate and the lateral point; the amplitude helpers.
#include "oscillogramanalysis.h"

#include "arith.h"
#include "finalpressure.h"
#include "polynomialfit.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace tv {

// Entries 0 and Count-1 give 0; otherwise the low point is the smallest sample from the previous
// peak to just before this foot, and a foot at or before the previous peak leaves that peak's
// value as the low point.
int OscillogramAnalysis::PulseAmplitude(const TTrend& S, int i) const
{
    if (i <= 0 || i >= Peaks.Count - 1)
        return 0;
    const int from = Peaks.Get(i - 1);
    int lowest = S.Get(from);
    for (int x = from; x <= Feet.Get(i) - 1; ++x)
        lowest = std::min(lowest, S.Get(x));
    return S.Get(Peaks.Get(i)) - lowest;
}

namespace {
// Interpolated pulse amplitude at a sample position between two peaks, with
// the weights the system has always used (not the usual interpolation).
int amplitudeAt(const TTrend& S, const TIndex& peaks, const TIndex& base, int x, bool guarded)
{
    const int b = peaks.FindFirstAtLeast(x);
    // The guarded form returns 0 when FindFirstAtLeast gives a negative index or when both peaks
    // share a position, which would make pb - pd zero.
    if (guarded && b < 0)
        return 0;
    const int d = b - 1;
    const int pb = peaks.Get(b);
    const int pd = peaks.Get(d);
    if (guarded && pb == pd)
        return 0;
    const int ab = S.Get(pb) - S.Get(base.Get(b));
    const int ad = S.Get(pd) - S.Get(base.Get(d));
    if (x == pd)
        return ad;
    if (x == pb)
        return ab;
    // The weights are swapped against linear interpolation: pd 100, pb 200, ad 40, ab 60 and x 125
    // give (25·40 + 75·60)/100 = 55, nearer ab although x is nearer pd.
    const long long num = static_cast<long long>(x - pd) * ad + static_cast<long long>(pb - x) * ab;
    return Round(FDiv(static_cast<double>(num), static_cast<double>(pb - pd)));
}
} // namespace

int OscillogramAnalysis::TroughAmplitudeAt(const TTrend& S, int x) const
{
    return amplitudeAt(S, Peaks, Troughs, x, true);
}

int OscillogramAnalysis::FootAmplitudeAt(const TTrend& S, int x) const
{
    return amplitudeAt(S, Peaks, Feet, x, false);
}

// Steps from MaxPulse to the next pulse if that one is larger, then two back if that pulse beats
// the current one, so for MaxPulse 10 the result is one of 8 to 11.
int OscillogramAnalysis::referencePulse(const TTrend& S) const
{
    int ref = MaxPulse;
    if (amplitude(S, ref + 1) > amplitude(S, ref))
        ++ref;
    if (amplitude(S, ref - 2) > amplitude(S, ref))
        ref -= 2;
    return ref;
}

// Uses the last inner pulse whose peak lies before DiaPos + 2 and the last inner foot before that
// peak + 2; if either is missing, parm is left unchanged. DiaPos and LatPos must already be set.
void OscillogramAnalysis::riseTimeBlock(const TTrend& P, MeasurementValues& parm)
{
    const int count = Peaks.Count;
    int pf = -1;
    for (int i = 1; i <= count - 2; ++i)
        if (Peaks.Get(i) - 2 < DiaPos)
            pf = i;
    if (pf < 0)
        return;
    const int peakPos = Peaks.Get(pf);
    int footPos = 0;
    bool found = false;
    for (int i = 1; i <= count - 2; ++i)
        if (Feet.Get(i) - 2 < peakPos) {
            footPos = Feet.Get(i);
            found = true;
        }
    if (!found)
        return;
    parm.rise_foot_idx = footPos;
    parm.rise_peak_idx = peakPos;
    parm.v_izgn_peak = peakPos;
    parm.rise_foot_p = P.Get(footPos);
    parm.rise_peak_p = P.Get(peakPos);
    long long sum = 0;
    for (int j = 0; j <= 4; ++j)
        sum += Peaks.Get(pf + j) - Feet.Get(pf + j);
    // Rise time is the mean peak-to-foot distance in samples over pulses pf to pf+4, and v_izgn is
    // 110 times the lateral-minus-diastolic pressure over it.
    parm.v_izgn_rise = Round(sum / 5.0);
    parm.v_izgn = Round(FDiv((1.1 * P.Get(LatPos) - 1.1 * P.Get(DiaPos)) * 100, parm.v_izgn_rise));
}

int OscillogramAnalysis::fitCurves(const TTrend& S, MeasurementValues& parm)
{
    auto knot = [&](int i) { return CurvePoint{Peaks.Get(i), S.Get(Peaks.Get(i)) - S.Get(Troughs.Get(i))}; };

    // First curve: the oscillation envelope from the diastolic to the systolic pulse.
    const int i0 = Peaks.FindFirstAtLeast(DiaPos);
    const int i1 = Peaks.FindFirstAtLeast(SysPos);
    // Knots are each peak's position and its peak-minus-trough height, so Troughs must be filled
    // first. Fewer than three pulses from DiaPos to SysPos fail; otherwise the degree-4 fit is
    // sampled at every x between the outer knots and appended to UpperCurve.
    if (i1 - i0 + 1 < 3)
        return AnalysisCode::Failed;
    std::vector<CurvePoint> knots;
    for (int i = i0; i <= i1; ++i)
        knots.push_back(knot(i));
    const std::vector<double> coef = FitPolynomial(knots, 4);
    for (int x = knots.front().x; x <= knots.back().x; ++x)
        UpperCurve.push_back({x, EvaluatePolynomial(coef, x)});
    UpperCurveMax = 0;
    UpperCurveMaxPos = 0;
    for (std::size_t j = 0; j < UpperCurve.size(); ++j)
        if (j == 0 || UpperCurve[j].y > UpperCurveMax) {
            UpperCurveMax = UpperCurve[j].y;
            UpperCurveMaxPos = UpperCurve[j].x;
        }
    UpperRef = 0;
    for (const CurvePoint& c : UpperCurve)
        if (c.x < MeanPos && c.y > 0)
            UpperRef = c.y;
    parm.amp_deficit.clear();
    double sum = 0.0;
    for (int i = i0; i <= i1; ++i) {
        const int x = Peaks.Get(i);
        const int onCurve = EvaluatePolynomial(coef, x);
        const int s = S.Get(x);
        // The signal at the peak is compared with the curve, and any shortfall is scaled by the
        // curve maximum; a value at or above the curve counts 0, and the mean divides by at least
        // three entries.
        const double deficit = s < onCurve ? FDiv(static_cast<double>(onCurve - s), UpperCurveMax) : 0.0;
        parm.amp_deficit.push_back(deficit);
        sum += deficit;
    }
    parm.amp_deficit_mean = sum / static_cast<double>(parm.amp_deficit.size());

    // Second curve: a parabola over the pulses around the diastolic point.
    int first = Peaks.FindFirstAtLeast(DiaPos) - 3;
    int last = first + 4;
    // The window is five pulses from three before the diastolic one. It widens by one on a side
    // when that side spans less than 2.8 periods before or 2.5 after; with Period 100, a
    // 250-sample span before DiaPos adds a pulse.
    if (DiaPos - Peaks.Get(first) < 2.8 * Period)
        --first;
    if (Peaks.Get(last) - DiaPos < 2.5 * Period)
        ++last;
    if (last - first < 3)
        ++last;
    if (last - first < 3)
        --first;
    if (last - first + 1 < 3)
        return AnalysisCode::Failed;
    knots.clear();
    for (int i = first; i <= last; ++i)
        knots.push_back(knot(i)); // pulses outside the list read as (0, 0)
    LowerCurve = FitCurve(knots, 2);
    LowerRef = 0;
    for (const CurvePoint& c : LowerCurve)
        if (c.x < DiaPos)
            LowerRef = c.y;
    return 0;
}

void OscillogramAnalysis::systolicFallbacks(const TTrend& S)
{
    const int count = Peaks.Count;
    // Only when SysPos lies at or past the foot of the last real pulse: crossing over the feet
    // from LatPos on comes first, then the foot of the first pulse after MaxPulse below 30% of the
    // reference amplitude, if one exists.
    if (Feet.Get(count - 2) <= SysPos) {
        SysPos = crossing(AreaTrend, LowerEnvelope, Feet, +1, Feet.FindFirstAtLeast(LatPos), count - 1);
        if (Feet.Get(count - 2) <= SysPos) {
            const int ref = referencePulse(S);
            const double limit = 0.3 * amplitude(S, ref);
            for (int i = MaxPulse + 1; i < count; ++i)
                if (amplitude(S, i) < limit) {
                    SysPos = Feet.Get(i);
                    break;
                }
        }
    }
}

int OscillogramAnalysis::intervalsAndLateral(TTrend& S, const TTrend& P, MeasurementValues& parm)
{
    const int count = Peaks.Count;

    // Spread of the pulse intervals between the diastolic and systolic points.
    std::vector<double> intervals;
    for (int i = 1; i < count; ++i) {
        const int p = Peaks.Get(i);
        if (DiaPos <= p && p <= SysPos)
            intervals.push_back((p - Peaks.Get(i - 1)) / 100.0);
    }
    // Intervals are peak spacings divided by 100 for peaks between DiaPos and SysPos; at least
    // three are needed for the sample standard deviation, which divides by n-1.
    if (intervals.size() <= 2) {
        parm.rr_sd = 0.0;
        return AnalysisCode::Failed;
    }
    double mean = 0.0;
    for (double v : intervals)
        mean += v;
    mean /= static_cast<double>(intervals.size());
    double ss = 0.0;
    for (double v : intervals)
        ss += (v - mean) * (v - mean);
    parm.rr_sd = std::sqrt(ss / static_cast<double>(intervals.size() - 1));

    // A mean point just before the diastolic one pulls the diastolic point back.
    const int q = DiaPos - Period - Period / 3;
    // With Period 90, q is DiaPos - 120; a mean point in (q, DiaPos] moves DiaPos halfway between
    // q and MeanPos, and a gap under 50 samples from DiaPos to MeanPos then fails.
    if (MeanPos <= DiaPos && MeanPos > q)
        DiaPos = q + (MeanPos - q) / 2;
    if (MeanPos - DiaPos < 50)
        return AnalysisCode::Failed;

    // Period over the pulses between the diastolic and systolic points.
    {
        const int a = Peaks.FindFirstAtLeast(DiaPos);
        const int b = Peaks.FindFirstAtLeast(SysPos);
        const int refined = a == b ? Period
                                   : Round(FDiv(static_cast<double>(Peaks.Get(b) - Peaks.Get(a)),
                                                static_cast<double>(b - a)));
        // The refined mean spacing replaces Period only when it differs by at least a quarter:
        // from 100, a refined 120 is ignored and 130 is taken.
        if (!(std::abs(refined - Period) < Period / 4))
            Period = refined;
        if (Period <= 0)
            Period = 100;
        parm.period = Period;
        S.StartSample = StartShift;
    }

    // Amplitude at cuff pressures of 15 to 25 mmHg.
    ampNs_ = 0;
    // Only a record starting at or below 15 mmHg gets ampNs_, the mean PulseAmplitude of the
    // pulses between 15 and 25 mmHg, and only when at least two pulses remain.
    if (P.Get(0) <= 15) {
        const int a = P.FindFirstAtLeast(15);
        int b = P.FindFirstAtLeast(26) - 1;
        if (b <= a)
            b = 0;
        const int i0 = std::max(Peaks.FindFirstAtLeast(a), 1);
        int i1 = Peaks.FindFirstAtLeast(b);
        if (P.Get(Peaks.Get(i1)) > 25)
            --i1;
        if (i1 > i0) {
            long long sum = 0;
            for (int i = i0; i <= i1; ++i)
                sum += PulseAmplitude(S, i);
            ampNs_ = Round(static_cast<double>(sum) / (i1 - i0 + 1));
        }
    }
    ampM_ = PulseAmplitude(S, MaxPulse - 1);

    // Heart rate over the pulses between 30 mmHg and 20 mmHg above systolic.
    if (parm.lperiod == 0)
        parm.lperiod = 100;
    {
        const int pSys = P.Get(SysPos);
        int n = 0;
        int first = INT_MAX;
        int last = INT_MIN;
        for (int i = 1; i < count; ++i) {
            const int p = Peaks.Get(i);
            const int pp = P.Get(p);
            // Pulses with cuff pressure above 30 and below systolic + 20 are counted, skipping
            // repeated peak positions; 11 of them spanning 800 samples give floor(10·6000/800) =
            // 75, and none gives 60.
            if (pp > 30 && pp < pSys + 20 && Peaks.Get(i - 1) != p) {
                ++n;
                first = std::min(first, p);
                last = std::max(last, p);
            }
        }
        Rate = n == 0 ? 60 : Floor(FDiv((n - 1) * 6000.0, static_cast<double>(last - first)));
    }

    // k starts at 0.95; with mean-point pressure above 80, a rate above 80 lowers it to 0.91 and a
    // rate above 85 to 0.88.
    k = 0.95;
    if (Rate > 80 && P.Get(MeanPos) > 80)
        k = 0.91;
    if (Rate > 85 && P.Get(MeanPos) > 80)
        k = 0.88;

    // Lateral point: where the amplitude has fallen to k of the reference.
    const int ref = referencePulse(S);
    const int R = TroughAmplitudeAt(S, MeanPos);
    auto lastAbove = [&](int from, int to, int current) {
        int result = current;
        for (int j = from; j <= to; ++j)
            if (FootAmplitudeAt(S, j) > k * R)
                result = j;
        return result;
    };
    int below = 0;
    // After MaxPulse, pulses above k of the reference amplitude move LatPos only when Rate > 80;
    // the third pulse at or below that level ends the scan.
    for (int i = MaxPulse + 1; i < count; ++i) {
        if (amplitude(S, i) > k * amplitude(S, ref)) {
            if (Rate > 80) {
                LatPos = Peaks.Get(i);
                LatPos = lastAbove(Peaks.Get(i) + 1, Peaks.Get(i) + Period, LatPos);
            }
        } else if (++below == 3) {
            break;
        }
    }
    if (MeanPos + 20 > LatPos)
        LatPos = lastAbove(MeanPos + 1, MeanPos + Period, LatPos);

    const int threshold = Round(k * UpperCurveMax);
    const int usable = static_cast<int>(UpperCurve.size()) - 10;
    // The last UpperCurve point above k·UpperCurveMax, ignoring the final 10 points, overrides
    // every earlier choice whenever one exists.
    for (int j = usable - 1; j >= 0; --j)
        if (UpperCurve[static_cast<std::size_t>(j)].y > threshold) {
            LatPos = UpperCurve[static_cast<std::size_t>(j)].x;
            break;
        }
    return 0;
}

void OscillogramAnalysis::systolicCorrection(const TTrend& S, const TTrend& P)
{
    // Runs only for a final systolic pressure of at least 140; fall is the mean per-pulse drop in
    // foot amplitude from MaxPulse to SysPos, or 0 with no pulse between.
    const double finalSys = FinalSystolicPressure(P.Get(SysPos));
    if (!(finalSys >= 140))
        return;
    auto str = [](long long v) { return std::to_string(v); };
    Log.push_back("clear");
    Log.push_back("САД = " + str(Round(finalSys)) + ", коррекция начата");
    const int sysIdx = Peaks.FindFirstAtLeast(SysPos);
    const int n = sysIdx - MaxPulse;
    int fall = 0;
    if (n > 0)
        fall = Trunc(FDiv(static_cast<double>(FootAmplitudeAt(S, Peaks.Get(MaxPulse)) - FootAmplitudeAt(S, SysPos)), n));
    Log.push_back("Между макс. пиком и САДинв " + str(n) + " пиков, расстояние " + str(SysPos - Peaks.Get(MaxPulse))
                  + " точек, средний спад " + str(fall));
    int wave = 0;
    int shift = 0;
    int w = 0;
    for (int i = MaxPulse + 2; i <= sysIdx; ++i) {
        const int here = FootAmplitudeAt(S, Peaks.Get(i));
        const int before = FootAmplitudeAt(S, Peaks.Get(i - 1));
        const int delta = here - before;
        const int pct = Trunc(FDiv(-100.0 * delta, fall));
        Log.push_back("Осцилляция №" + str(i - MaxPulse + 1) + ", дельта = " + str(delta) + ", " + str(pct) + "%");
        // A drop under 20% of fall opens a wave at this peak with threshold before - 1.5·fall;
        // with fall 20 and delta -3, pct is 15, so a wave opens.
        if (pct < 20 && wave == 0) {
            wave = Trunc(before - 1.5 * fall);
            w = Peaks.Get(i);
            Log.push_back("Волна от осцилляции " + str(i - MaxPulse + 1));
        }
        const int rise = P.Get(Peaks.Get(i)) - P.Get(w);
        // A wave closes on the amplitude going under its threshold, a drop over 80% of fall or the
        // systolic pulse, once pressure has risen over 15 mmHg; a close under 25 mmHg above w -
        // shift adds 0.9 of the wave's length to shift, which SysPos finally loses.
        if (wave > 0 && (here < wave || pct > 80 || i == sysIdx) && rise > 15) {
            Log.push_back("Волна закончилась, коррекция " + str(rise));
            wave = 0;
            if (P.Get(Peaks.Get(i)) - P.Get(w - shift) < 25)
                shift += Round(0.9 * (Peaks.Get(i) - w));
        }
    }
    SysPos -= shift;
}

} // namespace tv
