/*
 * Lays out a ProtocolContent as a paged Report, all sizes in millimetres within the content width.
 * The title band holds institution, division, title, method and a two-column patient block, and
 * the footer holds the page counter. Detail bands follow in a fixed order: the date or period
 * line, the result table (or the dynamic table for the dynamic kind), notes, the medical
 * conclusion with drug classes, the formalized and doctor's conclusions, and the oscillogram. A
 * signing band goes last as the summary.
 */
#include "report/protocolreport.h"

#include "core/translation.h"
#include "report/protocolrules.h"

#include <QPainter>

namespace tv {

using report::ReportBand;
using report::ReportCell;
using report::ReportColumn;
using report::ReportTable;
using report::TextStyle;

namespace {

// Also the row height of the header's patient block and of the date row.
constexpr double kLine = 5.0;       // one line of 10-point text, millimetres
constexpr double kScaleWidth = 13.0; // the five-box scale beside "Normal"
const QColor kRed(0xC0, 0x00, 0x00);

QString tr(const char* text)
{
    return translate(text);
}

// A heading with a rule under it.
ReportBand heading(const QString& text, double width)
{
    ReportBand band;
    band.label(QRectF(0, 1, width, 5.5), text, TextStyle{}.withPoints(10.5).withBold());
    band.line(QLineF(0, 6.6, width, 6.6), 0.3);
    // An empty 0.8 mm label under the rule, reaching 7.4 mm.
    band.label(QRectF(0, 6.6, width, 0.8), QString());
    return band;
}

// One band per paragraph: each grows to its text, and a page may break between them.
void add_paragraphs(report::Report& r, const QStringList& lines, const TextStyle& style = {})
{
    const double width = r.contentWidth();
    for (const QString& line : lines) {
        // Empty lines are skipped, so a list holding only empty lines adds no band.
        if (line.isEmpty())
            continue;
        ReportBand band;
        // The memo box starts 0.4 mm down and is 3.4 mm (kLine − 1.6) tall.
        band.memo(QRectF(0, 0.4, width, kLine - 1.6), line, style);
        r.addDetail(band);
    }
}

ReportTable result_table(const ProtocolContent& c, double width)
{
    QList<ReportColumn> columns{
        {QStringLiteral("№"), 8, Qt::AlignCenter},
        {tr("Parameter"), 0, Qt::AlignLeft},
        {tr("Unit"), 21, Qt::AlignLeft},
        {tr("Actual"), 18, Qt::AlignRight},
        {tr("Working(Due)"), 26, Qt::AlignCenter},
    };
    if (c.estimationShown)
        columns.append({tr("Estimation"), 42, Qt::AlignLeft});
    double used = 0;
    for (const ReportColumn& col : columns)
        used += col.width;
    // The parameter column, listed at 0 mm, takes what the others leave: they use 73 mm, or 115 mm
    // with estimations, so a 180 mm width gives it 107 or 65 mm.
    columns[1].width = width - used;
    ReportTable table(columns, TextStyle{}.withPoints(8));
    for (const ProtocolSection& s : c.sections) {
        table.addHeading(s.title);
        for (const ProtocolRow& r : s.rows) {
            QList<ReportCell> cells{
                ReportCell{QString::number(r.number)},
                ReportCell{r.name},
                ReportCell{r.unit},
                ReportCell{r.actual, r.actualRed ? kRed : QColor(Qt::black), !r.actualRed},
                ReportCell{r.due},
            };
            if (c.estimationShown) {
                ReportCell est{r.estimation, r.estimationRed ? kRed : QColor(Qt::black)};
                // The scale is added only for rows with a box from normal_scale_box; 0 leaves the
                // estimation as text alone.
                if (r.scaleBox > 0) {
                    const int box = r.scaleBox;
                    est.picture = [box](QPainter& p, const QRectF& target) { paint_normal_scale(p, target, box); };
                    est.pictureWidth = kScaleWidth;
                }
                cells.append(est);
            }
            table.addRow(cells);
        }
    }
    return table;
}

ReportTable dynamic_table(const ProtocolContent& c, double width)
{
    // Measurement columns are at most 24 mm wide; the parameter names take the rest.
    const double fixed = 18 + 14;
    // 40 mm are kept for the names before the measurement columns share the rest, each capped at
    // 24 mm. For 180 mm and 4 columns, 108 / 4 = 27 is capped to 24, leaving names 52 mm; 6
    // columns get 18 mm each and names 40 mm. With no columns, each is 0.
    const double each = c.dynamicColumns.isEmpty() ? 0 : std::min(24.0, (width - fixed - 40) / c.dynamicColumns.size());
    QList<ReportColumn> columns{{tr("Parameter"), width - fixed - each * c.dynamicColumns.size(), Qt::AlignLeft},
                                {tr("Unit"), 18, Qt::AlignLeft},
                                {tr("Base"), 14, Qt::AlignRight}};
    for (const DynamicColumn& col : c.dynamicColumns)
        columns.append({col.date + QLatin1Char('\n') + col.time, each, Qt::AlignRight});
    // Past eight measurement columns the table drops to 7-point text.
    ReportTable table(columns, TextStyle{}.withPoints(c.dynamicColumns.size() > 8 ? 7 : 8));
    struct Group {
        const char* title;
        int first, last;
    };
    // Each group spans the parameter indices first .. last inclusive; titles are marked for
    // translation here and translated when the heading is added.
    const std::array<Group, 3> groups{{{TV_TR_NOOP("Arterial Blood Pressure"), kSBP, kBPstr},
                                       {TV_TR_NOOP("Cardiac Activity"), kHR, kEE},
                                       {TV_TR_NOOP("Vascular parameters"), kBFV, kSPVR}}};
    for (const Group& g : groups) {
        table.addHeading(tr(g.title));
        for (int i = g.first; i <= g.last; ++i) {
            // One index selects the base value and every column's value and change, so those
            // arrays must cover all parameters of the three groups.
            const auto at = static_cast<std::size_t>(i);
            QList<ReportCell> cells{ReportCell{translate(QString::fromUtf8(Parameter(i).name.data(),
                                                                             static_cast<qsizetype>(Parameter(i).name.size())))},
                                    ReportCell{unit_text(i)},
                                    ReportCell{c.baseValues[at], Qt::black, true}};
            for (const DynamicColumn& col : c.dynamicColumns) {
                QString text = col.value[at];
                // A non-empty change goes on a second line under the value.
                if (!col.change[at].isEmpty())
                    text += QLatin1Char('\n') + col.change[at];
                cells.append(ReportCell{text});
            }
            table.addRow(cells);
        }
    }
    return table;
}

} // namespace

void paint_normal_scale(QPainter& p, const QRectF& target, int box)
{
    // Each box gets a fifth of the width and fills 85 % of it. Its height is 85 % of the smaller
    // of the target height and 1.2 cells, centred vertically. A 13 mm target gives 2.6 mm cells
    // and 2.21 mm boxes.
    const double cell = target.width() / 5;
    const double w = cell * 0.85;
    const double h = std::min(target.height(), cell * 1.2) * 0.85;
    const double y = target.center().y() - h / 2;
    p.setPen(Qt::NoPen);
    for (int k = 1; k <= 5; ++k) {
        // A box number outside 1 .. 5 leaves all five grey.
        p.setBrush(k == box ? QColor(Qt::black) : QColor(0xD3, 0xD3, 0xD3));
        p.drawRect(QRectF(target.left() + (k - 1) * cell, y, w, h));
    }
}

ReportBand report_header(const QString& institution, const QString& division, const QString& title,
                         const QString& method, const QList<QPair<QString, QString>>& fields, double width)
{
    ReportBand band;
    double y = 0;
    const TextStyle centred = TextStyle{}.withAlign(Qt::AlignHCenter | Qt::AlignVCenter);
    // Blank institution, division or method lines are left out and take no height; the title
    // always takes 9 mm.
    if (!institution.trimmed().isEmpty()) {
        band.label(QRectF(0, y, width, 6), institution.trimmed(), centred.withPoints(12).withBold());
        y += 6;
    }
    if (!division.trimmed().isEmpty()) {
        band.label(QRectF(0, y, width, 5), division.trimmed(), centred);
        y += 5;
    }
    band.label(QRectF(0, y + 1, width, 8), title, centred.withPoints(14).withBold());
    y += 9;
    if (!method.trimmed().isEmpty()) {
        TextStyle italic = centred.withPoints(9);
        italic.italic = true;
        band.label(QRectF(0, y, width, 5), method.trimmed(), italic);
        y += 5;
    }
    band.line(QLineF(0, y + 1, width, y + 1), 0.4);
    // The patient block starts 1.5 mm below the rule.
    y += 2.5;
    // The patient block in two columns.
    const double half = width / 2;
    for (int i = 0; i < fields.size(); ++i) {
        const double x = (i % 2) * half;
        band.field(QRectF(x, y, half - 2, kLine), fields[i].first, fields[i].second);
        // y advances after every second field and after the last one, so five fields take three
        // rows, 15 mm.
        if (i % 2 == 1 || i + 1 == fields.size())
            y += kLine;
    }
    band.label(QRectF(0, y, width, 1), QString());
    return band;
}

ReportBand report_footer(double width)
{
    ReportBand band;
    band.line(QLineF(0, 0.5, width, 0.5), 0.2);
    const TextStyle small = TextStyle{}.withPoints(8);
    band.label(QRectF(0, 1, width / 2, 4.5), tr("Measured by TAVRIN"), small);
    // The placeholders stay as text here; Report::paintPage passes each band the page number and
    // page count.
    band.label(QRectF(width / 2, 1, width / 2, 4.5), QStringLiteral("{page} / {pages}"),
               small.withAlign(Qt::AlignRight | Qt::AlignVCenter));
    return band;
}

report::Report protocol_report(const ProtocolContent& c, const report::PaintRoutine& oscillogram)
{
    report::Report r;
    const bool dynamic = c.kind == ProtocolKind::Dynamic;
    // Orientation must be set before contentWidth is read, because paperMm transposes the page for
    // landscape and every width below comes from w.
    if (dynamic && c.dynamicColumns.size() > 6)
        r.orientation = QPageLayout::Landscape;
    r.documentTitle = c.title;
    const double w = r.contentWidth();
    r.title = report_header(c.institution, c.division, c.title, c.method, c.patientFields, w);
    r.pageFooter = report_footer(w);

    // When and what: the measurement's date, time and pressure, or the period.
    ReportBand when;
    double y = 0.5;
    // The date, time and pressure row is present only with a date, and the period line only with a
    // period; with neither, an empty band is still added.
    if (!c.date.isEmpty()) {
        when.field(QRectF(0, y, 70, kLine), tr("Msmnt date"), c.date);
        when.field(QRectF(70, y, 40, kLine), tr("Time"), c.time);
        when.field(QRectF(110, y, w - 110, kLine), tr("BP"), QStringLiteral(" ") + c.bp);
        y += kLine;
    }
    if (!c.period.isEmpty()) {
        when.label(QRectF(0, y, w, kLine), c.period);
        y += kLine;
    }
    r.addDetail(when);

    r.addDetail(heading(tr("Examination results"), w));
    r.addDetail(dynamic ? dynamic_table(c, w) : result_table(c, w));

    // Notes, all at 8 points, in this order: normative note, manual-correction line, measurement
    // conditions with their heading (dynamic form only), scheme lines.
    QStringList notes = c.normativeNote;
    if (c.manuallyCorrected)
        notes << tr("Manually corrected value");
    notes += dynamic && !c.conditionsLines.isEmpty()
        ? QStringList{QStringLiteral(" ") + tr("Measurement conditions") + QLatin1Char(':')} + c.conditionsLines
        : QStringList{};
    notes += c.schemeLines;
    add_paragraphs(r, notes, TextStyle{}.withPoints(8));

    if (c.conclusionShown) {
        r.addDetail(heading(tr("Medical Conclusion"), w));
        QStringList lines;
        // The percentile class, when set, comes before the conclusion lines.
        if (!c.percentileClass.isEmpty())
            lines << c.percentileClass;
        lines += c.conclusion;
        add_paragraphs(r, lines);
        const std::array<const char*, 3> drugHeadings{TV_TR_NOOP("Drug classes of first choice"),
                                                      TV_TR_NOOP("Alternative drug classes"),
                                                      TV_TR_NOOP("Drug classes to use with caution")};
        QStringList drugs;
        // Drug classes keep the fixed order of the three headings; empty ones are left out.
        for (std::size_t k = 0; k < 3; ++k)
            if (!c.drugClasses[k].isEmpty())
                drugs << tr(drugHeadings[k]) + QStringLiteral(": ") + c.drugClasses[k];
        if (!drugs.isEmpty())
            add_paragraphs(r, drugs, TextStyle{}.withPoints(8.5));
    }
    if (!c.formalized.isEmpty()) {
        QStringList lines{tr("Formalized med. conclusion") + QLatin1Char(':')};
        for (const QString& f : c.formalized)
            lines << QStringLiteral("– ") + f;
        add_paragraphs(r, lines, TextStyle{}.withPoints(8.5));
    }
    if (!c.doctorConclusion.isEmpty())
        add_paragraphs(r, {tr("Conclusion") + QStringLiteral(": ") + c.doctorConclusion});

    // Needs both the content flag and a non-empty routine; the averaged and dynamic jobs pass
    // none.
    if (c.oscillogramShown && oscillogram) {
        ReportBand osc = heading(tr("Oscillogram"), w);
        osc.picture(QRectF(0, 8, w, 50), oscillogram);
        r.addDetail(osc);
    }

    // The signing part.
    ReportBand sign;
    // The signing row is split 40 % doctor with signature line, 40 % address, 20 % print date
    // aligned right.
    sign.label(QRectF(0, 3, w * 0.4, kLine), c.doctor + QStringLiteral("  ______________________"));
    if (!c.address.trimmed().isEmpty())
        sign.label(QRectF(w * 0.4, 3, w * 0.4, kLine), c.address, TextStyle{}.withPoints(8.5));
    sign.label(QRectF(w * 0.8, 3, w * 0.2, kLine), c.printedOn,
               TextStyle{}.withAlign(Qt::AlignRight | Qt::AlignVCenter));
    // As the summary, Report::layout places it after all details.
    r.summary = sign;
    return r;
}

} // namespace tv
