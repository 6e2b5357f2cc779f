/*
 * Turns one set of analysed measurements into the analysis printouts: a statistics table, pie
 * diagrams of value shares, up to five parameter graphs, and a distribution sheet with its
 * histogram. Each builder starts with a title band from the protocol header, the shared footer and
 * a line giving the measurement period, then adds its own bands and tables. Charts are lambdas
 * that capture their data by value, so a report can be painted after its inputs are gone.
 */
#include "report/statisticsreport.h"

#include "analysis/parametertable.h"
#include "analysis/roundtostep.h"
#include "analysis/tstatarray.h"
#include "core/translation.h"
#include "screens/dataanalysislogic.h"
#include "screens/workstationsession.h"
#include "report/protocoljob.h"
#include "report/protocolreport.h"
#include "report/protocolrules.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tv {

using report::ReportBand;
using report::ReportCell;
using report::ReportColumn;
using report::ReportTable;
using report::TextStyle;

namespace {

constexpr double kLine = 5.0;
const QColor kRed(0xC0, 0x00, 0x00);
// Colours of the normal, high and low shares, shared by the diagram legend, the pies and their
// labels.
const QColor kNormalColour(0x73, 0xF0, 0x6C);
const QColor kHighColour(0xC4, 0x00, 0x00);
const QColor kLowColour(0xC4, 0xC4, 0xFF);

QString tr(const char* text)
{
    return translate(text);
}

// The parameter's short code, used as its column title in the statistics tables and in the
// distribution heading.
QString code_of(int p)
{
    const std::string_view c = Parameter(p).code;
    return QString::fromLatin1(c.data(), static_cast<qsizetype>(c.size()));
}

QString long_name(int p)
{
    const std::string_view n = Parameter(p).name;
    return translate(QString::fromUtf8(n.data(), static_cast<qsizetype>(n.size())));
}

// Index k follows the order of statistic_names(), from 0 (the mean) to 13 (the low share). Any k
// outside 0 to 12 returns the low share.
double statistic_of(const TStatRec& r, int k)
{
    switch (k) {
    case 0: return r.mean;
    case 1: return r.min;
    case 2: return r.max;
    case 3: return r.sigma;
    case 4: return r.variation;
    case 5: return r.meanError;
    case 6: return r.sigmaError;
    case 7: return r.variationError;
    case 8: return r.reliability;
    case 9: return r.precision;
    case 10: return r.precisionError;
    case 11: return r.normal;
    case 12: return r.high;
    default: return r.low;
    }
}

// A column with an empty value: its statistics mean nothing and print as red stars.
bool column_has_gap(const TStatRec& r)
{
    for (const double v : r.values)
        if (v == 0)
            return true;
    return false;
}

// Zero prints as a star; any other value uses the parameter's graph format.
QString value_text(int p, double v)
{
    return v == 0 ? QStringLiteral("*") : graph_value_text(p, v);
}

// The division name is passed only when the Division flag is on; otherwise that line gets an empty
// string.
ReportBand title_band(const AnalysisReportInput& in, const QString& title, double width)
{
    const ProtocolInput& h = in.header;
    const bool division = h.flags.on(ProtocolOptions::Division);
    return report_header(h.reqs.nm, division ? h.reqs.divnm : QString(), title, h.reqs.inm,
                         protocol_header(h).patientFields, width);
}

// One label 0.5 mm from the top, so the band is 5.5 mm tall.
ReportBand line_band(const QString& text, double width, const TextStyle& style = {})
{
    ReportBand b;
    b.label(QRectF(0, 0.5, width, kLine), text, style);
    return b;
}

// A bar with diagonal cross hatching, drawn as lines so that print, PDF and screen scale it
// alike (a pattern brush keeps its device pixels).
void hatched_bar(QPainter& p, const QRectF& bar, const QColor& hatch, const QColor& outline, double spacing)
{
    // Nothing is drawn, outline included, for a bar with no height or a hatch spacing of zero or
    // less.
    if (bar.height() <= 0 || spacing <= 0)
        return;
    p.save();
    p.setClipRect(bar, Qt::IntersectClip);
    p.setPen(QPen(hatch, 0));
    // Lines start from both the left and the right edge and slant by the bar's height, so d must
    // reach width plus height to cover the corners. A 10 by 5 bar with spacing 2 takes d = 0, 2, …
    // 14: eight steps, sixteen lines.
    const double span = bar.width() + bar.height();
    for (double d = 0; d <= span; d += spacing) {
        p.drawLine(QPointF(bar.left() + d, bar.top()), QPointF(bar.left() + d - bar.height(), bar.bottom()));
        p.drawLine(QPointF(bar.right() - d, bar.top()), QPointF(bar.right() - d + bar.height(), bar.bottom()));
    }
    p.restore();
    // The outline is drawn after restore, so the painter is left with this pen and no brush.
    p.setPen(QPen(outline, 0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(bar);
}

} // namespace

// Fourteen names, in the order that statistic_of and statistic_text number them. They are marked
// for translation and translated where they are printed.
const QStringList& statistic_names()
{
    static const QStringList names{
        QStringLiteral(TV_TR_NOOP("Average")),         QStringLiteral(TV_TR_NOOP("Minimum")),
        QStringLiteral(TV_TR_NOOP("Maximum")),         QStringLiteral(TV_TR_NOOP("Sq. deviation")),
        QStringLiteral(TV_TR_NOOP("Variation (%)")),   QStringLiteral(TV_TR_NOOP("Mean error")),
        QStringLiteral(TV_TR_NOOP("Sq. dev. error")),  QStringLiteral(TV_TR_NOOP("Variation error")),
        QStringLiteral(TV_TR_NOOP("Accuracy")),        QStringLiteral(TV_TR_NOOP("Precision (%)")),
        QStringLiteral(TV_TR_NOOP("Precision error (%)")), QStringLiteral(TV_TR_NOOP("Normal values (%)")),
        QStringLiteral(TV_TR_NOOP("High values (%)")), QStringLiteral(TV_TR_NOOP("Low values (%)")),
    };
    return names;
}

// Any value of 0.001 or less, negatives included, prints as a star. The mean, minimum, maximum and
// deviation use the parameter's format. Variation, accuracy and the three shares are rounded to
// whole numbers (12.6 gives 13). The variation error gets one decimal, and the rest get two
// (3.14159 gives 3.14).
QString statistic_text(int parameter, int k, double v)
{
    if (v <= 0.001)
        return QStringLiteral("*");
    switch (k) {
    case 0:
    case 1:
    case 2:
    case 3:
        return graph_value_text(parameter, v);
    case 4:
    case 8:
    case 11:
    case 12:
    case 13:
        return QString::number(std::nearbyint(v), 'f', 0);
    case 7:
        return QString::number(v, 'f', 1);
    default:
        return QString::number(v, 'f', 2);
    }
}

AnalysisReportInput analysis_report_input(DataAnalysisLogic& logic, const WorkstationSession& session,
                                          const TOptionData& options)
{
    AnalysisReportInput in;
    const ProtocolSettings s = protocol_settings(options);
    in.header.patient = session.patient;
    in.header.options = s.options;
    in.header.reqs = s.reqs;
    in.header.flags = s.flags;
    in.header.measurements = logic.usedMeasurements();
    in.header.severalPatients = logic.severalPatients();
    const TPatient& p = session.patient;
    // The card counts as incomplete with no sex, an invalid birth date, or a height or weight of
    // zero or less; the statistics report then adds its note.
    in.cardIncomplete = p.sex.isEmpty() || !p.b_date.isValid() || p.height <= 0 || p.weight <= 0;
    return in;
}

// An empty array gives an empty line. Otherwise the line gives the date and time of the first and
// last entries and the entry count.
QString analysis_period(const TStatArray& stat)
{
    if (stat.empty())
        return {};
    const StatEntry& first = stat.entries.front();
    const StatEntry& last = stat.entries.back();
    return tr("From ") + QString::fromStdString(first.dateText) + QLatin1Char(' ') + QString::fromStdString(first.time)
        + tr(" till ") + QString::fromStdString(last.dateText) + QLatin1Char(' ') + QString::fromStdString(last.time)
        + tr(" total: ") + QString::number(stat.size());
}

report::Report statistics_report(const AnalysisReportInput& in, const TStatArray& stat)
{
    report::Report r;
    r.orientation = QPageLayout::Landscape;
    r.documentTitle = tr("Statistic protocol");
    const double w = r.contentWidth();
    r.title = title_band(in, tr("Statistic protocol"), w);
    r.pageFooter = report_footer(w);
    r.addDetail(line_band(analysis_period(stat), w));

    // №, date and time, then the twenty parameters sharing the rest.
    const double number = 9, date = 18, time = 11;
    // The parameter columns share equally what the three leading columns leave: a 270 mm text area
    // and 20 parameters give (270 − 38) / 20 = 11.6 mm each.
    const double each = (w - number - date - time) / kPrintedParameters;
    // A parameter is marked red when any of its values is zero. Such a column prints only red
    // stars in the statistics table and red values in the list.
    std::array<bool, kPrintedParameters> red{};
    bool anyRed = false;
    for (int p = 0; p < kPrintedParameters; ++p) {
        red[static_cast<std::size_t>(p)] = column_has_gap(stat.recs[static_cast<std::size_t>(p)]);
        anyRed = anyRed || red[static_cast<std::size_t>(p)];
    }
    // Appends one right-aligned column per parameter after the leading columns it is given.
    auto parameter_columns = [&](QList<ReportColumn> columns) {
        for (int p = 0; p < kPrintedParameters; ++p)
            columns.append({code_of(p), each, Qt::AlignRight});
        return columns;
    };
    const TextStyle small = TextStyle{}.withPoints(6.5);

    ReportBand statHeading;
    statHeading.label(QRectF(0, 1, w, 5.5), tr("Statistic data"), TextStyle{}.withPoints(10).withBold());
    r.addDetail(statHeading);
    // The single leading column is as wide as number, date and time together, so the parameter
    // columns of both tables line up.
    ReportTable stats(parameter_columns({{QString(), number + date + time, Qt::AlignLeft}}), small);
    for (int k = 0; k < statistic_names().size(); ++k) {
        QList<ReportCell> cells{ReportCell{translate(statistic_names().at(k)), Qt::black, true}};
        for (int p = 0; p < kPrintedParameters; ++p) {
            const auto at = static_cast<std::size_t>(p);
            if (red[at])
                cells.append(ReportCell{QStringLiteral("*"), kRed});
            else
                cells.append(ReportCell{statistic_text(p, k, statistic_of(stat.recs[at], k))});
        }
        stats.addRow(cells);
    }
    r.addDetail(stats);

    // An empty band with a 3 mm minimum height, to space the two tables.
    ReportBand gap(3);
    r.addDetail(gap);
    ReportTable list(parameter_columns({{QStringLiteral("№"), number, Qt::AlignRight},
                                        {tr("Date"), date, Qt::AlignLeft},
                                        {tr("Time"), time, Qt::AlignLeft}}),
                     small);
    for (int i = 0; i < stat.size(); ++i) {
        const StatEntry& e = stat.entries[static_cast<std::size_t>(i)];
        QList<ReportCell> cells{ReportCell{QString::number(e.measno)}, ReportCell{QString::fromStdString(e.dateText)},
                                ReportCell{QString::fromStdString(e.time)}};
        for (int p = 0; p < kPrintedParameters; ++p) {
            const auto at = static_cast<std::size_t>(p);
            // Zero values print as stars, and every value of a red column is red.
            cells.append(ReportCell{value_text(p, stat.recs[at].values[static_cast<std::size_t>(i)]),
                                    red[at] ? kRed : QColor(Qt::black)});
        }
        list.addRow(cells);
    }
    r.addDetail(list);

    ReportBand comments;
    comments.label(QRectF(0, 2, w, 5.5), tr("Comments"), TextStyle{}.withPoints(10).withBold());
    // The note appears when the card is incomplete or any parameter has a zero value.
    if (in.cardIncomplete || anyRed)
        comments.label(QRectF(0, 8, w, kLine), tr("*Please input missing patient card data"),
                       TextStyle{}.withPoints(8.5));
    r.addDetail(comments);
    return r;
}

report::Report diagrams_report(const AnalysisReportInput& in, const TStatArray& stat)
{
    report::Report r;
    r.documentTitle = tr("Diagrams");
    const double w = r.contentWidth();
    r.title = title_band(in, tr("Diagrams"), w);
    r.pageFooter = report_footer(w);
    r.addDetail(line_band(analysis_period(stat), w));

    // Legend.
    ReportBand legend;
    legend.label(QRectF(0, 1, 25, kLine), tr("Values"), TextStyle{}.withBold());
    const std::array<QPair<const char*, QColor>, 3> keys{
        {{TV_TR_NOOP("High "), kHighColour}, {TV_TR_NOOP("Normal "), kNormalColour}, {TV_TR_NOOP("Low "), kLowColour}}};
    // After the 25 mm title, the swatches sit at 25, 60 and 95 mm, each with its label 5 mm to its
    // right.
    double x = 25;
    for (const auto& [text, colour] : keys) {
        const QColor c = colour;
        legend.picture(QRectF(x, 2, 4, 3), [c](QPainter& p, const QRectF& t) { p.fillRect(t, c); });
        legend.label(QRectF(x + 5, 1, 30, kLine), tr(text));
        x += 35;
    }
    r.addDetail(legend);

    // Four pies to a row: the pie, its three shares (high, normal, low) beside it, the name under.
    constexpr int kPerRow = 4;
    // Each pie gets a quarter of the text width. Rows are at least the 21 mm pie plus 10 mm tall,
    // and the last row holds whatever parameters remain.
    const double cell = w / kPerRow, pie = 21;
    for (int first = 0; first < kPrintedParameters; first += kPerRow) {
        ReportBand row(pie + 10);
        for (int p = first; p < std::min(first + kPerRow, kPrintedParameters); ++p) {
            const TStatRec& rec = stat.recs[static_cast<std::size_t>(p)];
            const double cx = (p - first) * cell;
            const std::array<double, 3> shares{rec.normal, rec.high, rec.low};
            row.picture(QRectF(cx, 1, pie, pie), [shares](QPainter& painter, const QRectF& t) {
                painter.save();
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(QPen(Qt::black, 0));
                const std::array<QColor, 3> colours{kNormalColour, kHighColour, kLowColour};
                // Normal, high, low one after the other from three o'clock; an empty share is
                // no sector at all.
                double start = 0;
                for (std::size_t k = 0; k < 3; ++k) {
                    if (shares[k] <= 0)
                        continue;
                    // Shares are percentages, and Qt takes angles in sixteenths of a degree, so a
                    // 50 % share spans 180° and is passed as 2880.
                    const double span = shares[k] * 360.0 / 100.0;
                    painter.setBrush(colours[k]);
                    // A share of 100 % or more is drawn as a whole ellipse.
                    if (span >= 360)
                        painter.drawEllipse(t);
                    else
                        painter.drawPie(t, static_cast<int>(std::lround(start * 16)),
                                        static_cast<int>(std::lround(span * 16)));
                    start += span;
                }
                painter.restore();
            });
            const TextStyle s = TextStyle{}.withPoints(8);
            // The three rounded percentages stand right of the pie, 5 mm apart, with high first.
            row.label(QRectF(cx + pie + 1, 2, cell - pie - 2, 4.5), QString::number(rec.high, 'f', 0) + QStringLiteral(" %"),
                      s.withColor(kHighColour));
            row.label(QRectF(cx + pie + 1, 7, cell - pie - 2, 4.5), QString::number(rec.normal, 'f', 0) + QStringLiteral(" %"), s);
            row.label(QRectF(cx + pie + 1, 12, cell - pie - 2, 4.5), QString::number(rec.low, 'f', 0) + QStringLiteral(" %"),
                      s.withColor(QColor(0x50, 0x50, 0xC0)));
            // The name wraps under the pie, and a long name makes the row taller.
            row.memo(QRectF(cx, pie + 1.5, cell - 2, 4), long_name(p), TextStyle{}.withPoints(7));
        }
        r.addDetail(row);
    }
    return r;
}

report::Report graphs_report(const AnalysisReportInput& in, const TStatArray& stat, const QList<GraphSlot>& graphs,
                             const QString& titleSuffix)
{
    report::Report r;
    r.documentTitle = tr("Graphs");
    const double w = r.contentWidth();
    AnalysisReportInput header = in;
    r.title = title_band(header, header.header.reqs.docnm + titleSuffix, w);
    r.pageFooter = report_footer(w);
    r.addDetail(line_band(analysis_period(stat), w));
    // Five slots fill the page: each 150 units high every 160, on a 700 x 174 surface.
    const double slotHeight = 40, pitch = slotHeight * 160.0 / 150.0;
    // Only the first five graphs are printed. Each band is 40 × 160 / 150 ≈ 42.67 mm tall, with
    // the graph in its top 40 mm.
    for (int k = 0; k < std::min<int>(5, static_cast<int>(graphs.size())); ++k) {
        ReportBand slot(pitch);
        const GraphSlot g = graphs.at(k);
        // The slot is copied into the routine, which gives draw_parameter_graph a 700 by 174
        // logical size along with the target.
        slot.picture(QRectF(0, 0, w, slotHeight), [g](QPainter& p, const QRectF& target) {
            draw_parameter_graph(p, target, g.series, g.lines, QSizeF(700, 174));
        });
        r.addDetail(slot);
    }
    r.summary = line_band(QStringLiteral("Исследование проведено прибором ОРТЕН-\"Таврин\""), w,
                          TextStyle{}.withPoints(8));
    return r;
}

// Builds the label-and-value rows of the distribution table. With step u, mean m and deviation s,
// the ranges are: typical m − s to m + s; below and above average m − 2s to m − s − u and m + s +
// u to m + 2s; very low and very high beyond m − 2s − u and m + 2s + u. For m = 70, s = 5 and u =
// 1 these give 65–75, 60–64 | 76–80, and bounds 59 and 81.
QList<QStringList> distribution_rows(const DistributionReportInput& d)
{
    const int p = d.parameter;
    const double u = Parameter(p).step;
    const double m = d.result.mean, s = d.sigma;
    auto t = [p](double v) { return graph_value_text(p, v).replace(QStringLiteral("*"), QStringLiteral("0")); };
    const DistributionResult& r = d.result;
    // Whether any value lies beyond the very-low and very-high bounds.
    const bool above = r.max > m + 2 * s + u;
    // When values pass a bound, that range runs from the minimum to the bound, or from the bound
    // to the maximum (a minimum of 55 gives "55 - 59"). Otherwise only "< bound" or "> bound" is
    // shown.
    const bool below = r.min < m - 2 * s - u;
    const QString extremes =
        (below ? t(r.min) + QStringLiteral(" - ") + t(m - 2 * s - u) : QStringLiteral("< ") + t(m - 2 * s - u))
        + (above ? QStringLiteral(" | ") + t(m + 2 * s + u) + QStringLiteral(" - ") + t(r.max)
                 : QStringLiteral(" | > ") + t(m + 2 * s + u));
    const QString unit = unit_text(p);
    const double k = r.kolmogorov, e = r.excess;
    // Judged as shown: a skew that prints as 0.00 does not tend anywhere.
    const double shown = std::nearbyint(r.skew * 100) / 100 + 0.0;
    // Rounding to two decimals and adding 0.0 turns −0.004 into 0, printed as "0.00" with no
    // tendency, while −0.006 becomes −0.01 and tends to lows.
    const QString skew = QString::number(shown == 0 ? 0.0 : shown, 'f', 2) + QLatin1Char(' ')
        + (shown < 0 ? tr("(to lows)") : shown > 0 ? tr("(to highs)") : tr("(doesn`t tend)"));
    return {
        {tr("Arithmetic mean"), t(m)},
        {tr("Minimum and maximum values"), t(r.min) + QStringLiteral(" - ") + t(r.max)},
        {tr("Typical (average) values"), t(m - s) + QStringLiteral(" - ") + t(m + s)},
        {tr("Below and above average values"), t(m - 2 * s) + QStringLiteral(" - ") + t(m - s - u) + QStringLiteral(" | ")
                                                   + t(m + s + u) + QStringLiteral(" - ") + t(m + 2 * s)},
        {tr("Very low and very high values"), extremes},
        {tr("% fitting the interval") + QStringLiteral(" ") + t(d.from) + QStringLiteral(" - ") + t(d.till)
             + QLatin1Char(' ') + unit,
         QString::number(r.percentInInterval)},
        {tr("Difference with normal distribution (K < 1.36)"),
         QString::number(k, 'f', 2) + QLatin1Char(' ')
             + (std::fabs(k) < 1.36 ? tr("(non-significant with P>0.95)") : tr("(significant with P>0.95)"))},
        {tr("Skew"), skew},
        {tr("Excess (|E| limit <0.4)"),
         QString::number(e, 'f', 2) + QLatin1Char(' ') + (std::fabs(e) < 0.4 ? tr("(non-significant)") : tr("(significant)"))},
    };
}

// One page of results for a single parameter: a heading with its code and the age, the table of
// distribution_rows in two equal columns, and the histogram 80 mm high.
report::Report distribution_report(const AnalysisReportInput& in, const DistributionReportInput& d)
{
    report::Report r;
    r.documentTitle = tr("Distribution");
    const double w = r.contentWidth();
    r.title = title_band(in, in.header.reqs.docnm, w);
    r.pageFooter = report_footer(w);
    ReportBand heading;
    heading.label(QRectF(0, 1, w, 6), tr("Calculation results") + QLatin1Char(' ') + code_of(d.parameter).trimmed(),
                  TextStyle{}.withPoints(11).withBold());
    heading.field(QRectF(0, 7.5, w, kLine), tr("Age"), QString::number(d.age));
    r.addDetail(heading);
    ReportTable table({{tr("Parameter"), w * 0.5, Qt::AlignLeft}, {QString(), w * 0.5, Qt::AlignLeft}},
                      TextStyle{}.withPoints(9));
    for (const QStringList& row : distribution_rows(d))
        table.addRow(row);
    r.addDetail(table);
    ReportBand graphic;
    graphic.label(QRectF(0, 2, w, 6), tr("Graphic results"), TextStyle{}.withPoints(11).withBold());
    const DistributionResult result = d.result;
    const int p = d.parameter;
    const bool navy = d.navyBars;
    // The result is copied into the routine, so painting does not depend on `d` staying alive.
    graphic.picture(QRectF(0, 9, w, 80), [result, p, navy](QPainter& painter, const QRectF& t) {
        draw_distribution_histogram(painter, t, result, p, navy);
    });
    r.addDetail(graphic);
    r.summary = line_band(QStringLiteral("Исследование проведено прибором ОРТЕН-\"Таврин\""), w,
                          TextStyle{}.withPoints(8));
    return r;
}

// Paints into any target given in device pixels. The white ground and frame are always drawn;
// without a valid result or without classes, nothing more is drawn.
void draw_distribution_histogram(QPainter& p, const QRectF& target, const DistributionResult& r, int parameter,
                                 bool navyBars)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(target, Qt::white);
    p.setPen(QPen(Qt::black, 0));
    p.drawRect(target);
    if (!r.ok || r.classValue.empty()) {
        p.restore();
        return;
    }
    QFont font = p.font();
    font.setPixelSize(std::max(6, static_cast<int>(target.height() / 32)));
    p.setFont(font);
    // The plot area leaves 7 % on the left for count labels, 2 % on the right, 5 % at the top and
    // 10 % at the bottom for class labels.
    const double left = target.left() + target.width() * 0.07, right = target.right() - target.width() * 0.02;
    const double top = target.top() + target.height() * 0.05, bottom = target.bottom() - target.height() * 0.1;
    // The count axis reaches at least 1 and is rounded up to whole grid steps of about an eighth.
    // A highest count of 19 gives step 3 and a top of 21, with lines at 0, 3, … 21.
    double peak = 1;
    for (std::size_t j = 0; j < r.observed.size(); ++j)
        peak = std::max({peak, double(r.observed[j]), r.expected[j]});
    const int gridStep = std::max(1, static_cast<int>(std::ceil(peak / 8)));
    peak = std::ceil(peak / gridStep) * gridStep;
    auto y = [&](double count) { return bottom - count / peak * (bottom - top); };
    // Value grid.
    for (int c = 0; c <= peak; c += gridStep) {
        p.setPen(QPen(QColor(0xD3, 0xD3, 0xD3), 0));
        p.drawLine(QPointF(left, y(c)), QPointF(right, y(c)));
        p.setPen(Qt::gray);
        p.drawText(QRectF(target.left(), y(c) - 10, left - target.left() - 3, 20), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(c));
    }
    // Each class gets an equal slot. Its bar fills the middle 80 %, is hatched every 12 % of the
    // slot, and has its class value printed under it.
    const std::size_t k = r.classValue.size();
    const double slot = (right - left) / static_cast<double>(k);
    QPolygonF expected;
    for (std::size_t j = 0; j < k; ++j) {
        const QRectF bar(left + j * slot + slot * 0.1, y(r.observed[j]), slot * 0.8, bottom - y(r.observed[j]));
        hatched_bar(p, bar, navyBars ? QColor(0, 0, 0x80) : QColor(0xC0, 0xC0, 0xC0),
                    navyBars ? QColor(0, 0, 0x80) : QColor(Qt::gray), slot * 0.12);
        // The expected counts form a polyline through the bar centres, each point marked by a dot
        // of at least 2 px radius.
        expected << QPointF(bar.center().x(), y(r.expected[j]));
        p.setPen(Qt::black);
        p.drawText(QRectF(left + j * slot, bottom + 2, slot, target.bottom() - bottom - 2),
                   Qt::AlignHCenter | Qt::AlignTop, graph_value_text(parameter, r.classValue[j]));
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 0xA0, 0), 0));
    p.drawPolyline(expected);
    p.setBrush(QColor(0, 0xC0, 0));
    const double dot = std::max(2.0, slot * 0.06);
    for (const QPointF& c : expected)
        p.drawEllipse(c, dot, dot);
    p.restore();
}

} // namespace tv
