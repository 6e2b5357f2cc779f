#include "analysis/pulsecontour.h"

#include "analysis/arith.h"

#include <cmath>
#include <cstdlib>

namespace tv {

namespace {

int peakMinusFoot(const OscillogramAnalysis& a, const TTrend& S, int j)
{
    return S.Get(a.Peaks.Get(j)) - S.Get(a.Feet.Get(j));
}

// The earliest pulse whose peak lies 50 to 200 samples before the mean point; -1 when none.
int referencePulse(const OscillogramAnalysis& a)
{
    int r = -1;
    for (int x = a.MeanPos - 50; x >= a.MeanPos - 200; --x)
        for (int i = 0; i < a.Peaks.Count; ++i)
            if (a.Peaks.Get(i) == x) {
                r = i;
                break;
            }
    return r;
}

} // namespace

int EjectionTime(const OscillogramAnalysis& a, const TTrend& S, MeasurementValues& p, int foot, int q)
{
    const int E = p.eject_len;
    const int first = foot + E - 10;
    int notch = first;
    int best = 0;
    for (int w = 0; w < 15; ++w) {
        const int pos = first + w;
        const int slope = std::abs(S.Get(pos) - S.Get(pos - 1));
        if (w == 0 || slope < best) {
            best = slope;
            notch = pos;
        }
    }
    const int windowIndex = notch - first;
    const int peak = a.Peaks.Get(q);
    // A flat stretch right at the peak is the peak's shoulder, not the notch.
    if (std::abs(notch - peak) <= 7)
        notch = peak + 15;
    if (p.notch_idx_count < static_cast<int>(p.notch_idx.size()))
        p.notch_idx[static_cast<std::size_t>(p.notch_idx_count++)] = windowIndex;
    const int amp = S.Get(peak) - S.Get(a.Feet.Get(q));
    if (amp > 0 && p.notch_p_count < static_cast<int>(p.notch_p.size()))
        p.notch_p[static_cast<std::size_t>(p.notch_p_count++)] =
            Round(static_cast<double>(std::abs(S.Get(notch) - S.Get(peak))) * (p.p_sy - p.p_d) / amp + p.p_d);
    return notch - foot;
}

void PulseContour(const OscillogramAnalysis& a, const TTrend& S, MeasurementValues& p)
{
    // Amplitudes at the diastolic and the mean point.
    p.amp_dia = peakMinusFoot(a, S, a.Peaks.FindFirstAtLeast(p.p_dk));
    p.amp_mean = peakMinusFoot(a, S, a.Peaks.FindFirstAtLeast(p.p_mk));

    // Envelope ratio of the two fitted amplitude curves.
    if (a.Peaks.HasArray() && a.Peaks.Count > 0) {
        p.d_k = a.UpperRef > 0 ? static_cast<double>(a.LowerRef) / a.UpperRef : 0;
        if (p.d_k < 0.05)
            p.d_k = 0.05;
        if (p.d_k > 120)
            p.d_k = 120;
    }

    // Expected ejection duration from the heart rate.
    p.notch_p_count = 0;
    p.notch_idx_count = 0;
    p.notch_p.fill(0);
    p.notch_idx.fill(0);
    p.eject_len = p.m_p == 0 ? 0 : Round(0.37 * std::sqrt(FDiv(60, p.m_p)) * 100);

    // Reference pulse.
    const int r = referencePulse(a);
    if (r < 0)
        return;

    // Ejection time of the five pulses around it; implausible ones count 25 samples.
    double sum = 0;
    for (int q = r - 2; q <= r + 2; ++q) {
        int e = EjectionTime(a, S, p, a.Feet.Get(q), q);
        if (std::fabs(e / 25.0 - 1) > 0.6)
            e = 25;
        sum += e;
    }
    p.time_v = sum;

    // Mean ejection time in seconds, notch pressure and its decay over diastole.
    if (p.p_d > 0) {
        p.time_v = Round(p.time_v / 5) / 100.0;
        int notchSum = 0;
        for (int v : p.notch_p)
            notchSum += v;
        p.notch_p_mean = Round(notchSum * 1.1 / 5);
        if (p.m_p > 0) {
            p.t_diast = 60.0 / p.m_p - p.time_v;
            p.notch_decay = Round(FDiv(p.notch_p_mean - 1.1 * p.p_d, p.t_diast));
            p.decay_ratio = 0;
        }
    }
}

} // namespace tv
