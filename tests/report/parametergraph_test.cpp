// The graph of one parameter: the value range, the x spacing, the grid and what is drawn,
// read back from the pixels of a rendered pane.
#include "analysis/parametertable.h"
#include "report/parametergraph.h"
#include "reporttesting.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace tv;

namespace {

// Builds a series whose `last` index is the final value's index, or -1 when there are no values,
// with one day label per value numbered from one and zero-padded to two digits; tests then set
// norms, limits and flags on the result.
GraphSeries Series(int parameter, std::vector<double> values)
{
    GraphSeries s;
    s.parameter = parameter;
    s.values = std::move(values);
    s.last = static_cast<int>(s.values.size()) - 1;
    for (std::size_t i = 0; i < s.values.size(); ++i)
        s.dates.push_back(QStringLiteral("%1.01.2026").arg(i + 1, 2, 10, QLatin1Char('0')));
    return s;
}

// Paints onto a black 600 by 164 image, the same size the tests pass to graph_geometry, so their
// geometry rows can be read against this image. The black fill lets a test tell unpainted pixels
// from the white frame interior.
QImage Render(const GraphSeries& s, const GraphLines& lines = {})
{
    // Painting needs a GUI application, and this call returns the existing one or creates it.
    test::report_application();
    QImage image(600, 164, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    draw_parameter_graph(p, QRectF(0, 0, 600, 164), s, lines, QSizeF(600, 164));
    return image;
}

// Pixels of `colour` on the row of value v between the normative lines' ends.
int PixelsOnRow(const QImage& image, int y, const QColor& colour)
{
    // Counts exact colour matches in columns 100 to 499 only, so a row holds at most 400 matches;
    // the checks for more than 300 ask for most of that span.
    int n = 0;
    for (int x = 100; x < 500; ++x)
        n += image.pixelColor(x, y) == colour ? 1 : 0;
    return n;
}

// Without stretch, the ten points span 9/49 of the 440-pixel plot width (600 less the 80-pixel
// margin on each side, as the stretched ends show), about 80.8 pixels. With stretch, the first and
// last points sit on the 80 and 520 margins.
TEST(ParameterGraph, TenMeasurementsKeepTheirSpacingUnlessStretched)
{
    GraphSeries s = Series(kSBP, {120, 121, 122, 123, 124, 125, 126, 127, 128, 129});
    const GraphGeometry fixed = graph_geometry(s, 600, 164);
    EXPECT_DOUBLE_EQ((fixed.x(9) - fixed.x(0)) / (600 - 160), 9.0 / 49);
    s.stretch = true;
    const GraphGeometry stretched = graph_geometry(s, 600, 164);
    EXPECT_DOUBLE_EQ(stretched.x(0), 80);
    EXPECT_DOUBLE_EQ(stretched.x(9), 600 - 80);
    // A click finds the nearest measurement and never leaves the displayed range.
    EXPECT_EQ(stretched.indexAt(80 + 2.4 * stretched.step), 2);
    EXPECT_EQ(stretched.indexAt(5000), 9);
    EXPECT_EQ(stretched.indexAt(-50), 0);
}

// The expected bounds lie 2% beyond the data and norms, as 100 to 130 gives 98 to 132.6 and 90 to
// 150 gives 88.2 to 153, and 3% beyond an alarm limit, as 60 gives 58.2 and 100 gives 103.
TEST(ParameterGraph, RangeComesFromNormsDataAndAlarmLimits)
{
    struct Case {
        const char* name;
        int parameter;
        std::vector<double> values;
        bool norms;
        double low, high, alarmLow, alarmHigh;
        double ymin, ymax;
    };
    const Case cases[] = {
        {"data inside the norm", kSBP, {110, 120}, true, 100, 130, 0, 0, 98, 132.6},
        {"data beyond the norm", kSBP, {90, 150}, true, 100, 130, 0, 0, 88.2, 153},
        // Under one year no norm: the data alone.
        {"infant", kSBP, {80, 100}, false, 100, 130, 0, 0, 78.4, 102},
        {"only dad_low", kDBP, {70, 80, 90}, false, 0, 0, 60, 0, 58.2, 91.8},
        {"upper limit above", kHR, {60, 70}, true, 60, 80, 0, 100, 58.8, 103},
        {"functional state is fixed", kFS, {0.2, 0.9}, true, 0.1, 0.2, 0, 0, 0.3675, 0.84252},
    };
    for (const Case& c : cases) {
        GraphSeries s = Series(c.parameter, c.values);
        s.normsShown = c.norms;
        s.normLow = c.low;
        s.normHigh = c.high;
        s.alarmLow = c.alarmLow;
        s.alarmHigh = c.alarmHigh;
        const GraphGeometry g = graph_geometry(s, 600, 164);
        EXPECT_NEAR(g.ymin, c.ymin, 1e-9) << c.name;
        EXPECT_NEAR(g.ymax, c.ymax, 1e-9) << c.name;
        // The lowest bound maps to row 142, leaving 22 pixels at the bottom, and the highest to
        // row 0.
        EXPECT_DOUBLE_EQ(g.y(g.ymin), 164 - 22) << c.name;
        EXPECT_DOUBLE_EQ(g.y(g.ymax), 0) << c.name;
    }
    // Treatment-scheme mode leaves room above for the scheme names.
    GraphSeries schemes = Series(kSBP, {110, 120});
    schemes.normsShown = true;
    schemes.normLow = 100;
    schemes.normHigh = 130;
    schemes.schemeMode = true;
    // Scheme mode raises the top by a further 6%: 132.6 * 1.06 is about 140.56.
    EXPECT_NEAR(graph_geometry(schemes, 600, 164).ymax, 132.6 * 1.06, 1e-9);
}

// Data from 100 to 140 give bounds of 98 and 142.8, so the ticks run from 100 to 140. Value text
// is an integer for SBP, one decimal for CO and three for FS.
TEST(ParameterGraph, GridTicksAreMultiplesOfFiveStepsAndZeroIsAStar)
{
    GraphSeries s = Series(kSBP, {100, 140});
    const GraphGeometry g = graph_geometry(s, 600, 164);
    const std::vector<double> ticks = graph_ticks(kSBP, g);
    ASSERT_FALSE(ticks.empty());
    for (const double t : ticks) {
        EXPECT_GE(t, g.ymin);
        EXPECT_LE(t, g.ymax);
        EXPECT_DOUBLE_EQ(std::fmod(t, 5), 0);
    }
    EXPECT_EQ(ticks.front(), 100);
    EXPECT_EQ(ticks.back(), 140);
    EXPECT_EQ(graph_value_text(kSBP, 0), QStringLiteral("*"));
    EXPECT_EQ(graph_value_text(kSBP, 120.4), QStringLiteral("120"));
    EXPECT_EQ(graph_value_text(kCO, 4.26), QStringLiteral("4.3"));
    EXPECT_EQ(graph_value_text(kFS, 0.6257), QStringLiteral("0.626"));
}

// With norms shown, the 85 and 60 lines fill most of the inner columns in the minMax colour. With
// no norms, no row has more than a few minMax pixels, yet the alarmLow line is drawn in a fixed
// colour that GraphLines does not set.
TEST(ParameterGraph, NormativeAndAlarmLinesAreDrawnOnlyWhereTheyApply)
{
    GraphLines lines;
    lines.minMax = GraphLine{QColor(200, 0, 0), 0, 0, 1};
    const QColor alarm(0xFB, 0xC8, 0x71);

    GraphSeries adult = Series(kDBP, {70, 80, 90});
    adult.normsShown = true;
    adult.normLow = 60;
    adult.normHigh = 85;
    const QImage a = Render(adult, lines);
    const GraphGeometry ga = graph_geometry(adult, 600, 164);
    // int() truncates the mapped y, which the 1-pixel-wide line is expected to occupy.
    EXPECT_GT(PixelsOnRow(a, int(ga.y(85)), lines.minMax.colour), 300);
    EXPECT_GT(PixelsOnRow(a, int(ga.y(60)), lines.minMax.colour), 300);

    GraphSeries infant = Series(kDBP, {70, 80, 90});
    infant.alarmLow = 60;
    const QImage i = Render(infant, lines);
    const GraphGeometry gi = graph_geometry(infant, 600, 164);
    for (int y = 0; y < 164; ++y)
        EXPECT_LT(PixelsOnRow(i, y, lines.minMax.colour), 10) << y;
    EXPECT_GT(PixelsOnRow(i, int(gi.y(60)), alarm), 300);
    // The frame is white inside, black at the border.
    EXPECT_EQ(i.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(i.pixelColor(300, 2), QColor(Qt::white));
}

// A single value leaves no blue pixel in any row's inner columns. Two values draw more than ten
// blue pixels somewhere in the image.
TEST(ParameterGraph, OneMeasurementDrawsNoLineAndNothingBreaks)
{
    GraphLines lines;
    lines.graph = GraphLine{QColor(0, 0, 255), 0, 0, 3};
    const QImage one = Render(Series(kSBP, {120}), lines);
    int blue = 0;
    for (int y = 0; y < 164; ++y)
        blue += PixelsOnRow(one, y, lines.graph.colour);
    EXPECT_EQ(blue, 0);
    const QImage two = Render(Series(kSBP, {120, 130}), lines);
    blue = 0;
    for (int y = 0; y < 164; ++y)
        for (int x = 0; x < 600; ++x)
            blue += two.pixelColor(x, y) == lines.graph.colour ? 1 : 0;
    EXPECT_GT(blue, 10);
    // No values at all, or only zeros: drawn without a crash, the frame is there.
    EXPECT_EQ(Render(Series(kSBP, {})).pixelColor(300, 2), QColor(Qt::white));
    EXPECT_EQ(Render(Series(kSBP, {0, 0})).pixelColor(300, 2), QColor(Qt::white));
}

} // namespace
