#include "oscillogramanalysis.h"

#include "arith.h"
#include "finalpressure.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace tv {

void OscillogramAnalysis::reset()
{
    StartShift = 0;
    WorkLength = 0;
    Peaks = TIndex();
    Feet = TIndex();
    Troughs = TIndex();
    Period = 0;
    MaxPulse = 0;
    AmpTrend = TTrend();
    AreaTrend = TTrend();
    RiseTrend = TTrend();
    FallTrend = TTrend();
    PeakTrend = TTrend();
    UpperEnvelope = TTrend();
    LowerEnvelope = TTrend();
    SmoothedCopy = TTrend();
    HighPassCopy = TTrend();
    UpperCurve.clear();
    LowerCurve.clear();
    UpperCurveMax = 0;
    UpperCurveMaxPos = 0;
    UpperRef = 0;
    LowerRef = 0;
    DiaPos = MeanPos = LatPos = SysPos = 0;
    LatIdx = SysIdx = 0;
    k = 0.95;
    Rate = 0;
    LowPressure = false;
    AdviceMark0 = false;
    Log.clear();
    ampNs_ = 0;
    ampM_ = 0;
}

int OscillogramAnalysis::Analyze(TTrend& S, TTrend& P, MeasurementValues& parm, const OscillogramSettings& settings)
{
    reset();
    S_ = &S;
    try {
        return run(S, P, parm, settings);
    } catch (const std::bad_alloc&) {
        return AnalysisCode::NoList;
    } catch (const AnalysisError&) {
        return AnalysisCode::Failed;
    } catch (const std::exception&) {
        // Any other failure inside the analysis is its exception as well.
        return AnalysisCode::Failed;
    }
}

int AnalyzeOscillogram(OscillogramAnalysis& analysis, TTrend& S, TTrend& P, MeasurementValues& parm,
                       const OscillogramSettings& settings)
{
    return analysis.Analyze(S, P, parm, settings);
}

bool OscillogramAnalysis::endDrop(const TTrend& S, const TTrend& P) const
{
    // A pulse more than twice the next one, in the cuffed part of the record
    // but not among the last four pulses: the oscillations broke off.
    for (int i = Peaks.Count - 5; i >= 2; --i)
        if (P.Get(Peaks.Get(i)) > 13 && S.Get(Peaks.Get(i)) > 2LL * S.Get(Peaks.Get(i + 1)))
            return true;
    return false;
}

bool OscillogramAnalysis::isLowPressureRecord(const TTrend& P, const MeasurementValues& parm) const
{
    // Judged on the pressure as decoded, before any cut.
    const int at = P.Count - 150;
    const int p150 = (P.HasArray() && at >= 0 && at < P.Count) ? P.Data[static_cast<std::size_t>(at)] : 0;
    return p150 <= 100 || parm.stored_low_pressure || parm.p_si == -2;
}

int OscillogramAnalysis::cutToInflation(TTrend& S, TTrend& P, const OscillogramSettings& st)
{
    const bool noncp = st.noncp == 1;
    const int N = S.Count;

    // The window starts at two consecutive samples at MinAnPress.
    int s = N - 1;
    for (int i = 0; i <= N - 2; ++i) {
        if (P.Get(i) >= st.MinAnPress && P.Get(i + 1) >= st.MinAnPress) {
            s = i;
            break;
        }
    }
    if (N / 2 < s && noncp)
        return AnalysisCode::BadWindow;

    // It ends at the last sample of the run at most 300 mmHg, or at the
    // release of the cuff when that comes after the shortest record.
    int e = s;
    if (P.Get(s) <= 300) {
        e = s;
        while (e + 1 <= N - 1 && P.Get(e + 1) <= 300)
            ++e;
    }
    int result = 0;
    for (int i = s + 1; i <= e - 1; ++i) {
        if (P.Get(i) - P.Get(i - 1) < -50) {
            if (i - s >= st.MinPoints) {
                e = i;
                break;
            }
            if (noncp)
                result = AnalysisCode::BadWindow;
        }
    }
    if (result == AnalysisCode::BadWindow || (e - s < st.MinPoints && noncp))
        return AnalysisCode::BadWindow;

    S.DeleteFirst(s);
    P.DeleteFirst(s);
    S.Count = e - s;
    P.Count = e - s;
    S.UpdateMinMax();
    P.UpdateMinMax();
    StartShift += s;
    WorkLength -= s;
    return 0;
}

int OscillogramAnalysis::filterSeries(TTrend& S, TTrend& P)
{
    S.Smooth12();
    SmoothedCopy = S;
    SmoothedCopy.StartSample = StartShift;
    if (S.Error != 0 || P.Error != 0)
        return AnalysisCode::SeriesError;
    S.HighPass100();
    S.Normalize();
    // The pressure loses 50 samples at each end to its smoother's edges.
    P.Smooth12();
    P.DeleteFirst(50);
    P.DropLast(50);
    StartShift += 50;
    WorkLength -= 100;
    HighPassCopy = S;
    HighPassCopy.StartSample = StartShift;
    HighPassCopy.Color = 0xFF00FF;
    if (S.Error != 0 || P.Error != 0)
        return AnalysisCode::SeriesError;
    return 0;
}

void OscillogramAnalysis::findPulses(TTrend& S, TTrend& P)
{
    detectPulses(S, 0, S.Count, 2, 1);
    const int m = findMaxPulse(S);
    Period = pulsePeriod(S, m);
    P.RunningMean(2 * Period);

    const std::vector<char> mask = rejectBySpacing(S, m);
    compact(mask, S, P);
    refinePulses(S);
    removeDuplicates(S, P);
    findTroughs(S);
}

void OscillogramAnalysis::writeResults(const TTrend& P, MeasurementValues& parm) const
{
    // A fresh device record marks where the cuff passed the final pressures.
    if (parm.store_dt) {
        const int startP = Round(FinalDiastolicPressure(P.Get(DiaPos)));
        const int endP = Round(FinalSystolicPressure(P.Get(SysPos)));
        if (parm.start_idx == 0) {
            for (int i = 0; i < P.Count; ++i)
                if (P.Get(i) == startP) {
                    parm.start_idx = i;
                    break;
                }
        }
        if (parm.end_idx == 0) {
            for (int i = 0; i < P.Count; ++i)
                if (P.Get(i) == endP) {
                    parm.end_idx = i;
                    break;
                }
        }
    }
    parm.m_p = std::min(Rate, 350);
    parm.amp_ns = ampNs_;
    parm.amp_m = ampM_;
    // A stored measurement keeps its (possibly hand-edited) points; prz_k
    // tells whether the analysis would have put them elsewhere.
    if (parm.store_dt || (parm.p_dk == 0 && parm.p_mk == 0 && parm.p_sik == 0 && parm.p_syk == 0)) {
        parm.p_dk = DiaPos;
        parm.p_mk = MeanPos;
        parm.p_sik = LatPos;
        parm.p_syk = SysPos;
        parm.p_d = P.Get(DiaPos);
        parm.p_m = P.Get(MeanPos);
        parm.p_si = P.Get(LatPos);
        parm.p_sy = P.Get(SysPos);
        parm.prz_k = false;
    } else {
        parm.prz_k = parm.p_dk != DiaPos || parm.p_mk != MeanPos || parm.p_sik != LatPos || parm.p_syk != SysPos;
    }
}

int OscillogramAnalysis::strictChecks() const
{
    if (!(DiaPos <= MeanPos && MeanPos <= LatPos && LatPos <= SysPos))
        return AnalysisCode::OutOfOrder;
    if (DiaPos < 100 || MeanPos < 300 || LatPos < 500 || SysPos < 700 || SysPos - DiaPos < 300)
        return AnalysisCode::BadWindow;
    return AnalysisCode::Ok;
}

int OscillogramAnalysis::run(TTrend& S, TTrend& P, MeasurementValues& parm, const OscillogramSettings& st)
{
    const int N = S.Count;
    if (N < st.MinPoints)
        return AnalysisCode::TooShort;
    StartShift = 0;
    WorkLength = N;
    S.UpdateMinMax();
    LowPressure = isLowPressureRecord(P, parm);

    if (const int r = cutToInflation(S, P, st); r != 0)
        return r;
    // The pulse lists are sized on the whole record.
    Peaks.Create(N / 10 + 1);
    Feet.Create(N / 10 + 1);
    if (const int r = filterSeries(S, P); r != 0)
        return r;
    findPulses(S, P);

    buildTrends(S);
    correctBaseline(S);
    if (st.osccorr == 1 && st.osccorr2 == 0 && endDrop(S, P))
        AdviceMark0 = true;
    if (const int r = findPoints(S, st); r != 0)
        return r;

    // The rise-time block never fails the analysis.
    if (!LowPressure) {
        try {
            riseTimeBlock(P, parm);
        } catch (const AnalysisError&) {
        }
    }

    if (const int r = fitCurves(S, parm); r != 0)
        return r;
    systolicFallbacks(S);
    if (const int r = intervalsAndLateral(S, P, parm); r != 0)
        return r;
    systolicCorrection(S, P);

    writeResults(P, parm);
    return st.osccorr2 > 0 ? strictChecks() : AnalysisCode::Ok;
}

} // namespace tv
