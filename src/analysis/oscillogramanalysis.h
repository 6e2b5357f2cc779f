#pragma once

#include "measurementvalues.h"
#include "oscillogramsettings.h"
#include "ttrend.h"

#include <string>
#include <vector>

namespace tv {

// One point of a fitted amplitude curve: sample position (cut series) and value.
struct CurvePoint {
    int x = 0;
    int y = 0;
};

// The oscillogram analysis and its working state. Analyze() cuts and filters
// the two series in place and writes into the measurement values; the pulse
// lists, trends, copies and fitted curves stay in this object until the next
// Analyze() so that a window can draw them and the index computation can read
// them. All positions are sample positions in the cut series (add StartShift
// for the position in the recording as decoded).
class OscillogramAnalysis {
public:
    // Returns 0 or a negative result code (AnalysisCode). An exception inside
    // (a division by zero, an integer overflow) gives -10; a failed allocation
    // of the pulse lists gives -2. A failed run leaves in `parm` what the steps
    // before the failure wrote (rise-time block, amp_deficit, rr_sd, period;
    // with -13/-3 of the final checks also the results); a caller that must
    // keep a record's stored results analyses a copy of its values.
    int Analyze(TTrend& S, TTrend& P, MeasurementValues& parm, const OscillogramSettings& settings);

    // Helpers over the analysed oscillation series. The forms without S use
    // the series given to the last Analyze(), which must still be alive (0
    // before any analysis). FootAmplitudeAt raises AnalysisError where the
    // two peaks around x coincide; TroughAmplitudeAt gives 0 there.
    int PulseAmplitude(const TTrend& S, int i) const;
    int TroughAmplitudeAt(const TTrend& S, int x) const;
    int FootAmplitudeAt(const TTrend& S, int x) const;
    int PulseAmplitude(int i) const { return S_ ? PulseAmplitude(*S_, i) : 0; }
    int TroughAmplitudeAt(int x) const { return S_ ? TroughAmplitudeAt(*S_, x) : 0; }
    int FootAmplitudeAt(int x) const { return S_ ? FootAmplitudeAt(*S_, x) : 0; }

    // Working state --------------------------------------------------------
    int StartShift = 0;  // samples removed from the front of the recorded series
    int WorkLength = 0;  // samples left
    TIndex Peaks, Feet;  // entry i of both belongs to pulse i
    TIndex Troughs;      // lowest sample before each pulse
    int Period = 0;      // pulse period, samples
    int MaxPulse = 0;    // pulse of largest oscillation area

    TTrend AmpTrend, AreaTrend, RiseTrend, FallTrend, PeakTrend;
    TTrend UpperEnvelope, LowerEnvelope;
    TTrend SmoothedCopy; // oscillation after the first smoothing
    TTrend HighPassCopy; // after the high-pass filter (colour 0xFF00FF)

    std::vector<CurvePoint> UpperCurve; // degree 4, diastolic ... systolic pulses
    std::vector<CurvePoint> LowerCurve; // degree 2, around the diastolic point
    int UpperCurveMax = 0;     // largest value of UpperCurve
    int UpperCurveMaxPos = 0;  // its (first) position
    int UpperRef = 0;
    int LowerRef = 0;

    int DiaPos = 0, MeanPos = 0, LatPos = 0, SysPos = 0;
    int LatIdx = 0, SysIdx = 0;
    double k = 0.95;     // lateral-point factor
    int Rate = 0;        // heart rate before the cap of 350
    bool LowPressure = false;
    bool AdviceMark0 = false; // end-drop advice

    // Diagnostic lines of the systolic correction; "clear" is the first.
    std::vector<std::string> Log;

    // The individual steps, in the order Analyze() runs them. They work on the
    // state above and are public so that each rule can be checked on a small
    // fixture; callers other than tests use Analyze().

    // Pulse lists (detection, period, spacing, refinement).
    void detectPulses(const TTrend& S, int from, int to, int hold, int rise);
    int findMaxPulse(const TTrend& S) const;
    int pulsePeriod(const TTrend& S, int m) const;
    std::vector<char> rejectBySpacing(const TTrend& S, int m) const;
    void compact(const std::vector<char>& mask, TTrend& S, TTrend& P);
    void refinePulses(const TTrend& S);
    void removeDuplicates(TTrend& S, TTrend& P);
    void findTroughs(const TTrend& S);

    // Trends and points.
    void buildTrends(const TTrend& S);
    void correctBaseline(TTrend& S);
    bool endDrop(const TTrend& S, const TTrend& P) const;
    int findPoints(const TTrend& S, const OscillogramSettings& st);
    int crossing(const TTrend& T1, const TTrend& T2, const TIndex& X, int direction, int from, int to) const;
    void riseTimeBlock(const TTrend& P, MeasurementValues& parm);
    int fitCurves(const TTrend& S, MeasurementValues& parm);
    void systolicFallbacks(const TTrend& S);
    int intervalsAndLateral(TTrend& S, const TTrend& P, MeasurementValues& parm);
    void systolicCorrection(const TTrend& S, const TTrend& P);
    int amplitude(const TTrend& S, int i) const;
    int referencePulse(const TTrend& S) const;

private:
    void reset();
    int run(TTrend& S, TTrend& P, MeasurementValues& parm, const OscillogramSettings& st);
    // The blocks of run(), in order; an int result is 0 or the code that ends the analysis.
    bool isLowPressureRecord(const TTrend& P, const MeasurementValues& parm) const;
    int cutToInflation(TTrend& S, TTrend& P, const OscillogramSettings& st);
    int filterSeries(TTrend& S, TTrend& P);
    void findPulses(TTrend& S, TTrend& P);
    void writeResults(const TTrend& P, MeasurementValues& parm) const;
    int strictChecks() const;

    const TTrend* S_ = nullptr;
    int ampNs_ = 0, ampM_ = 0;
};

// Steepest secant slope from sample a to sample b (negated quotients for a
// falling slope); 0 when nothing is steeper than flat.
int SteepestSlope(const TTrend& S, int a, int b, bool falling);
// The integer straight line through (xa, ya) and (xb, yb) at x:
// ya + (yb - ya) * (x - xa) div (xb - xa).
int LineAt(int xa, int ya, int xb, int yb, int x);

// Lateral candidate pulse from the smoothed, normalised upper envelope.
int LateralIndex(const TTrend& upper);
// Systolic candidate pulse: farthest below the chord of the peak trend
// between the lateral candidate and the last pulse (the next pulse when none).
int SystolicIndex(const TTrend& peakTrend, const TIndex& peaks, int latIdx);

// Where the (scaled) rise-steepness trend crosses the upper envelope walking
// from maxPulse to sysIdx, as a sample position between two peaks.
int RiseCrossing(const TTrend& rise, const TTrend& upper, const TIndex& peaks, int maxPulse, int sysIdx);

// The analysis as the system calls it: runs `analysis` on the record's series.
int AnalyzeOscillogram(OscillogramAnalysis& analysis, TTrend& S, TTrend& P, MeasurementValues& parm,
                       const OscillogramSettings& settings);

} // namespace tv
