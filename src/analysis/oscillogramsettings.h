#pragma once

namespace tv {

// The settings the oscillogram analysis reads (section "compute" of the
// settings file, plus the shortest analysable record chosen by the review
// window). Handed in by the caller; the analysis reads no global state.
struct OscillogramSettings {
    int MinAnPress = 13; // cuff pressure (mmHg) where the analysed window starts
    int noncp = 1;       // 1: a badly placed or too short window fails with -3
    int osccorr = 0;     // with osccorr2 = 0: enables the end-drop advice mark
    int osccorr2 = 0;    // > 0: the final order and spacing checks fail the analysis
    int Level = 1;       // 1: a systolic crossing at the end is moved one period on
    int MinPoints = 700; // 500 for infants of 1 to 12 months (review window decides)
};

// Result codes of the analysis.
namespace AnalysisCode {
inline constexpr int Ok = 0;
inline constexpr int NoList = -2;      // a working list could not be created
inline constexpr int BadWindow = -3;   // window placement/length, or final spacing check
inline constexpr int TooShort = -4;    // record shorter than MinPoints / short device buffer
inline constexpr int SeriesError = -6; // error mark after filtering
inline constexpr int Failed = -10;     // too few pulses/intervals, or an exception
inline constexpr int OutOfOrder = -13; // the four points out of order
} // namespace AnalysisCode

} // namespace tv
