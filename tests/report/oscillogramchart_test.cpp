// The oscillogram chart drawn from a real analysis of a recorded signal: what lands where on
// the picture, and how zoom and pan move the view.
#include "analysis/oscillogramanalysis.h"
#include "core/signalcodec.h"
#include "report/oscillogramchart.h"
#include "report/oscillogrampicture.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tv;

namespace {

void ensure_gui_application()
{
    // Text needs fonts, and fonts need the GUI application.
    static int argc = 1;
    static char name[] = "report_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QGuiApplication(argc, argv);  // lives for the whole program, as Qt expects
}

struct Analysed {
    int code = -1;
    MeasurementValues values;
    OscillogramAnalysis analysis;
    TTrend recorded, S, P;
};

void analyse(Analysed& a, const char* file)
{
    QFile f(QStringLiteral(TAVRIN_FIXTURES "/analysis/") + QLatin1String(file));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file;
    const QByteArray bytes = f.readAll();
    const std::vector<SamplePair> pairs = read_sga(std::string_view(bytes.constData(), bytes.size()));
    const int n = static_cast<int>(pairs.size());
    a.S.Create(n);
    a.P.Create(n);
    for (int i = 0; i < n; ++i) {
        a.S.Set(i, pairs[static_cast<std::size_t>(i)].osc);
        a.P.Set(i, pairs[static_cast<std::size_t>(i)].press);
    }
    a.recorded = a.S;
    a.code = a.analysis.Analyze(a.S, a.P, a.values, OscillogramSettings{});
}

class OscillogramChart : public testing::Test {
protected:
    void SetUp() override
    {
        ensure_gui_application();
        analyse(run, "devsim-classic-normal.sga");
        ASSERT_EQ(run.code, 0);
        picture = oscillogram_picture(run.analysis, run.S, run.P, run.recorded, run.values);
    }

    QImage render(const ChartView& view, QSize size = {1000, 500})
    {
        QImage image(size, QImage::Format_RGB32);
        QPainter p(&image);
        p.setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        draw_oscillogram(p, QRectF(image.rect()), picture, view);
        return image;
    }

    // The pixel column of a sample position in a chart of `size` drawn with `view`.
    int columnOf(int sample, const ChartView& view, QSize size = {1000, 500})
    {
        const QRectF area = oscillogram_plot_area(QRectF(QPointF(0, 0), QSizeF(size)), QFont(QStringLiteral("DejaVu Sans"), 9));
        const ChartView v = view.resolved(picture.length());
        return static_cast<int>(std::lround(area.left() + (sample - v.from) / (v.to - v.from) * area.width()));
    }

    // Whether a pixel of colour `c` lies within a pixel of column x, down the plot's middle.
    static bool columnHolds(const QImage& image, int x, QColor c)
    {
        int hits = 0;
        for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y)
            for (int dx = -1; dx <= 1; ++dx)
                if (QColor(image.pixel(x + dx, y)) == c) {
                    ++hits;
                    break;
                }
        return hits > image.height() / 4;
    }

    Analysed run;
    OscillogramPicture picture;
};

}  // namespace

TEST_F(OscillogramChart, PictureHoldsTheAnalysedSeriesWithThePointsOnThePressureTrend)
{
    ASSERT_FALSE(picture.empty());
    EXPECT_EQ(picture.length(), run.P.Count);
    EXPECT_EQ(picture.transformed.size(), picture.pressure.size());
    EXPECT_EQ(picture.highPassed.size(), picture.pressure.size());
    EXPECT_EQ(picture.primary.size(), picture.pressure.size());
    ASSERT_GT(picture.peaks.size(), 20u);
    ASSERT_EQ(picture.peaks.size(), picture.feet.size());
    for (std::size_t i = 0; i < picture.peaks.size(); ++i) {
        EXPECT_GE(picture.peaks[i], picture.feet[i]) << i;  // a pulse rises from its foot
        EXPECT_LT(picture.peaks[i], picture.length());
    }
    // The drawn points sit where the analysis read their pressures.
    EXPECT_EQ(picture.markers, (std::array<int, 4>{run.values.p_dk, run.values.p_mk, run.values.p_sik, run.values.p_syk}));
    EXPECT_EQ(picture.pressureAt(picture.markers[0]), run.values.p_d);
    EXPECT_EQ(picture.pressureAt(picture.markers[3]), run.values.p_sy);
    EXPECT_LT(picture.markers[0], picture.markers[1]);
    EXPECT_LT(picture.markers[2], picture.markers[3]);
    // The recorded oscillation follows the high-passed one: the pulses are at the same places
    // (the high-pass only removes the slow drift), so both rise from each foot to its peak.
    int risingTogether = 0;
    for (std::size_t i = 1; i + 1 < picture.peaks.size(); ++i) {
        const auto f = static_cast<std::size_t>(picture.feet[i]);
        const auto p = static_cast<std::size_t>(picture.peaks[i]);
        if (picture.primary[p] > picture.primary[f] && picture.highPassed[p] > picture.highPassed[f])
            ++risingTogether;
    }
    EXPECT_GT(risingTogether, static_cast<int>(picture.peaks.size()) * 8 / 10);
}

TEST_F(OscillogramChart, MarkersAreDrawnAtTheirTimeBlackOrRedWhenCorrected)
{
    const ChartView whole{0, 0, LayerAll};
    QImage image = render(whole);
    const QColor black(0, 0, 0), red(230, 0, 0), cursor(0, 120, 255);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(columnHolds(image, columnOf(picture.markers[i], whole), black)) << i;

    picture.corrected[3] = true;
    picture.cursor = (picture.markers[2] + picture.markers[3]) / 2;
    image = render(whole);
    EXPECT_TRUE(columnHolds(image, columnOf(picture.markers[3], whole), red));
    EXPECT_FALSE(columnHolds(image, columnOf(picture.markers[3], whole), black));
    EXPECT_TRUE(columnHolds(image, columnOf(picture.markers[0], whole), black));
    // The cursor is dashed: about half of its column.
    int dashes = 0;
    const int x = columnOf(picture.cursor, whole);
    for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y)
        dashes += QColor(image.pixel(x, y)) == cursor || QColor(image.pixel(x + 1, y)) == cursor;
    EXPECT_GT(dashes, image.height() / 10);

    // Zoomed on the first two seconds after the diastolic point: only that marker is on show.
    const ChartView close{double(picture.markers[0] - 100), double(picture.markers[0] + 100), LayerAll};
    image = render(close);
    EXPECT_TRUE(columnHolds(image, columnOf(picture.markers[0], close), black));
    // A click on the marker's column finds its sample again (the marker correction relies on it).
    const QFont font(QStringLiteral("DejaVu Sans"), 9);
    EXPECT_NEAR(oscillogram_sample_at(QRectF(image.rect()), font, close, picture.length(), columnOf(picture.markers[0], close)),
                picture.markers[0], 1.0);
}

TEST_F(OscillogramChart, ZoomKeepsThePointUnderThePointerAndPanStopsAtTheEnds)
{
    const int n = picture.length();
    const ChartView whole = ChartView{}.resolved(n);
    EXPECT_EQ(whole.from, 0.0);
    EXPECT_EQ(whole.to, n - 1);

    struct Case { double anchor, factor; };
    for (const Case c : {Case{1000, 0.5}, Case{0, 0.8}, Case{double(n - 1), 0.25}, Case{3000, 0.01}}) {
        const ChartView z = whole.zoomed(n, c.anchor, c.factor);
        const double span = z.to - z.from;
        EXPECT_NEAR(span, std::max((n - 1) * c.factor, 200.0), 1e-6) << c.anchor << " " << c.factor;
        // The anchor stays at the same share of the width.
        EXPECT_NEAR((c.anchor - z.from) / span, c.anchor / (n - 1), 1e-9);
    }
    // Zooming out never shows more than the record.
    const ChartView out = whole.zoomed(n, 500, 0.5).zoomed(n, 500, 10);
    EXPECT_EQ(out.from, 0.0);
    EXPECT_EQ(out.to, n - 1);

    const ChartView part{1000, 1500, LayerStandard};
    EXPECT_EQ(part.panned(n, 300).from, 1300);
    EXPECT_EQ(part.panned(n, -5000).from, 0);
    EXPECT_EQ(part.panned(n, -5000).to, 500);
    EXPECT_EQ(part.panned(n, 1e6).to, n - 1);
    EXPECT_EQ(part.panned(n, 1e6).to - part.panned(n, 1e6).from, 500);
}

TEST_F(OscillogramChart, ThePdfIsDrawnAsVectorsWithTheSameRoutine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chart.pdf"));
    {
        QPdfWriter pdf(path);
        pdf.setResolution(600);
        QPainter p(&pdf);
        const QRectF page(0, 0, pdf.width(), pdf.height() / 2);
        draw_oscillogram(p, page, picture, ChartView{});
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray pdf = f.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    // Vectors and text, no picture of the chart pasted in.
    EXPECT_FALSE(pdf.contains("/Subtype /Image"));
    EXPECT_TRUE(pdf.contains("/Font"));
}
