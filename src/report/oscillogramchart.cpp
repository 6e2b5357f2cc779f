/*
 * Paints an OscillogramPicture with QPainter onto any device, screen or printer, and provides
 * ChartView arithmetic for zooming and panning over sample indices. draw_oscillogram splits the
 * plot area into an oscillation band and, when the pressure layer is on, a cuff-pressure band
 * below it. Both bands share one sample-to-x mapping taken from the resolved view, while each
 * trace gets its own vertical Mapping. Everything inside the plot is clipped; pressure labels,
 * marker names and the legend are drawn after the clip is lifted. oscillogram_plot_area and
 * oscillogram_sample_at repeat the same layout, so a mouse x can be turned back into a sample.
 */
#include "report/oscillogramchart.h"

#include "core/translation.h"
#include "report/oscillogrampicture.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tv {

namespace {

// Less than two seconds of signal shows no pulse shape worth the zoom.
constexpr double kMinimumSpan = 200.0;

// One colour per layer and marker state; the legend below reuses the trace colours.
const QColor kPressureColour(0, 100, 0);
const QColor kPrimaryColour(150, 150, 150);
const QColor kTransformedColour(0, 0, 160);
const QColor kHighPassColour(255, 0, 255);  // the colour the analysis gives its high-passed copy
const QColor kUpperColour(230, 120, 0);
const QColor kLowerColour(0, 150, 150);
const QColor kPeakColour(200, 0, 0);
const QColor kFootColour(0, 130, 0);
const QColor kMarkerColour(0, 0, 0);
const QColor kCorrectedColour(230, 0, 0);
const QColor kCursorColour(0, 120, 255);
const QColor kGridColour(225, 225, 225);
const QColor kAxisColour(60, 60, 60);

// Labels of the four markers, indexed like pic.markers and pic.corrected; they are translated when
// drawn.
const char* const kMarkerNames[4] = {TV_TR_NOOP("Dia"), TV_TR_NOOP("Mean"), TV_TR_NOOP("Lat"), TV_TR_NOOP("Sys")};

// The margins scale with the font. The left leaves room for three-digit pressure labels plus the
// rotated mmHg title, the top for two rows of marker labels, and the bottom for time ticks and the
// seconds label.
QRectF plot_area(const QRectF& rect, const QFontMetricsF& fm)
{
    const double left = fm.horizontalAdvance(QStringLiteral("000")) + fm.height() * 1.6;
    const double top = fm.height() * 2.4;  // two rows of marker labels
    const double bottom = fm.height() * 1.8;
    const double right = fm.height() * 0.6;
    return rect.adjusted(left, top, -right, -bottom);
}

// Nice step for ticks: 1, 2 or 5 times a power of ten, at least `minimum`.
double nice_step(double minimum)
{
    // For example, 0.37 gives p = 0.1, and the first of 0.1, 0.2, 0.5 that reaches 0.37 is 0.5; 3
    // gives p = 1 and returns 5.
    if (minimum <= 0)
        return 1.0;
    const double p = std::pow(10.0, std::floor(std::log10(minimum)));
    for (const double m : {1.0, 2.0, 5.0, 10.0})
        if (m * p >= minimum)
            return m * p;
    return 10.0 * p;
}

// Linear maps from sample index to x and from value to y, with y flipped so higher values go up.
// Callers keep from < to and low < high, which resolved() and visible_range provide.
struct Mapping {
    QRectF band;
    double from = 0.0, to = 1.0;  // samples
    double low = 0.0, high = 1.0; // values

    double x(double sample) const { return band.left() + (sample - from) / (to - from) * band.width(); }
    double y(double value) const { return band.bottom() - (value - low) / (high - low) * band.height(); }
};

// Lowest and highest value of the visible part, padded so that the trace does not touch the
// band's edges; a flat trace gets a range of its own.
std::pair<double, double> visible_range(const std::vector<int>& values, int first, int last)
{
    // An empty trace or an empty range gets a nominal 0..1.
    if (values.empty() || first > last)
        return {0.0, 1.0};
    const auto [lo, hi] = std::minmax_element(values.begin() + first, values.begin() + last + 1);
    double low = *lo, high = *hi;
    // A range under 1 is widened by 1 each way. For example, all values at 50 give 49..51, and the
    // 5% pad then makes it 48.9..51.1.
    if (high - low < 1.0) {
        low -= 1.0;
        high += 1.0;
    }
    const double pad = (high - low) * 0.05;
    return {low - pad, high + pad};
}

// The trace as a polyline; where several samples share a pixel column only their lowest and
// highest value (in the order they come) are kept, which looks the same and stays fast.
QPolygonF trace(const std::vector<int>& values, const Mapping& m, int first, int last, double pixels)
{
    QPolygonF line;
    // perPixel is samples per device column; up to 2 per column, every sample is drawn as it is.
    const double perPixel = (m.to - m.from) / std::max(pixels, 1.0);
    if (perPixel <= 2.0) {
        line.reserve(last - first + 1);
        for (int i = first; i <= last; ++i)
            line.append(QPointF(m.x(i), m.y(values[static_cast<std::size_t>(i)])));
        return line;
    }
    line.reserve(static_cast<qsizetype>(2 * pixels + 4));
    int i = first;
    while (i <= last) {
        // column is the device column of sample i, and end is the last sample falling in it,
        // capped at last.
        const int column = static_cast<int>((i - m.from) / perPixel);
        const int end = std::min(last, static_cast<int>(m.from + (column + 1) * perPixel));
        int lo = i, hi = i;
        for (int j = i; j <= end; ++j) {
            const int v = values[static_cast<std::size_t>(j)];
            if (v < values[static_cast<std::size_t>(lo)])
                lo = j;
            if (v > values[static_cast<std::size_t>(hi)])
                hi = j;
        }
        // The minimum and maximum are appended in sample order, so the polyline keeps running
        // forward in time.
        const int a = std::min(lo, hi), b = std::max(lo, hi);
        line.append(QPointF(m.x(a), m.y(values[static_cast<std::size_t>(a)])));
        if (b != a)
            line.append(QPointF(m.x(b), m.y(values[static_cast<std::size_t>(b)])));
        // Guarantees progress even when rounding puts end before i.
        i = std::max(end + 1, i + 1);
    }
    return line;
}

void draw_trace(QPainter& p, const std::vector<int>& values, const Mapping& m, int first, int last, const QPen& pen)
{
    if (values.empty() || first > last)
        return;
    p.setPen(pen);
    // Columns of the device, not of the painter's coordinates: a printer has many more.
    const double scale = std::hypot(p.worldTransform().m11(), p.worldTransform().m12()) * p.device()->devicePixelRatioF();
    p.drawPolyline(trace(values, m, first, last, m.band.width() * std::max(scale, 0.01)));
}

void draw_envelope(QPainter& p, const std::vector<int>& positions, const std::vector<int>& values, const Mapping& m,
                   const QPen& pen)
{
    QPolygonF line;
    // Joins the transformed signal's values at the given positions, skipping any position outside
    // the signal; anything past the view is cut by the clip.
    for (const int x : positions)
        if (x >= 0 && x < static_cast<int>(values.size()))
            line.append(QPointF(m.x(x), m.y(values[static_cast<std::size_t>(x)])));
    p.setPen(pen);
    p.drawPolyline(line);
}

void draw_dots(QPainter& p, const std::vector<int>& positions, const std::vector<int>& values, const Mapping& m,
               const QColor& colour, double radius)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // Only positions inside the view and inside the signal get a dot.
    for (const int x : positions)
        if (x >= m.from && x <= m.to && x < static_cast<int>(values.size()))
            p.drawEllipse(QPointF(m.x(x), m.y(values[static_cast<std::size_t>(x)])), radius, radius);
    p.setBrush(Qt::NoBrush);
}

}  // namespace

// Fits the view into samples 0..length-1. An empty or reversed view shows the whole signal, a span
// wider than the signal shrinks to it, and the window slides inside. For example, with length
// 1001, from 900 and to 1200: whole is 1000, span 300, and from is clamped to 700 with to at 1000.
ChartView ChartView::resolved(int length) const
{
    ChartView v = *this;
    // Even a length of 0 or 1 gives a whole of 1, which keeps the span positive.
    const double whole = std::max(length - 1, 1);
    if (v.to <= v.from) {
        v.from = 0.0;
        v.to = whole;
    }
    const double span = std::min(v.to - v.from, whole);
    v.from = std::clamp(v.from, 0.0, whole - span);
    v.to = v.from + span;
    return v;
}

ChartView ChartView::zoomed(int length, double anchor, double factor) const
{
    const ChartView r = resolved(length);
    const double whole = std::max(length - 1, 1);
    // The new span is the old one times factor, kept between kMinimumSpan (or the whole signal if
    // shorter) and the whole. The anchor keeps its share of the window: for view 0..1000, anchor
    // 250 and factor 0.5, the span is 500, the share 0.25, and the result is 125..625.
    const double span = std::clamp((r.to - r.from) * factor, std::min(kMinimumSpan, whole), whole);
    const double share = r.to > r.from ? (anchor - r.from) / (r.to - r.from) : 0.5;
    ChartView v = r;
    v.from = anchor - share * span;
    v.to = v.from + span;
    return v.resolved(length);
}

ChartView ChartView::panned(int length, double samples) const
{
    ChartView v = resolved(length);
    v.from += samples;
    v.to += samples;
    // A pan past the start stops at 0 with the span kept; resolved() handles the far end.
    if (v.from < 0) {
        v.to -= v.from;
        v.from = 0;
    }
    return v.resolved(length);
}

QRectF oscillogram_plot_area(const QRectF& rect, const QFont& font)
{
    return plot_area(rect, QFontMetricsF(font));
}

// The inverse of the drawing's time mapping, valid only with the same rect and font as the
// drawing. A collapsed area returns the view's start.
double oscillogram_sample_at(const QRectF& rect, const QFont& font, const ChartView& view, int length, double x)
{
    const QRectF area = oscillogram_plot_area(rect, font);
    const ChartView v = view.resolved(length);
    if (area.width() <= 0)
        return v.from;
    return v.from + (x - area.left()) / area.width() * (v.to - v.from);
}

void draw_oscillogram(QPainter& p, const QRectF& rect, const OscillogramPicture& pic, const ChartView& view)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // Metrics are taken for the target device, so margins and text sizes match on a printer as
    // well.
    const QFontMetricsF fm(p.font(), p.device());
    const QRectF area = plot_area(rect, fm);
    // One line unit, a little over a pixel on screen and a fine but visible line on paper.
    const double u = std::max(1.0, std::min(rect.width(), rect.height()) / 350.0);
    p.fillRect(rect, Qt::white);
    // An empty picture or a plot smaller than 10 units shows only the notice.
    if (pic.empty() || area.width() < 10 || area.height() < 10) {
        p.setPen(kAxisColour);
        p.drawText(rect, Qt::AlignCenter, translate("No signal"));
        p.restore();
        return;
    }

    const ChartView v = view.resolved(pic.length());
    const int n = pic.length();
    // The integer sample range covering the view, clamped to the signal; every trace is drawn from
    // first to last.
    const int first = std::clamp(static_cast<int>(std::floor(v.from)), 0, n - 1);
    const int last = std::clamp(static_cast<int>(std::ceil(v.to)), 0, n - 1);
    const bool showPressure = (v.layers & LayerPressure) != 0;
    const double gap = fm.height() * 0.4;
    // With the pressure band, the oscillations take 55% of the height, and the rest minus the gap
    // goes to pressure.
    const double oscHeight = showPressure ? area.height() * 0.55 : area.height();
    const QRectF oscBand(area.left(), area.top(), area.width(), oscHeight);
    const QRectF pressBand(area.left(), oscBand.bottom() + gap, area.width(), area.bottom() - oscBand.bottom() - gap);

    // Time grid and axis, common to both bands.
    const double perSecond = pic.samplesPerSecond > 0 ? pic.samplesPerSecond : 100;
    const double seconds = (v.to - v.from) / perSecond;
    // The tick step leaves about five digits' width between labels. For example, 10 s over 500 px
    // at 40 px per "00000" wants 0.8 s, so ticks fall every 1 s.
    const double step = nice_step(seconds * fm.horizontalAdvance(QStringLiteral("00000")) / area.width());
    const Mapping timeMap{area, v.from, v.to, 0, 1};
    // The first tick is the first multiple of step at or after the view's start; the epsilon keeps
    // a tick that falls exactly on the end.
    for (double t = std::ceil(v.from / perSecond / step) * step; t * perSecond <= v.to + 1e-9; t += step) {
        const double x = timeMap.x(t * perSecond);
        p.setPen(QPen(kGridColour, u * 0.7));
        p.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        p.setPen(QPen(kAxisColour, u));
        p.drawLine(QPointF(x, area.bottom()), QPointF(x, area.bottom() + fm.height() * 0.25));
        const QString label = QString::number(t, 'g', 6);
        p.drawText(QRectF(x - fm.height() * 3, area.bottom() + fm.height() * 0.25, fm.height() * 6, fm.height()),
                   Qt::AlignHCenter | Qt::AlignTop, label);
    }
    p.setPen(kAxisColour);
    p.drawText(QRectF(area.right() - fm.height() * 6, area.bottom() + fm.height() * 0.8, fm.height() * 6, fm.height()),
               Qt::AlignRight | Qt::AlignTop, translate("s"));

    p.save();
    // The clip is widened by one line unit so the band frames are not cut in half.
    p.setClipRect(area.adjusted(-u, -u, u, u));

    // Oscillation band: each trace on its own scale, the envelopes and dots on the transformed one.
    p.setPen(QPen(kAxisColour, u * 0.7));
    p.drawRect(oscBand);
    // Each trace is scaled to its own visible minimum and maximum, so traces of very different
    // sizes fill the band alike.
    const auto scaled = [&](const std::vector<int>& values) {
        const auto [low, high] = visible_range(values, first, last);
        return Mapping{oscBand, v.from, v.to, low, high};
    };
    if ((v.layers & LayerPrimary) && !pic.primary.empty())
        draw_trace(p, pic.primary, scaled(pic.primary), first, last, QPen(kPrimaryColour, u));
    if ((v.layers & LayerHighPassed) && !pic.highPassed.empty())
        draw_trace(p, pic.highPassed, scaled(pic.highPassed), first, last, QPen(kHighPassColour, u));
    // Computed even when the transformed layer is hidden, because the envelopes and dots are
    // placed on its scale.
    const Mapping osc = scaled(pic.transformed);
    if (v.layers & LayerTransformed)
        draw_trace(p, pic.transformed, osc, first, last, QPen(kTransformedColour, u));
    if (v.layers & LayerEnvelopes) {
        draw_envelope(p, pic.peaks, pic.transformed, osc, QPen(kUpperColour, u * 1.5));
        draw_envelope(p, pic.feet, pic.transformed, osc, QPen(kLowerColour, u * 1.5));
    }
    if (v.layers & LayerPeaksFeet) {
        draw_dots(p, pic.peaks, pic.transformed, osc, kPeakColour, u * 1.8);
        draw_dots(p, pic.feet, pic.transformed, osc, kFootColour, u * 1.8);
    }

    // Pressure band with its mmHg axis from 0.
    Mapping press{pressBand, v.from, v.to, 0, 1};
    double pstep = 10;
    if (showPressure) {
        const auto [lo, hi] = std::minmax_element(pic.pressure.begin() + first, pic.pressure.begin() + last + 1);
        // The span is at least 10 mmHg: the lower end is taken no higher than hi - 10. The step
        // below leaves about 1.5 text lines between labels.
        const double spanMm = std::max(*hi - std::min(*lo, *hi - 10), 10);
        pstep = nice_step(spanMm * fm.height() * 1.5 / std::max(pressBand.height(), 1.0));
        // From 0 while that costs little room, else from the lowest pressure on show (zoomed in).
        press.low = *lo < 3 * pstep ? 0.0 : std::floor(*lo / pstep) * pstep;
        // High is rounded up to a step and kept at least one step above low.
        press.high = std::max(std::ceil(*hi / pstep) * pstep, press.low + pstep);
        for (double mm = press.low; mm <= press.high + 1e-9; mm += pstep) {
            const double y = press.y(mm);
            p.setPen(QPen(kGridColour, u * 0.7));
            p.drawLine(QPointF(pressBand.left(), y), QPointF(pressBand.right(), y));
        }
        p.setPen(QPen(kAxisColour, u * 0.7));
        p.drawRect(pressBand);
        draw_trace(p, pic.pressure, press, first, last, QPen(kPressureColour, u * 1.3));
    }

    // The four points and the cursor across both bands.
    if (v.layers & LayerMarkers) {
        for (std::size_t i = 0; i < 4; ++i) {
            const int x = pic.markers[i];
            // A marker at 0 or below counts as not set, and markers outside the view are skipped;
            // the label pass below applies the same test.
            if (x <= 0 || x < v.from || x > v.to)
                continue;
            // Corrected markers are drawn in their own colour, both as lines and as labels.
            const QColor colour = pic.corrected[i] ? kCorrectedColour : kMarkerColour;
            const double px = timeMap.x(x);
            p.setPen(QPen(colour, u * 1.2));
            p.drawLine(QPointF(px, area.top()), QPointF(px, area.bottom()));
            if (showPressure) {
                p.setPen(Qt::NoPen);
                p.setBrush(colour);
                // A dot marks the cuff pressure at the marker's sample on the pressure trace.
                p.drawEllipse(QPointF(px, press.y(pic.pressureAt(x))), u * 2.5, u * 2.5);
                p.setBrush(Qt::NoBrush);
            }
        }
        if (pic.cursor >= 0 && pic.cursor >= v.from && pic.cursor <= v.to) {
            const double px = timeMap.x(pic.cursor);
            p.setPen(QPen(kCursorColour, u * 1.5, Qt::DashLine));
            p.drawLine(QPointF(px, area.top()), QPointF(px, area.bottom()));
        }
    }
    p.restore();

    // Labels outside the clip: pressure ticks, marker names above the plot, the legend.
    if (showPressure) {
        p.setPen(kAxisColour);
        for (double mm = press.low; mm <= press.high + 1e-9; mm += pstep) {
            const double y = press.y(mm);
            // Tick labels are right-aligned into the left margin, level with their grid lines.
            p.drawText(QRectF(rect.left(), y - fm.height() / 2, area.left() - rect.left() - fm.height() * 0.3, fm.height()),
                       Qt::AlignRight | Qt::AlignVCenter, QString::number(mm, 'g', 6));
        }
        p.save();
        // Rotates about the left edge at the band's middle, so the mmHg title reads upward
        // alongside the band.
        p.translate(rect.left() + fm.height() * 0.1, pressBand.center().y());
        p.rotate(-90);
        p.drawText(QRectF(-pressBand.height() / 2, 0, pressBand.height(), fm.height()), Qt::AlignCenter,
                   translate("mmHg"));
        p.restore();
    }
    if (v.layers & LayerMarkers) {
        // Neighbouring points are often close: a label that would overlap the one before it
        // goes to the upper row.
        std::vector<QRectF> placed;
        for (std::size_t i = 0; i < 4; ++i) {
            const int x = pic.markers[i];
            if (x <= 0 || x < v.from || x > v.to)
                continue;
            const double px = timeMap.x(x);
            p.setPen(pic.corrected[i] ? kCorrectedColour : kMarkerColour);
            const QString text = translate(kMarkerNames[i]) + QLatin1Char(' ') + QString::number(pic.markerPressure[i]);
            const double w = fm.horizontalAdvance(text) + fm.height() * 0.3;
            // Each label is centred on its marker, kept inside the rect, and starts in the lower
            // row just above the plot.
            QRectF box(std::clamp(px - w / 2, rect.left(), rect.right() - w), area.top() - fm.height() * 1.1, w, fm.height());
            // A box that meets any earlier box moves to the upper row; there are only these two
            // rows.
            for (const QRectF& other : placed)
                if (other.intersects(box))
                    box.moveTop(area.top() - fm.height() * 2.2);
            placed.push_back(box);
            p.drawText(box, Qt::AlignCenter, text);
        }
        // The cursor's pressure value is shown only when the pressure band is drawn.
        if (pic.cursor >= 0 && pic.cursor >= v.from && pic.cursor <= v.to && showPressure) {
            const double px = timeMap.x(pic.cursor);
            const QString text = QString::number(pic.pressureAt(pic.cursor));
            p.setPen(kCursorColour);
            p.drawText(QRectF(px + fm.height() * 0.2, pressBand.top(), fm.horizontalAdvance(text) + fm.height(), fm.height()),
                       Qt::AlignLeft | Qt::AlignTop, text);
        }
    }
    if (v.layers & LayerLegend) {
        struct Entry {
            unsigned layer;
            const char* name;
            QColor colour;
        };
        // The envelopes flag yields two entries, one per envelope colour; markers and dots have no
        // entry.
        const Entry entries[] = {
            {LayerPrimary, TV_TR_NOOP("recorded"), kPrimaryColour},
            {LayerTransformed, TV_TR_NOOP("oscillogram"), kTransformedColour},
            {LayerHighPassed, TV_TR_NOOP("high-pass"), kHighPassColour},
            {LayerEnvelopes, TV_TR_NOOP("upper envelope"), kUpperColour},
            {LayerEnvelopes, TV_TR_NOOP("lower envelope"), kLowerColour},
            {LayerPressure, TV_TR_NOOP("cuff pressure"), kPressureColour},
        };
        // Total legend width: each shown name plus a gap of 0.8 line heights.
        double width = 0;
        for (const Entry& e : entries)
            if (v.layers & e.layer)
                width += fm.horizontalAdvance(translate(e.name)) + fm.height() * 0.8;
        if (width > 0) {
            // On a white ground, in the corner the traces leave free: the cuff pressure rises
            // to the right, so the pressure band's lower right (or the oscillation band's top
            // right when the pressure is not drawn).
            const QRectF band = showPressure ? pressBand : oscBand;
            double x = band.right() - width - fm.height() * 0.2;
            const double y = showPressure ? band.bottom() - fm.height() * 1.25 : band.top() + fm.height() * 0.15;
            // A nearly opaque white ground keeps the legend readable over any trace beneath it.
            p.fillRect(QRectF(x, y, width, fm.height()), QColor(255, 255, 255, 230));
            x += fm.height() * 0.4;
            for (const Entry& e : entries) {
                if (!(v.layers & e.layer))
                    continue;
                const QString text = translate(e.name);
                p.setPen(e.colour);
                p.drawText(QPointF(x, y + fm.ascent()), text);
                x += fm.horizontalAdvance(text) + fm.height() * 0.8;
            }
        }
    }
    p.restore();
}

}
