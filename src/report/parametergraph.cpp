/*
 * Turns one parameter's statistics into a drawn graph pane. graph_series gathers the values,
 * dates, the last measurement with a positive systolic value, the norms and the patient's alarm
 * limits. draw_parameter_graph scales the pane's logical units into the target, asks
 * graph_geometry for the value range and x spacing, then graph_ticks for the grid. It then draws
 * the layers in a fixed order: frame, grid, norms, alarms, data, dates, trend, name. Throughout, a
 * left margin of 80 units and a bottom strip of 22 units hold the labels and dates.
 */
#include "report/parametergraph.h"

#include "analysis/arith.h"
#include "analysis/oscillogramanalysis.h"
#include "analysis/parametertable.h"
#include "analysis/polynomialfit.h"
#include "analysis/roundtostep.h"
#include "analysis/tstatarray.h"
#include "core/tpatient.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tv {

namespace {

// Also the colour of the FS normative lines.
const QColor kAlarmColour(0xFB, 0xC8, 0x71);
const QColor kGridColour(0xD3, 0xD3, 0xD3);
const QColor kLabelColour(0x80, 0x80, 0x80);

// Sizes in points are for a pane at the screen's 96 dots per inch; the pane's own units are
// those pixels, so print and screen keep the same proportions.
QFont graph_font(double points, bool bold = false)
{
    QFont f(QStringLiteral("Verdana"));
    // Points become pixels at 96 per inch: 6 pt gives 8 px, 5 pt gives 7 px (6.67 rounded), 18 pt
    // gives 24 px; the floor of 1 keeps a valid size.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(points * 96.0 / 72.0))));
    f.setBold(bold);
    return f;
}

QPen line_pen(const GraphLine& l)
{
    static constexpr std::array<Qt::PenStyle, 5> kStyles{Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                                         Qt::DashDotDotLine};
    QPen pen(l.colour);
    // Stored style and width are clamped into range, so a bad line-properties value picks the
    // nearest style or width instead of indexing out of the array.
    pen.setStyle(kStyles[static_cast<std::size_t>(std::clamp(l.style, 0, 4))]);
    pen.setWidthF(std::clamp(l.width, 1, 10));
    return pen;
}

// The largest i (1 .. 20000) with 5u(i - 1) <= |y| <= 5u(i + 1), `none` when there is none.
int grid_index(double y, double fiveU, int none)
{
    // Example: y = 123 with fiveU = 5 gives a = 24.6 and i = 25, since 5·24 ≤ 123 ≤ 5·26; the
    // result is capped at 20000.
    const double a = std::fabs(y) / fiveU;
    const double i = std::floor(a + 1);
    if (i < 1 || a < i - 1)
        return none;
    return static_cast<int>(std::min(i, 20000.0));
}

void horizontal(QPainter& p, const GraphGeometry& g, double v, double inset)
{
    const double y = g.y(v);
    p.drawLine(QPointF(inset, y), QPointF(g.width - inset, y));
}

} // namespace

double GraphGeometry::y(double v) const
{
    const double h = height - 22;
    // Maps ymin to h and ymax to 0, rounded to whole units. Example: height 164 gives h = 142;
    // with range 100..200, v = 150 lands at 71.
    return h - std::nearbyint((v - ymin) / (ymax - ymin) * h);
}

int GraphGeometry::indexAt(double px) const
{
    if (last < first)
        return -1;
    // Inverse of x(): with step 10, px 127 gives 4.7, rounded to 5, so first + 5. When step is 0
    // (a single measurement) it gives first.
    const double i = step > 0 ? std::nearbyint((px - 80) / step) : 0;
    return std::clamp(first + static_cast<int>(i), first, last);
}

GraphGeometry graph_geometry(const GraphSeries& s, double width, double height)
{
    GraphGeometry g;
    g.width = width;
    g.height = height;
    g.first = 0;
    // A series whose last is -1 leaves last < first, and every drawing loop then does nothing.
    g.last = std::min(s.last, static_cast<int>(s.values.size()) - 1);
    const int n = static_cast<int>(s.values.size());
    if (s.parameter == kFS) {
        g.ymin = kFsRangeLow;
        g.ymax = kFsRangeHigh;
    } else {
        // The ±20000 sentinels make any data minimum or maximum replace them. Example: values
        // 110..150 without norms give 107.8..153.
        g.ymin = s.normsShown ? 0.98 * s.normLow : 20000;
        g.ymax = s.normsShown ? 1.02 * s.normHigh : -20000;
        if (g.last >= g.first) {
            const auto from = s.values.begin() + g.first, to = s.values.begin() + g.last + 1;
            const double lo = *std::min_element(from, to), hi = *std::max_element(from, to);
            if (lo < g.ymin)
                g.ymin = 0.98 * lo;
            if (hi > g.ymax)
                g.ymax = 1.02 * hi;
        }
        // Alarm limits outside the range widen it by 3%, so their lines stay inside.
        if (s.alarmLow >= 1 && s.alarmLow < g.ymin)
            g.ymin = 0.97 * s.alarmLow;
        if (s.alarmHigh >= 1 && s.alarmHigh > g.ymax)
            g.ymax = 1.03 * s.alarmHigh;
        if (s.schemeMode)
            g.ymax *= 1.06;
    }
    // Nothing to span (no values, or all of them 0): a unit range keeps the mapping finite.
    if (!(g.ymax > g.ymin)) {
        // A sentinel still in place (no values) becomes 0, giving the range 0..1.
        g.ymin = std::min(g.ymin, g.ymax) > 10000 ? 0 : std::min(g.ymin, g.ymax);
        g.ymax = g.ymin + 1;
    }
    // Without stretch there are at least 49 gaps, so a few measurements are not spread over the
    // whole width. Example: W = 600 and 10 values give 440 / 49 ≈ 8.98 units.
    const int spaces = (s.stretch ? n : std::max(n, 50)) - 1;
    g.step = spaces > 0 ? (width - 160) / spaces : 0;
    return g;
}

std::vector<double> graph_ticks(int parameter, const GraphGeometry& g)
{
    // a and b are the multiple-of-five-steps indexes of the range ends; k is the smallest stride
    // leaving about ten intervals. Example: step 1 with range 98..153 gives a = 20, b = 31, k = 2,
    // count 6, and ticks 100, 110 … 150 (160 is dropped).
    const double fiveU = 5 * Parameter(parameter).step;
    const int a = grid_index(g.ymin, fiveU, 1);
    const int b = grid_index(g.ymax, fiveU, 10);
    int k = 1;
    if (b - a > 10)
        while (std::nearbyint(static_cast<double>(b - a) / k) > 10)
            ++k;
    const int count = static_cast<int>(std::nearbyint((g.ymax - g.ymin) / (fiveU * k)));
    std::vector<double> ticks;
    for (int j = 0; j <= count; ++j) {
        const double v = fiveU * a + j * fiveU * k;
        if (v >= g.ymin && v <= g.ymax)
            ticks.push_back(v);
    }
    return ticks;
}

QString graph_value_text(int parameter, double v)
{
    const double r = RoundToStep(parameter, v);
    // A value that rounds to 0 reads as "*" both on the axis and in the results panel.
    if (r == 0)
        return QStringLiteral("*");
    return QString::number(r, 'f', StepDecimals(Parameter(parameter).step));
}

void draw_parameter_graph(QPainter& p, const QRectF& target, const GraphSeries& s, const GraphLines& lines,
                          const QSizeF& logical)
{
    const double W = logical.width(), H = logical.height();
    // A logical size with no room inside the 160-unit horizontal margins or the 40-unit height
    // draws nothing.
    if (W <= 160 || H <= 40 || target.isEmpty())
        return;
    // The matching restore at the end undoes the scale, hints, pens, fonts and the final rotation
    // for the caller.
    p.save();
    p.translate(target.topLeft());
    // From here on all coordinates are logical units; the screen and print sizes differ only in
    // this scale.
    p.scale(target.width() / W, target.height() / H);
    p.setRenderHint(QPainter::Antialiasing, s.antialias);
    p.setRenderHint(QPainter::TextAntialiasing, true);

    p.fillRect(QRectF(0, 0, W, H), Qt::white);
    p.setPen(QPen(Qt::black, 1));
    // The half-unit offset keeps the 1-unit frame inside the pane.
    p.drawRect(QRectF(0.5, 0.5, W - 1, H - 1));

    const GraphGeometry g = graph_geometry(s, W, H);
    const int par = s.parameter;

    // Value grid with its labels.
    p.setFont(graph_font(6));
    for (const double v : graph_ticks(par, g)) {
        p.setPen(QPen(kGridColour, 1));
        p.drawLine(QPointF(78, g.y(v)), QPointF(W - 78, g.y(v)));
        p.setPen(kLabelColour);
        // Labels sit at x 54, 5 units above their line, right-justified to four characters.
        p.drawText(QPointF(54, g.y(v) - 5), graph_value_text(par, v).rightJustified(4, QLatin1Char(' ')));
    }

    // Normative lines.
    if (s.normsShown || par == kFS) {
        // FS ignores the set's norms and uses the fixed constants, drawn in the alarm colour.
        const double low = par == kFS ? kFsNormLow : s.normLow, high = par == kFS ? kFsNormHigh : s.normHigh;
        QPen pen = line_pen(lines.minMax);
        if (par == kFS)
            pen.setColor(kAlarmColour);
        p.setFont(graph_font(6));
        for (const double v : {high, low}) {
            p.setPen(pen);
            horizontal(p, g, v, 75);
            p.setPen(pen.color());
            p.drawText(QPointF(W - 30, g.y(v) - 2), graph_value_text(par, v));
        }
        if (par == kFS) {
            p.setPen(QPen(Qt::darkGreen, 1));
            horizontal(p, g, 0.676, 75);
            horizontal(p, g, 0.525, 75);
        }
    }

    // The patient's alarm limits.
    p.setPen(QPen(kAlarmColour, 1));
    // Limits below 1 have already been mapped to 0 by graph_series, meaning not set.
    if (s.alarmLow >= 1)
        horizontal(p, g, s.alarmLow, 75);
    if (s.alarmHigh >= 1)
        horizontal(p, g, s.alarmHigh, 75);

    // Data line.
    if (g.last > g.first) {
        QPen pen = line_pen(lines.graph);
        // With antialiasing on, a stored width above 8 is drawn at 1.
        if (s.antialias && lines.graph.width > 8)
            pen.setWidthF(1);
        p.setPen(pen);
        QPolygonF line;
        for (int i = g.first; i <= g.last; ++i)
            line << QPointF(g.x(i), g.y(s.values[static_cast<std::size_t>(i)]));
        p.drawPolyline(line);
    }

    // Date marks: a new date where it does not run into the previous one.
    if (!s.schemeMode) {
        const QFont dateFont = graph_font(5);
        p.setFont(dateFont);
        // A date is written only when it differs from the last written one and lies at least one
        // date-text width to the right of it.
        const double gap = QFontMetricsF(dateFont).horizontalAdvance(QStringLiteral("2000.02.02"));
        QString written;
        double writtenX = -1e9;
        for (int i = g.first; i <= g.last && i < static_cast<int>(s.dates.size()); ++i) {
            const QString& date = s.dates[static_cast<std::size_t>(i)];
            const double x = g.x(i) + 1;
            if (date == written || x < writtenX + gap)
                continue;
            p.setPen(kLabelColour);
            // The tick runs 12 units up from the date strip; the text's top edge sits at H - 19.
            p.drawLine(QPointF(x, H - 22), QPointF(x, H - 34));
            p.setPen(Qt::black);
            p.drawText(QPointF(x, H - 19 + QFontMetricsF(dateFont).ascent()), date);
            written = date;
            writtenX = x;
        }
    }

    // Trend: the fit works in hundredths of the axis step over whole pixel columns.
    if (!s.schemeMode && s.poly >= 1 && g.last - g.first >= s.poly) {
        const double u = Parameter(par).step;
        std::vector<CurvePoint> knots;
        for (int i = g.first; i <= g.last; ++i)
            knots.push_back({static_cast<int>(std::lround((i - g.first) * g.step)),
                             static_cast<int>(std::lround(s.values[static_cast<std::size_t>(i)] / u * 100))});
        try {
            const std::vector<double> c = FitPolynomial(knots, s.poly);
            p.setPen(line_pen(lines.trend));
            QPointF previous;
            bool drawing = false;
            for (int x = knots.front().x; x <= knots.back().x; ++x) {
                const double v = EvaluatePolynomial(c, x) * u / 100;
                const QPointF here(80 + x, g.y(v));
                // A segment is drawn only when both of its ends exceed one step, so stretches at
                // or below that break the curve.
                if (v > u && drawing)
                    p.drawLine(previous, here);
                drawing = v > u;
                previous = here;
            }
        } catch (const AnalysisError&) {
            // A degenerate fit (all measurements on one column) draws no trend.
        }
    }

    // The parameter's short name, upright along the left edge.
    p.setPen(Qt::black);
    const QFont nameFont = graph_font(18);
    p.setFont(nameFont);
    // Moves to the baseline origin near the bottom-left; after the rotation the name reads bottom
    // to top.
    p.translate(10 + QFontMetricsF(nameFont).ascent(), H - 14);
    p.rotate(-90);
    p.drawText(QPointF(0, 0), QString::fromLatin1(Parameter(par).code.data(), static_cast<int>(Parameter(par).code.size())).trimmed());
    p.restore();
}

GraphSeries graph_series(const TStatArray& stat, int parameter, double low, double high, int meanAge,
                         const TPatient& patient)
{
    GraphSeries s;
    s.parameter = parameter;
    // Copies the values by load order; dates run parallel to the entries, one per measurement.
    s.values = stat.recs[static_cast<std::size_t>(parameter)].values;
    for (const StatEntry& e : stat.entries)
        s.dates.push_back(QString::fromStdString(e.dateText));
    // last comes from the SBP column whatever parameter is drawn; it stays -1 when none is
    // positive.
    const std::vector<double>& sbp = stat.recs[kSBP].values;
    for (int i = static_cast<int>(sbp.size()) - 1; i >= 0; --i)
        if (sbp[static_cast<std::size_t>(i)] > 0) {
            s.last = i;
            break;
        }
    s.normsShown = meanAge >= 1;
    s.normLow = low;
    s.normHigh = high;
    // Limits of 0 or below become 0, which the drawing treats as absent; parameters other than
    // SBP, DBP and HR keep both limits at 0.
    auto limit = [](int v) { return v >= 1 ? double(v) : 0.0; };
    if (parameter == kSBP) {
        s.alarmLow = limit(patient.sad_low);
        s.alarmHigh = limit(patient.sad_hi);
    } else if (parameter == kDBP) {
        s.alarmLow = limit(patient.dad_low);
        s.alarmHigh = limit(patient.dad_hi);
    } else if (parameter == kHR) {
        s.alarmLow = limit(patient.pulse_low);
        s.alarmHigh = limit(patient.pulse_hi);
    }
    return s;
}

} // namespace tv
