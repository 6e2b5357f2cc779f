#pragma once

// The reports printed from a filled statistics array: the statistical protocol (the
// statistics of every parameter over the loaded measurements, then the measurements), the
// diagrams (a pie of normal, high and low shares per parameter), the graph report (up to
// five parameter graphs on one page) and the distribution protocol.

#include "analysis/distribution.h"
#include "report/examinationprotocol.h"
#include "report/parametergraph.h"
#include "report/report.h"

#include <QString>
#include <QStringList>

namespace tv {

class DataAnalysisLogic;
struct TOptionData;
struct TStatArray;
struct WorkstationSession;

// The common header's input (patient, options, requisites, several patients) with the used
// measurements, and whether the patient card lacks data the indices need.
struct AnalysisReportInput {
    ProtocolInput header;
    bool cardIncomplete = false;
};

// The header of the data-analysis window's reports: the session's patient (hidden for several
// patients), the requisites and report options of the data folder, the measurements the
// statistics use.
AnalysisReportInput analysis_report_input(DataAnalysisLogic& logic, const WorkstationSession& session,
                                          const TOptionData& options);

// The parameters the statistical protocol and the diagrams print: "SBP" .. "SPVR".
inline constexpr int kPrintedParameters = 20;

// One statistic of a record as the protocol prints it: "*" for 0.001 or less.
QString statistic_text(int parameter, int statistic, double value);
// Names of the 14 statistics in print order.
const QStringList& statistic_names();

report::Report statistics_report(const AnalysisReportInput& in, const TStatArray& stat);
report::Report diagrams_report(const AnalysisReportInput& in, const TStatArray& stat);

// "From " + first date-time + " till " + last + " total: " + n.
QString analysis_period(const TStatArray& stat);

// The graph report: `graphs` (at most five) drawn one under another; `titleSuffix` the daily
// window text of the title ("" when not averaged).
struct GraphSlot {
    GraphSeries series;
    GraphLines lines;
};
report::Report graphs_report(const AnalysisReportInput& in, const TStatArray& stat, const QList<GraphSlot>& graphs,
                             const QString& titleSuffix = {});

// The distribution protocol of one parameter with the histogram as drawn on screen.
struct DistributionReportInput {
    int parameter = 0;
    DistributionResult result;
    double from = 0, till = 0;
    double sigma = 0; // of the distribution
    int age = 0;
    bool navyBars = false;
};
// The nine result rows: caption, value and estimation.
QList<QStringList> distribution_rows(const DistributionReportInput& d);
report::Report distribution_report(const AnalysisReportInput& in, const DistributionReportInput& d);

// The histogram: observed counts as hatched bars, the expected counts as green circles
// joined by a line, the class values under the bars.
void draw_distribution_histogram(QPainter& painter, const QRectF& target, const DistributionResult& r,
                                 int parameter, bool navyBars);

} // namespace tv
