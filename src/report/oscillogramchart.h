#pragma once

#include <QRectF>

class QFont;
class QPainter;

namespace tv {

struct OscillogramPicture;

// The layers of the oscillogram chart; any combination may be drawn.
enum OscillogramLayer : unsigned {
    LayerPressure = 1u << 0,     // cuff-pressure trend with its mmHg axis
    LayerPrimary = 1u << 1,      // the oscillation as recorded
    LayerTransformed = 1u << 2,  // the oscillation the pulses were found in
    LayerHighPassed = 1u << 3,   // the high-passed oscillation
    LayerEnvelopes = 1u << 4,    // upper (through the peaks) and lower (through the feet) envelope
    LayerPeaksFeet = 1u << 5,    // a dot on every pulse peak and foot
    LayerMarkers = 1u << 6,      // the four points and the correction cursor
    LayerLegend = 1u << 7,
    LayerAll = 0xFFu,
    // What the review window shows at first and the protocol prints.
    LayerStandard = LayerPressure | LayerTransformed | LayerEnvelopes | LayerPeaksFeet | LayerMarkers | LayerLegend,
};

// The part of the record on show, in sample positions: [from, to). A view with to <= from
// shows the whole record. Zoom and pan make new views; they never leave the record.
struct ChartView {
    double from = 0.0;
    double to = 0.0;
    unsigned layers = LayerStandard;

    // The range actually shown for a record of `length` samples.
    ChartView resolved(int length) const;
    // Zoomed by `factor` (< 1 closer, > 1 further) keeping the sample `anchor` where it is;
    // never closer than two seconds of signal.
    ChartView zoomed(int length, double anchor, double factor) const;
    // Moved by `samples` (positive: later), stopped at the record's ends.
    ChartView panned(int length, double samples) const;
};

// Draws the picture into `rect` with the painter's font for its labels: the oscillation
// band above, the cuff pressure below, a common time axis in seconds, the four markers
// (red when corrected by hand) and the correction cursor across both bands. Line widths
// follow the size of `rect`, so the same call is crisp on screen, on paper and in a PDF
// (everything is drawn as vectors). Long records are reduced to the lowest and highest
// sample per device pixel column, so 16,666 samples draw as fast as 1,000.
void draw_oscillogram(QPainter& painter, const QRectF& rect, const OscillogramPicture& picture,
                      const ChartView& view);

// The plotting area inside `rect` (without the axes and labels) for labels in `font`.
QRectF oscillogram_plot_area(const QRectF& rect, const QFont& font);
// The sample position under the horizontal coordinate `x` of a chart drawn in `rect`.
double oscillogram_sample_at(const QRectF& rect, const QFont& font, const ChartView& view, int length, double x);

}
