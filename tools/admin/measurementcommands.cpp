// store, xml, delete: one measurement of a patient.
#include "admincontext.h"
#include "recreplay.h"

#include "analysis/measurementanalysis.h"
#include "core/regularfile.h"
#include "core/signalcodec.h"
#include "core/tparm.h"
#include "core/tpatient.h"
#include "db/measurementstore.h"
#include "db/measurementxml.h"
#include "db/patientstore.h"
#include "db/pendingstore.h"
#include "screens/reviewlogic.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace tv::admin {

namespace {

// Prints "command: message" to stderr. The default code 2 marks usage and input errors; callers
// pass 1 for database failures.
int fail(const char* command, const QString& message, int code = 2)
{
    QTextStream(stderr) << command << ": " << message << '\n';
    return code;
}

}  // namespace

// The lambda captures patient, options, code and implausible by reference, so they must outlive
// every call to it; today is copied. Each call overwrites code with the analysis result and
// implausible with its reason, which is empty when none was given.
std::function<void(TParm&)> measurement_analysis(const TPatient& patient, const QDate& today,
                                                 const TOptionData& options, int& code, std::string& implausible)
{
    return [&patient, today, &options, &code, &implausible](TParm& p) {
        OscillogramAnalysis analysis;
        QString why;
        code = analyse_for_patient(p, patient, today, options, analysis, &why);
        implausible = why.toStdString();
    };
}

namespace {

// Stores one signal file as a new measurement: check the file, open the database, find the
// patient, fill the header, replay a .rec, store, then read the row back. Exit 0 when stored and
// analysed, 1 on a database or store failure, 2 on usage or file errors, 3 when stored but the
// analysis gave a nonzero result.
int run_store(AdminContext& ctx, const QStringList& args)
{
    const QString patientId = option_value(args, QStringLiteral("patient"));
    // The file must be the last argument. "store --patient 5 --verbose" is rejected because its
    // last argument starts with "--".
    if (patientId.isEmpty() || args.isEmpty() || args.last().startsWith(QLatin1String("--")))
        return fail("store", QStringLiteral("usage: store --patient ID FILE.sga|FILE.rec"));
    const QString path = args.last();
    // The extension test ignores case, so "A.REC" is replayed as a .rec file.
    const bool rec = path.endsWith(QLatin1String(".rec"), Qt::CaseInsensitive);
    if (!rec && !path.endsWith(QLatin1String(".sga"), Qt::CaseInsensitive))
        return fail("store", QStringLiteral("only .sga and .rec signal files can be stored"));
    // The file is checked before the database is touched: a bad one stores nothing.
    std::vector<SamplePair> pairs;
    RecFile recFile;
    if (rec) {
        const QString problem = check_rec_file(path, recFile);
        if (!problem.isEmpty())
            return fail("store", problem);
    } else {
        std::string bytes, problem;
        if (!read_regular_file(path.toStdString(), FileKind::Signal, bytes, problem))
            return fail("store", QStringLiteral("cannot read ") + QString::fromStdString(problem));
        // A .sga file is decoded here. A .rec file only gets its pairs from the replay below, once
        // the patient is known.
        pairs = read_sga(bytes);
        if (pairs.size() < 2)
            return fail("store", path + QStringLiteral(": fewer than two samples"));
    }

    if (!ctx.open_database("store"))
        return 1;
    TPatient patient;
    PatientProcessValues values; // of this patient, for this one command
    const QDate today = QDate::currentDate();
    switch (find_patient(patient, patientId, *ctx.db, values, today)) {
    case PatientLookup::Found:
        break;
    case PatientLookup::Missing:
        return fail("store", QStringLiteral("no patient ") + patientId, 1);
    case PatientLookup::Failed:
        return fail("store", QStringLiteral("the database did not answer; nothing was stored; see ")
                                 + ctx.db->error_log().path(), 1);
    }

    const QDateTime now = QDateTime::currentDateTime();
    TParm parm;
    parm.store_dt = true;  // new to the database: date and time are written, start/end located
    parm.d_m = day_number(now.date());
    parm.time = now.time().toString(QStringLiteral("hh:mm"));
    parm.lperiod = 100;
    parm.ratio = QStringLiteral("1");
    // Start and end both begin as now. For a .rec file they are replaced by the header's times,
    // but only when both are valid.
    parm.timestart = day_number(now);
    parm.timeend = parm.timestart;

    NewMeasurementContext nc;
    nc.patient = &patient;
    nc.scale = SignalScale{};
    if (rec) {
        LiveMeasurement live;
        QString problem;
        // An import leaves no service files: none beside the source, none in the data folder.
        MeasurementSettings settings = MeasurementSettings::fromOptions(ctx.options, patient.age);
        settings.writeReplayOutput = false;
        settings.writeRecFile = false;
        settings.writeDivisionFiles = false;
        if (!replay_rec_file(path, settings, live, problem))
            return fail("store", problem);
        // The replay's output supplies the header values, the scale and the pairs, so the .rec
        // readings are never stored raw.
        take_live_signal(live, parm, nc.scale);
        pairs = live.pairs;
        // The replay has no packet times; the file's header says when the recording ran.
        if (recFile.started.isValid() && recFile.written.isValid()) {
            parm.timestart = day_number(recFile.started);
            parm.timeend = day_number(recFile.written);
        }
    }
    // The rounding steps come from the values that find_patient filled in for this patient.
    nc.steps = values.roundingSteps;
    nc.critical_react = ctx.options.critical_react;
    nc.central_awp = ctx.options.centralawp == 1;
    nc.dataFolder = ctx.options.programFolder;
    int code = 0;
    std::string implausible;
    nc.analyse = measurement_analysis(patient, today, ctx.options, code, implausible);
    // When the store fails, the measurement may still have been kept as a pending file; its path
    // is added to the message.
    const StoreResult r = store_new_measurement(*ctx.db, parm, pairs, nc);
    if (!r.stored) {
        QTextStream err(stderr);
        err << "store: " << r.messages.join(QStringLiteral("; "));
        if (!r.pendingPath.isEmpty())
            err << " (kept in " << r.pendingPath << ')';
        err << '\n';
        return 1;
    }
    // Stored (committed): a row that cannot be read back now is a lost answer, not a lost
    // measurement, and says so.
    QJsonObject row = measurement_row_json(read_measurement_row(*ctx.db, patient.id, r.id_m));
    // Exit 1 here still names the new id_m, so the stored measurement can be found.
    if (row.isEmpty())
        return fail("store", QStringLiteral("stored as ") + r.id_m + QStringLiteral(", but the row cannot be read back"), 1);
    QTextStream(stdout) << QJsonDocument(row).toJson(QJsonDocument::Compact) << '\n';
    // The signal is kept for review and correction, but a script must not take a failed
    // analysis for a measurement: it gets its own exit status.
    if (code != 0) {
        QTextStream err(stderr);
        err << "store: analysis result " << code;
        if (!implausible.empty())
            err << ": " << QString::fromStdString(implausible);
        err << " (stored without results)\n";
        return 3;
    }
    return 0;
}

// Both --patient and --measurement are required and must not be empty.
bool measurement_arguments(const QStringList& args, QString& patientId, QString& idM)
{
    patientId = option_value(args, QStringLiteral("patient"));
    idM = option_value(args, QStringLiteral("measurement"));
    return !patientId.isEmpty() && !idM.isEmpty();
}

// Prints one stored measurement as XML. The row is parsed into the header, then the signal and its
// scale are read for the same keys. Exit 1 when the row does not exist.
int run_xml(AdminContext& ctx, const QStringList& args)
{
    QString patientId, idM;
    if (!measurement_arguments(args, patientId, idM))
        return fail("xml", QStringLiteral("usage: xml --patient ID --measurement ID_M"));
    if (!ctx.open_database("xml"))
        return 1;
    const QVariantMap row = read_measurement_row(*ctx.db, patientId, idM);
    if (row.isEmpty())
        return fail("xml", QStringLiteral("no measurement ") + idM + QStringLiteral(" of patient ") + patientId, 1);
    TParm parm;
    int lperiod = 100;
    parm_from_row(parm, row, {}, lperiod);
    // The requested key is written into the header used for the signal read and the XML.
    parm.id_m = idM;
    SignalScale scale;
    read_measurement_signal(*ctx.db, parm, patientId, idM, true, scale);
    QTextStream(stdout) << measurement_xml(parm, patientId, scale) << '\n';
    return 0;
}

// The row is looked up before deleting, so a wrong key gives "no measurement" instead of a failed
// delete. Both cases exit 1.
int run_delete(AdminContext& ctx, const QStringList& args)
{
    QString patientId, idM;
    if (!measurement_arguments(args, patientId, idM))
        return fail("delete", QStringLiteral("usage: delete --patient ID --measurement ID_M"));
    if (!ctx.open_database("delete"))
        return 1;
    if (read_measurement_row(*ctx.db, patientId, idM).isEmpty())
        return fail("delete", QStringLiteral("no measurement ") + idM + QStringLiteral(" of patient ") + patientId, 1);
    if (!delete_measurement(*ctx.db, patientId, idM))
        return fail("delete", QStringLiteral("the measurement was not deleted; see ") + ctx.db->error_log().path(), 1);
    return 0;
}

const CommandRegistration storeReg({QStringLiteral("store"), QStringLiteral("store --patient ID FILE.sga|FILE.rec"), run_store});
const CommandRegistration xmlReg({QStringLiteral("xml"), QStringLiteral("xml --patient ID --measurement ID_M"), run_xml});
const CommandRegistration deleteReg({QStringLiteral("delete"),
                                     QStringLiteral("delete --patient ID --measurement ID_M"), run_delete});

}  // namespace

}  // namespace tv::admin
