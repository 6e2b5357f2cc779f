// The reports of the data-analysis window, written to PDF and read back with pdftotext.
#include "analysis/parametertable.h"
#include "analysis/tstatarray.h"
#include "report/statisticsreport.h"
#include "reporttesting.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tv;

namespace {

// SBP 120, 130, 140 against 100 .. 135; the heart rate missing in the second measurement.
TStatArray Loaded()
{
    // The three sources are listed in measurement order; FillStatArray then ComputeStatistics turn
    // them into per-parameter records whose SBP mean is 130 and whose population deviation is
    // sqrt((100 + 0 + 100) / 3) ≈ 8.165.
    std::vector<StatSource> listed;
    const double sbp[] = {120, 130, 140};
    // The zero in the second slot is the missing heart rate that the protocol later prints as a
    // star.
    const double hr[] = {70, 0, 80};
    for (int i = 0; i < 3; ++i) {
        StatSource s;
        s.values[kSBP] = sbp[i];
        s.values[kDBP] = 80;
        s.values[kHR] = hr[i];
        s.entry.measno = i + 1;
        // For i = 0 the argument 1 follows the literal 0, giving "01.03.2026"; these texts
        // reappear in the protocol's "From ... till" line.
        s.entry.dateText = QStringLiteral("0%1.03.2026").arg(i + 1).toStdString();
        s.entry.time = "09:15";
        listed.push_back(s);
    }
    TStatArray a = FillStatArray(listed, {});
    // Every parameter gets a default row first, so indexing by kSBP stays in range. Only the SBP
    // row is then given its 100 .. 135 bounds.
    TMMax set;
    set.Rows.assign(kParameterCount, TMMaxRow{});
    set.Rows[kSBP] = {100, 135, 0, 1};
    // ComputeStatistics must run after FillStatArray: 120 and 130 fall inside 100 .. 135 and 140
    // above, giving the 67 % normal and 33 % high shares checked below.
    ComputeStatistics(a, set);
    return a;
}

// This is the header every report test shares. Its clinic, patient and department names are the
// strings the PDF text is searched for.
AnalysisReportInput Header()
{
    AnalysisReportInput in;
    in.header.patient.namp = QStringLiteral("Statistics Patient");
    in.header.reqs.nm = QStringLiteral("City Clinic");
    in.header.reqs.docnm = QStringLiteral("Haemodynamics");
    TParm last;
    last.d_m = 46085;
    in.header.measurements = {last};
    return in;
}

// The fixture prepares the report application once per test and gives each test its own temporary
// folder for the PDFs.
class AnalysisReports : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::report_application();
        ASSERT_TRUE(dir.isValid());
    }
    // write records a failed write as a test failure with the error text, but still returns the
    // path. Pages are also saved as PNGs under `name`, and the page count goes to `pages` when it
    // is given.
    QString write(const report::Report& r, const QString& name, int* pages = nullptr)
    {
        const QString path = dir.filePath(name + QStringLiteral(".pdf"));
        QString error;
        EXPECT_TRUE(report::write_pdf(r, path, &error, pages)) << error.toStdString();
        test::keep_pages_as_png(path, name);
        return path;
    }
    // QTemporaryDir removes the folder and its PDFs when the fixture is destroyed.
    QTemporaryDir dir;
};

// The precision depends on both the parameter and the statistic. SBP's mean 130.4 prints as "130",
// CO's 4.26 as "4.3" and FS's 0.6257 as "0.626". Zero, and 0.001 for SBP statistic 4, print as
// "*".
TEST(StatisticText, EachStatisticHasItsPrecision)
{
    struct Case {
        int parameter, statistic;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {kSBP, 0, 130.4, "130"},  {kCO, 0, 4.26, "4.3"},   {kSBP, 3, 8.165, "8"},    {kSBP, 4, 6.28, "6"},
        {kSBP, 5, 4.714, "4.71"}, {kSBP, 6, 3.333, "3.33"}, {kSBP, 7, 2.574, "2.6"},  {kSBP, 8, 27.58, "28"},
        {kSBP, 9, 3.626, "3.63"}, {kSBP, 10, 1.486, "1.49"}, {kSBP, 11, 67, "67"},    {kSBP, 13, 0, "*"},
        {kSBP, 4, 0.001, "*"},    {kFS, 0, 0.6257, "0.626"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(statistic_text(c.parameter, c.statistic, c.value), QLatin1String(c.text))
            << c.parameter << "/" << c.statistic;
    // Fourteen names, so statistic indexes run from 0 to 13.
    EXPECT_EQ(statistic_names().size(), 14);
}

TEST_F(AnalysisReports, StatisticProtocolPrintsTheStatisticsAndStarsAColumnWithAGap)
{
    const report::Report r = statistics_report(Header(), Loaded());
    EXPECT_EQ(r.orientation, QPageLayout::Landscape);
    const QString text = test::pdf_text(write(r, QStringLiteral("statistic-protocol")));
    for (const char* expected : {"City Clinic", "Statistic protocol", "Statistics Patient", "Statistic data",
                                 "Precision error (%)", "Low values (%)", "From 01.03.2026 09:15 till 03.03.2026 09:15 total: 3",
                                 "Comments", "*Please input missing patient card data", "SPVR"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << "\n" << text.toStdString();
    // The BA column is not printed in the protocol.
    EXPECT_FALSE(text.contains(QLatin1String("BA ")));
    // The rows read across: SBP is the first parameter column, HR (with its gap) the eighth.
    const QStringList lines = text.split(QLatin1Char('\n'));
    // row finds the first line that starts with `head`, collapses its spacing, drops the head and
    // splits the rest into cells. If no line matches, it returns an empty list, so value(i) yields
    // an empty string and the check fails without going out of range.
    auto row = [&](const char* head) {
        for (const QString& l : lines)
            if (l.trimmed().startsWith(QLatin1String(head)))
                return l.simplified().mid(int(qstrlen(head))).trimmed().split(QLatin1Char(' '));
        return QStringList();
    };
    // Variation is 8.165 / 130 ≈ 6.28 % and mean error is 8.165 / sqrt(3) ≈ 4.71, printed by the
    // precisions tested above.
    EXPECT_EQ(row("Average").value(0), QStringLiteral("130"));
    EXPECT_EQ(row("Average").value(7), QStringLiteral("*"));
    EXPECT_EQ(row("Sq. deviation").value(0), QStringLiteral("8"));
    EXPECT_EQ(row("Variation (%)").value(0), QStringLiteral("6"));
    EXPECT_EQ(row("Mean error").value(0), QStringLiteral("4.71"));
    EXPECT_EQ(row("Normal values (%)").value(0), QStringLiteral("67"));
    EXPECT_EQ(row("High values (%)").value(0), QStringLiteral("33"));
    EXPECT_EQ(row("Low values (%)").value(0), QStringLiteral("*"));
    // The second measurement: number, date, time, SBP 130 ... HR "*".
    const QStringList second = row("2");
    EXPECT_EQ(second.value(0), QStringLiteral("02.03.2026"));
    EXPECT_EQ(second.value(2), QStringLiteral("130"));
    EXPECT_EQ(second.value(9), QStringLiteral("*"));
}

TEST_F(AnalysisReports, StatisticProtocolWithoutGapsNeedsNoNote)
{
    TStatArray a = Loaded();
    // All three heart rates are filled and every other printed parameter gets three ones, so no
    // printed column has a gap.
    a.recs[kHR].values = {70, 75, 80};
    for (int p = 0; p < kPrintedParameters; ++p)
        if (p != kSBP && p != kDBP && p != kHR)
            a.recs[static_cast<std::size_t>(p)].values = {1, 1, 1};
    // An empty TMMax gives no ranges to judge against; this test only needs the comments section
    // without the missing-data note.
    ComputeStatistics(a, TMMax{});
    const QString text = test::pdf_text(write(statistics_report(Header(), a), QStringLiteral("statistic-complete")));
    EXPECT_TRUE(text.contains(QLatin1String("Comments")));
    EXPECT_FALSE(text.contains(QLatin1String("Please input missing")));
    // Several patients: no patient field.
    AnalysisReportInput several = Header();
    // severalPatients drops the single-patient field from the header even though the patient data
    // is still filled in.
    several.header.severalPatients = true;
    const QString shared = test::pdf_text(write(statistics_report(several, a), QStringLiteral("statistic-several")));
    EXPECT_FALSE(shared.contains(QLatin1String("Statistics Patient")));
}

TEST_F(AnalysisReports, DiagramsShowTheSharesOfEveryPrintedParameter)
{
    // The diagram shares come from the SBP split of 2 normal and 1 high among 3. The BA
    // parameter's diagram is left out.
    const QString text = test::pdf_text(write(diagrams_report(Header(), Loaded()), QStringLiteral("diagrams")));
    for (const char* expected : {"Diagrams", "Values", "High", "Normal", "Low", "Systolic BP", "Pulse wave velocity", "Systemic vascular resistance",
                                 "67 %", "33 %"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("Biological age")));
}

TEST_F(AnalysisReports, GraphReportPlacesTheCheckedGraphsOnOnePage)
{
    const TStatArray a = Loaded();
    QList<GraphSlot> graphSlots;
    // Five checked parameters, each series built against the same 100 .. 135 bounds, must all fit
    // on one page.
    for (const int p : {kSBP, kDBP, kHR, kCO, kSV}) {
        GraphSlot s;
        s.series = graph_series(a, p, 100, 135, 40, TPatient{});
        graphSlots.append(s);
    }
    int pages = 0;
    const QString text = test::pdf_text(
        write(graphs_report(Header(), a, graphSlots, QStringLiteral(", averaged by days")), QStringLiteral("graphs"), &pages));
    EXPECT_EQ(pages, 1);
    // The last expected line is the device footer printed under the graphs.
    for (const char* expected : {"Haemodynamics, averaged by days", "total: 3", "SBP", "DBP", "HR", "CO", "SV",
                                 "Исследование проведено прибором ОРТЕН-\"Таврин\""})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
}

TEST_F(AnalysisReports, DistributionProtocolHasItsNineRows)
{
    DistributionRequest rq;
    // The nine values are symmetric about 30, with sum 270. Their population deviation is
    // sqrt(1200 / 9) = 11.547, the sigma given here.
    rq.values = {10, 20, 20, 30, 30, 30, 40, 40, 50};
    rq.sigma = 11.547005;
    rq.parameter = kSBP;
    rq.classes = 5;
    rq.from = 18;
    rq.till = 42;
    DistributionReportInput d;
    d.parameter = kSBP;
    // The fields copied into `d` must match the request; distribution_rows reads them from `d`,
    // not from the request.
    d.result = ComputeDistribution(rq);
    d.sigma = rq.sigma;
    d.from = rq.from;
    d.till = rq.till;
    d.age = 44;
    const QList<QStringList> rows = distribution_rows(d);
    ASSERT_EQ(rows.size(), 9);
    EXPECT_EQ(rows[0], (QStringList{QStringLiteral("Arithmetic mean"), QStringLiteral("30")}));
    EXPECT_EQ(rows[1][1], QStringLiteral("10 - 50"));
    EXPECT_EQ(rows[2][1], QStringLiteral("18 - 42"));
    // Here 7 and 53 are 30 ∓ 2 × 11.547 rounded, and 17 and 43 lie one past the chosen bounds 18
    // and 42.
    EXPECT_EQ(rows[3][1], QStringLiteral("7 - 17 | 43 - 53"));
    // Nothing beyond 30 -+ (2 x 11.5 + 1): both sides open.
    EXPECT_EQ(rows[4][1], QStringLiteral("< 6 | > 54"));
    EXPECT_EQ(rows[5][0], QStringLiteral("% fitting the interval 18 - 42 mmHg"));
    EXPECT_EQ(rows[6][1], QStringLiteral("0.10 (non-significant with P>0.95)"));
    // The symmetric values have a zero third moment, hence 0.00.
    EXPECT_EQ(rows[7][1], QStringLiteral("0.00 (doesn`t tend)"));
    // m4 / m2² = 40000 / 17777.8 = 2.25, and 2.25 − 3 gives the −0.75 excess. Its size is above
    // the 0.4 limit printed in the report, so it is significant.
    EXPECT_EQ(rows[8][1], QStringLiteral("-0.75 (significant)"));

    // One value far out: the right part names the range beyond.
    d.result.max = 60;
    // Raising the maximum past 54 turns the open "> 54" side into the closed range "54 - 60".
    EXPECT_EQ(distribution_rows(d)[4][1], QStringLiteral("< 6 | 54 - 60"));

    const QString text = test::pdf_text(write(distribution_report(Header(), d), QStringLiteral("distribution")));
    for (const char* expected : {"Calculation results SBP", "Age", "44", "Typical (average) values", "Graphic results",
                                 "Excess (|E| limit <0.4)"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected;
}

} // namespace
