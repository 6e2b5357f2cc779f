// Pulse lists of the oscillogram analysis: detection, the largest pulse, the
// period, spacing rejection, refinement of peaks and feet, troughs.
#include "oscillogramanalysis.h"

#include "arith.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace tv {

namespace {
// Stores v at entry k; an index outside the list's allocation throws AnalysisError, so a runaway
// detector ends the analysis instead of writing past the list.
void putPulse(TIndex& list, int k, int v)
{
    // The lists hold N div 10 + 1 entries; a signal with more pulses than
    // that is not a blood-pressure oscillogram.
    if (k < 0 || k >= list.Allocated)
        throw AnalysisError("more pulses than the pulse list holds");
    list.Set(k, v);
}
} // namespace

int OscillogramAnalysis::amplitude(const TTrend& S, int i) const
{
    return S.Get(Peaks.Get(i)) - S.Get(Feet.Get(i));
}

void OscillogramAnalysis::detectPulses(const TTrend& S, int from, int to, int hold, int rise)
{
    // A zero hold selects hold 3 and rise 2; a nonzero hold keeps the caller's rise as given.
    if (hold == 0) {
        hold = 3;
        rise = 2;
    }
    if (from < 0)
        from = 0;
    if (to <= from || to > S.Count)
        to = S.Count;
    // Entry 0 of both lists is a start marker at from, so detected pulses fill entries 1 to k-1.
    putPulse(Peaks, 0, from);
    putPulse(Feet, 0, from);
    enum class State { Waiting, Rising, Confirmed };
    State state = State::Waiting;
    int k = 1;
    int counter = 0;
    for (int i = from; i <= to - 5; ++i) {
        const int d = S.Get(i + 1) - S.Get(i);
        switch (state) {
        case State::Waiting:
            // A step of at least rise opens a candidate with its foot at this sample; a dropped
            // candidate leaves k unchanged, so the next candidate overwrites that foot entry.
            if (d >= rise) {
                putPulse(Feet, k, i);
                counter = 0;
                state = State::Rising;
            }
            break;
        case State::Rising:
            // Any flat or falling step drops the candidate; with hold 3 the counter climbs to 4,
            // and the sixth rising step in a row, the opening one included, confirms the pulse.
            if (d <= 0)
                state = State::Waiting;
            else if (counter > hold)
                state = State::Confirmed;
            else
                ++counter;
            break;
        case State::Confirmed:
            if (d <= 0) {
                putPulse(Peaks, k, i);
                ++k;
                state = State::Waiting;
            }
            break;
        }
    }
    // Closing entry, kept as the system always wrote it.
    putPulse(Peaks, k, hold - 1);
    putPulse(Feet, k, hold - 1);
    Peaks.Count = k + 1;
    Feet.Count = k + 1;
}

// Picks the start b of the three-pulse run with the highest rounded mean amplitude, keeping the
// earlier run on ties, with the last window starting at count-5; then takes the highest peak value
// among entries b-2 to b+1.
int OscillogramAnalysis::findMaxPulse(const TTrend& S) const
{
    const int count = Peaks.Count;
    int b = 0;
    int best = INT_MIN;
    for (int i = 0; i <= count - 5; ++i) {
        const long long sum = static_cast<long long>(amplitude(S, i)) + amplitude(S, i + 1) + amplitude(S, i + 2);
        const int avg = Round(sum / 3.0);
        if (avg > best) {
            best = avg;
            b = i;
        }
    }
    // Indices outside the list read as position 0 (and leave the list's mark).
    int m = b - 2;
    int mv = S.Get(Peaks.Get(b - 2));
    for (int j = b - 1; j <= b + 1; ++j) {
        const int v = S.Get(Peaks.Get(j));
        if (v > mv) {
            mv = v;
            m = j;
        }
    }
    // When that pick is the start marker or earlier, the result is instead the last pulse from t
    // on whose peak-to-foot distance in samples exceeds pulse t's; for count 31, t is 10.
    if (m < 1) {
        const int t = Trunc(count / 3.0);
        const int ref = Peaks.Get(t) - Feet.Get(t);
        m = t;
        for (int j = t; j <= count - 2; ++j)
            if (Peaks.Get(j) - Feet.Get(j) > ref)
                m = j;
    }
    return m;
}

int OscillogramAnalysis::pulsePeriod(const TTrend& S, int m) const
{
    const int count = Peaks.Count;
    const int a = std::min(m, count - 1);
    const int b = std::min(a, count - 10);
    const int threshold = amplitude(S, a) / 4;
    int accepted = 0;
    int last = 0;
    long long sum = 0;
    for (int j = 1; j <= 9 && accepted < 3; ++j) {
        if (amplitude(S, b + j) > threshold) {
            // The differences telescope to the distance from peak b to the last accepted peak:
            // peaks at 1000, 1080, 1120 (too small), 1240 and 1320 give 320 over 3 accepted
            // pulses.
            sum += Peaks.Get(b + j) - Peaks.Get(b + last);
            last = j;
            ++accepted;
        }
    }
    int period = accepted == 0 ? 0 : ToInt(sum / accepted);
    // A period longer than a third of the record becomes the mean spacing S.Count / Feet.Count,
    // and anything still outside 1 to 200 becomes 100.
    if (S.Count / 3 < period)
        period = Div(S.Count, Feet.Count);
    if (period <= 0 || period > 200)
        period = 100;
    return period;
}

std::vector<char> OscillogramAnalysis::rejectBySpacing(const TTrend& S, int m) const
{
    const int count = Peaks.Count;
    std::vector<char> mask(static_cast<std::size_t>(std::max(count, 0)) + 1, 0);
    auto masked = [&mask](int i) -> char& { return mask[static_cast<std::size_t>(i)]; };

    // Toward systole two peaks closer than 2/3 of a period cannot both be
    // pulses; toward diastole the pulses are smaller and half a period is enough.
    const int forwardGap = 2 * Period / 3;
    // n is the last kept peak; of two peaks within the gap, the one with the smaller amplitude is
    // masked, and a tie masks i. Both gaps come from the member Period, so a Period of 90 gives 60
    // samples forward and 45 backward.
    int n = m;
    for (int i = m + 1; n >= 0 && n < count && i < count; ++i) {
        if (masked(n)) {
            ++n;
            continue;
        }
        if (Peaks.Get(i) - Peaks.Get(n) > forwardGap) {
            n = i;
        } else if (amplitude(S, n) < amplitude(S, i)) {
            masked(n) = 1;
            n = i;
        } else {
            masked(i) = 1;
        }
    }

    const int backwardGap = Period / 2;
    n = m;
    for (int i = m - 1; n >= 0 && n < count && i >= 0; --i) {
        if (masked(n)) {
            --n;
            continue;
        }
        if (Peaks.Get(n) - Peaks.Get(i) > backwardGap) {
            n = i;
        } else if (amplitude(S, n) < amplitude(S, i)) {
            masked(n) = 1;
            n = i;
        } else {
            masked(i) = 1;
        }
    }
    return mask;
}

// Drops masked entries from Peaks and Feet, then cuts S and P so the first kept foot becomes
// sample 0, adding that cut to StartShift, taking it from WorkLength and lowering every stored
// index by it.
void OscillogramAnalysis::compact(const std::vector<char>& mask, TTrend& S, TTrend& P)
{
    int w = 0;
    for (int i = 0; i < Peaks.Count && i < Feet.Count; ++i) {
        if (mask[static_cast<std::size_t>(i)])
            continue;
        Peaks.Data[static_cast<std::size_t>(w)] = Peaks.Data[static_cast<std::size_t>(i)];
        Feet.Data[static_cast<std::size_t>(w)] = Feet.Data[static_cast<std::size_t>(i)];
        ++w;
    }
    Peaks.Count = w;
    Feet.Count = w;
    const int f = Feet.Get(0);
    if (f != 0) {
        S.DeleteFirst(f);
        P.DeleteFirst(f);
        StartShift += f;
        WorkLength -= f;
        for (int i = 0; i < w; ++i) {
            Peaks.Data[static_cast<std::size_t>(i)] -= f;
            Feet.Data[static_cast<std::size_t>(i)] -= f;
        }
    }
}

void OscillogramAnalysis::refinePulses(const TTrend& S)
{
    for (int a = 1; a <= Peaks.Count - 2; ++a) {
        // Peak first: the largest value while within 8 samples or still rising.
        const int p = Peaks.Get(a);
        int best = p;
        int bestValue = S.Get(p);
        // Ties keep the earlier sample; S.Get(i - 1) is read only from p + 8 on, where the scan
        // goes on while the signal does not fall.
        for (int i = p; i < S.Count && (i < p + 8 || S.Get(i) >= S.Get(i - 1)); ++i) {
            const int v = S.Get(i);
            if (v > bestValue) {
                bestValue = v;
                best = i;
            }
        }
        Peaks.Set(a, best);

        // Foot: the sample farthest below the line from 5 samples before the
        // foot to the refined peak, along the integer line as drawn.
        const int f = Feet.Get(a);
        // Bresenham's line runs from (f-5, S[f-5]) to the refined peak; on a steep rising line
        // several points share one x, so each x is judged at its highest line point. Feet at 5 or
        // less stay as they are.
        if (f > 5) {
            int x0 = f - 5;
            int y0 = S.Get(x0);
            const int x1 = best;
            const int y1 = S.Get(best);
            const int dx = std::abs(x1 - x0);
            const int sx = x0 < x1 ? 1 : -1;
            const int dy = -std::abs(y1 - y0);
            const int sy = y0 < y1 ? 1 : -1;
            int err = dx + dy;
            int foot = x0; // the line's start when no sample lies below it
            int farthest = 0;
            for (;;) {
                const int dist = y0 - S.Get(x0);
                if (dist > farthest) {
                    farthest = dist;
                    foot = x0;
                }
                if (x0 == x1 && y0 == y1)
                    break;
                const int e2 = 2 * err;
                if (e2 >= dy) {
                    err += dy;
                    x0 += sx;
                }
                if (e2 <= dx) {
                    err += dx;
                    y0 += sy;
                }
            }
            Feet.Set(a, foot);
        }
    }
}

void OscillogramAnalysis::removeDuplicates(TTrend& S, TTrend& P)
{
    std::vector<char> mask(static_cast<std::size_t>(std::max(Peaks.Count, 0)) + 1, 0);
    // An entry sharing its peak or its foot with the next one is masked, so the later of the two
    // survives; compact then rebases the lists and signals.
    for (int i = 0; i <= Peaks.Count - 2; ++i)
        if (Peaks.Get(i) == Peaks.Get(i + 1) || Feet.Get(i) == Feet.Get(i + 1))
            mask[static_cast<std::size_t>(i)] = 1;
    compact(mask, S, P);
}

void OscillogramAnalysis::findTroughs(const TTrend& S)
{
    Troughs.Create(Peaks.Count);
    Troughs.Set(0, Feet.Get(0));
    for (int i = 1; i < Peaks.Count; ++i) {
        const int f = Feet.Get(i);
        int best = f;
        int bestValue = S.Get(f);
        // The scan runs back from the foot to just after the previous peak, and the strict test
        // keeps the lowest sample nearest the foot; trough 0 copies the start marker's foot.
        for (int x = f - 1; x >= Peaks.Get(i - 1) + 1; --x) {
            const int v = S.Get(x);
            if (v < bestValue) {
                bestValue = v;
                best = x;
            }
        }
        Troughs.Set(i, best);
    }
}

} // namespace tv
