#pragma once

// The graph of one parameter over the loaded measurements, drawn by one routine for the
// graphs window, its print and the PDF: value range widened by the normative range and the
// patient's alarm limits, a value grid, the normative and alarm lines, the data line, date
// marks and a least-squares trend.

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>
#include <vector>

class QPainter;

namespace tv {

struct TStatArray;
struct TPatient;

// How one object of a pane is drawn (the line-properties file keeps these).
struct GraphLine {
    QColor colour = Qt::black;
    int style = 0;   // 0 solid, 1 dashed, 2 dotted, 3 dash-dot, 4 dash-dot-dot
    int penMode = 0; // kept as read; the painter always copies
    int width = 1;   // 1 .. 10
};

// The three objects of a pane: the data line, the normative lines and the trend.
struct GraphLines {
    GraphLine graph{QColor(0, 0, 160), 0, 0, 2};
    GraphLine minMax{QColor(200, 0, 0), 1, 0, 1};
    GraphLine trend{QColor(0, 140, 0), 0, 0, 1};
};

// What one pane draws.
struct GraphSeries {
    int parameter = 0;
    std::vector<double> values;  // the statistics array's values, in load order
    std::vector<QString> dates;  // date text of each measurement
    int last = -1;               // highest index whose systolic value is above 0
    bool normsShown = false;     // mean age of at least one year
    double normLow = 0, normHigh = 0;
    double alarmLow = 0, alarmHigh = 0; // the patient's limits that take part, else 0
    bool stretch = false;        // `stretchgraphs`
    bool antialias = false;      // `antialias`
    int poly = 2;                // trend degree
    bool schemeMode = false;     // treatment-scheme mode: taller range, no trend
};

// The pane's value range and the spacing of the measurements, in the pane's own units.
struct GraphGeometry {
    double width = 0, height = 0;
    double ymin = 0, ymax = 0;
    double step = 0; // x distance of consecutive measurements
    int first = 0, last = -1;

    double x(int i) const { return 80 + (i - first) * step; }
    double y(double v) const;
    // The measurement under x (clamped to the displayed range), -1 when none is displayed.
    int indexAt(double x) const;
};

GraphGeometry graph_geometry(const GraphSeries& series, double width, double height);
// The values of the grid lines.
std::vector<double> graph_ticks(int parameter, const GraphGeometry& g);
// A value as the axis labels and the results panel show it: rounded to the parameter's step,
// "*" for 0.
QString graph_value_text(int parameter, double v);

// Draws the pane as if it were `logical` units large (600 x 164 on screen, 700 x 174 in
// print) scaled into `target`.
void draw_parameter_graph(QPainter& painter, const QRectF& target, const GraphSeries& series,
                          const GraphLines& lines, const QSizeF& logical);

// The series of `parameter` from a filled statistics array: the normative range of `low`,
// `high` (shown when the mean age is at least one year), the patient's alarm limits for
// SBP, DBP and HR (those of 1 or more).
GraphSeries graph_series(const TStatArray& stat, int parameter, double low, double high, int meanAge,
                         const TPatient& patient);

// The normative range drawn for "FS" whatever the set says, and its fixed value range.
inline constexpr double kFsRangeLow = 0.3675, kFsRangeHigh = 0.84252;
inline constexpr double kFsNormLow = 0.375, kFsNormHigh = 0.826;

} // namespace tv
