// recompute: the review window's "recompute all" without a window, for use after an update.
#include "admincontext.h"

#include "core/tpatient.h"
#include "db/measurementstore.h"
#include "db/patientstore.h"
#include "screens/reviewlogic.h"
#include "screens/workstationsession.h"

#include <QDate>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace tv::admin {

namespace {

// Maps an outcome to its output label. failed, and any value not listed, prints as "failed".
const char* outcome_name(RecomputedRow::Outcome o)
{
    switch (o) {
    case RecomputedRow::Outcome::recomputed:
        return "recomputed";
    case RecomputedRow::Outcome::skippedCorrected:
        return "kept-corrected";
    case RecomputedRow::Outcome::failed:
        break;
    }
    return "failed";
}

// Builds one output line: the patient, the measurement's id and number, the outcome, and the old
// and new version with SBP, DBP and HR.
QJsonObject row_line(const QString& patientId, const RecomputedRow& r)
{
    QJsonObject o;
    o.insert(QStringLiteral("patient"), patientId);
    o.insert(QStringLiteral("id_m"), r.idM);
    o.insert(QStringLiteral("measno"), r.number);
    o.insert(QStringLiteral("outcome"), QString::fromLatin1(outcome_name(r.outcome)));
    // The stored row keeps no analysis code: the old side names the version that wrote it.
    o.insert(QStringLiteral("old"), QJsonObject{{QStringLiteral("sw_version"), r.oldVersion},
                                                {QStringLiteral("sbp"), r.oldSbp},
                                                {QStringLiteral("dbp"), r.oldDbp},
                                                {QStringLiteral("hr"), r.oldHr}});
    QJsonObject now{{QStringLiteral("sw_version"), r.newVersion},
                    {QStringLiteral("sbp"), r.newSbp},
                    {QStringLiteral("dbp"), r.newDbp},
                    {QStringLiteral("hr"), r.newHr}};
    // A row kept because it was corrected carries no new analysis code.
    if (r.outcome != RecomputedRow::Outcome::skippedCorrected)
        now.insert(QStringLiteral("code"), r.newCode);
    o.insert(QStringLiteral("new"), now);
    if (!r.message.isEmpty())
        o.insert(QStringLiteral("message"), r.message);
    return o;
}

// Exit 2 on usage errors. Exit 1 when the database cannot be opened or stops answering, when a
// patient is missing or unreadable, or when any row failed; otherwise 0. Missing and unreadable
// patients are reported and skipped so the rest still run, but a database that stops answering
// ends the run at once.
int run_recompute(AdminContext& ctx, const QStringList& args)
{
    bool all = false;
    // --all-patients may appear anywhere and overrides --patient.
    for (const QString& a : args)
        all = all || a == QLatin1String("--all-patients");
    const QString patientId = option_value(args, QStringLiteral("patient"));
    if (patientId.isEmpty() && !all) {
        QTextStream(stderr) << "recompute: usage: recompute --patient ID | --all-patients\n";
        return 2;
    }
    if (!ctx.open_database("recompute"))
        return 1;
    const QStringList ids = all ? patients_with_measurements(*ctx.db) : QStringList{patientId};
    const QDate today = QDate::currentDate();
    QTextStream out(stdout);
    bool failed = false;
    for (const QString& id : ids) {
        // A fresh session for each patient keeps one patient's state out of the next.
        WorkstationSession session;
        switch (find_patient(session.patient, id, *ctx.db, session.patientValues, today)) {
        case PatientLookup::Found:
            break;
        case PatientLookup::Missing:
            QTextStream(stderr) << "recompute: no patient " << id << '\n';
            failed = true;
            continue;
        case PatientLookup::Failed:
            QTextStream(stderr) << "recompute: the database did not answer; see " << ctx.db->error_log().path() << '\n';
            return 1;
        }
        ReviewLogic logic(*ctx.db, ctx.options, session, today);
        if (!logic.openPatient()) {
            QTextStream(stderr) << "recompute: the measurements of " << id << " cannot be read\n";
            failed = true;
            continue;
        }
        for (const RecomputedRow& r : logic.recomputeAll()) {
            out << QJsonDocument(row_line(id, r)).toJson(QJsonDocument::Compact) << '\n';
            // Each line is flushed as it is written, so a long run shows progress and the lines
            // already printed survive an abort.
            out.flush();
            failed = failed || r.outcome == RecomputedRow::Outcome::failed;
        }
        // The summary is updated after every row of the patient is recomputed, even when some rows
        // failed.
        logic.updatePatientSummary();
    }
    return failed ? 1 : 0;
}

const CommandRegistration recomputeReg({QStringLiteral("recompute"),
                                        QStringLiteral("recompute --patient ID | --all-patients"), run_recompute});

}  // namespace

}  // namespace tv::admin
