/*
 * Builds the treatment-scheme report from a patient's protocol header and scheme periods. The
 * title band and footer come from the shared protocol helpers, and the detail is a heading band
 * followed by one four-column table. patient_scheme_report first reads the patient and his
 * measurements, because the header's period line is built from them. It then loads the periods and
 * hands both to scheme_report.
 */
#include "report/schemereport.h"

#include "core/translation.h"
#include "db/patientstore.h"
#include "db/schemestore.h"
#include "report/protocoljob.h"
#include "report/protocolreport.h"
#include "screens/reviewlogic.h"
#include "screens/workstationsession.h"

namespace tv {

using report::ReportBand;
using report::ReportColumn;
using report::ReportTable;
using report::TextStyle;

QStringList scheme_report_row(const SchemePeriod& period)
{
    return {QString::fromStdString(period.number), QString::fromStdString(FormatDisplayDate(period.begin)),
            QString::fromStdString(BreakSchemeDescription(period.description)),
            QString::fromStdString(period.author)};
}

report::Report scheme_report(const ProtocolContent& header, const std::vector<SchemePeriod>& periods)
{
    report::Report r;
    r.documentTitle = translate("Treatment schemes");
    const double w = r.contentWidth();
    r.title = report_header(header.institution, header.division, header.title, header.method, header.patientFields, w);
    r.pageFooter = report_footer(w);

    // The band ends 9 mm below y: 9.5 mm tall without a period line and 14.5 mm with one. The
    // empty last label only sets that bottom.
    ReportBand top;
    double y = 0.5;
    if (!header.period.isEmpty()) {
        top.label(QRectF(0, y, w, 5), header.period);
        y += 5;
    }
    top.label(QRectF(0, y + 1, w, 7), translate("Treatment schemes"),
              TextStyle{}.withPoints(12).withBold().withAlign(Qt::AlignHCenter | Qt::AlignVCenter));
    top.label(QRectF(0, y + 8, w, 1), QString());
    r.addDetail(top);

    // The appointments take what the other three columns leave.
    const double number = 10, date = 24, author = 45;
    ReportTable table({{translate("№"), number, Qt::AlignHCenter},
                       {translate("Date"), date},
                       {translate("Medical appointments"), w - number - date - author},
                       {translate("Scheme set by"), author}});
    // Rows are added from the vector's last period to its first.
    for (auto it = periods.rbegin(); it != periods.rend(); ++it)
        table.addRow(scheme_report_row(*it));
    r.addDetail(table);
    return r;
}

bool patient_scheme_report(Tdbform& db, const ProtocolSettings& settings, const QString& patientId,
                           report::Report& out, QString* problem)
{
    WorkstationSession session;
    TOptionData options = settings.options;
    // A failed read and a loaded patient with a different id both end here; the reason is written
    // only when `problem` is given.
    if (!load_patient_by_id(session.patient, patientId, db, session.patientValues, settings.today)
        || session.patient.id != patientId) {
        if (problem)
            *problem = QStringLiteral("no patient \"%1\"").arg(patientId);
        return false;
    }
    // Only the list of measurements is needed, for the period line of the header.
    ReviewLogic review(db, options, session, settings.today);
    review.readList();
    // The header is built from the settings as given; the local copy of the options goes only to
    // ReviewLogic.
    ProtocolInput in;
    in.patient = session.patient;
    in.measurements = session.measurements;
    in.options = settings.options;
    in.reqs = settings.reqs;
    in.flags = settings.flags;
    in.today = settings.today;
    const ProtocolContent header = protocol_header(in);
    out = scheme_report(header, load_scheme_periods(db, patientId, nullptr, settings.today));
    return true;
}

}
