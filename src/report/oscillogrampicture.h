#pragma once

#include <array>
#include <vector>

namespace tv {

class OscillogramAnalysis;
class TTrend;
struct MeasurementValues;

// What the oscillogram chart draws, taken out of one analysis so that the screen, the print
// preview and the PDF draw the same thing without holding the analysis. Every position is a
// sample of the analysed (cut) record, the positions in which the four points `p_dk`, `p_mk`,
// `p_sik`, `p_syk` are stored; at 100 samples per second a position × 0.01 is the time in
// seconds the marker correction works in.
struct OscillogramPicture {
    std::vector<int> pressure;     // cuff pressure, mmHg
    std::vector<int> transformed;  // the oscillation as the analysis found its pulses in
    std::vector<int> highPassed;   // after the high-pass filter, before normalising
    std::vector<int> primary;      // the oscillation as recorded (empty where it is not aligned)
    std::vector<int> peaks, feet;  // pulse peaks and feet (entry i of both is pulse i)
    // The four points: diastolic, mean, lateral, systolic (0: not placed) and their pressures.
    std::array<int, 4> markers{};
    std::array<int, 4> markerPressure{};
    // Points shown red: moved by hand further than the automatic tolerance.
    std::array<bool, 4> corrected{};
    // The correction cursor: the candidate position of the marker being moved (1..4), -1 none.
    int cursor = -1;
    int cursorMarker = 0;
    int samplesPerSecond = 100;

    int length() const { return static_cast<int>(pressure.size()); }
    bool empty() const { return pressure.empty(); }
    // Cuff pressure at a position, 0 outside the record.
    int pressureAt(int position) const;
};

// Builds the picture from a finished analysis: `oscillation` and `pressure` are the series
// the analysis cut and filtered in place, `recorded` the oscillation as decoded before it
// (may be empty), `points` the record whose four points are drawn (the stored ones, possibly
// corrected, not necessarily the automatic ones).
OscillogramPicture oscillogram_picture(const OscillogramAnalysis& analysis, const TTrend& oscillation,
                                       const TTrend& pressure, const TTrend& recorded,
                                       const MeasurementValues& points);

}
