// tavrin-report: a patient's examination protocol written to PDF without a window.
#include "admincontext.h"

#include "core/datafolder.h"
#include "core/translation.h"
#include "db/patientstore.h"
#include "db/tbmarks.h"
#include "report/protocoljob.h"
#include "report/statisticsreport.h"
#include "screens/dataanalysislogic.h"
#include "report/schemereport.h"
#include "screens/baseselectionlogic.h"
#include "screens/reviewlogic.h"
#include "screens/workstationsession.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>

using namespace tv;
using tv::admin::option_value;

namespace {

// Exit codes: 2 for wrong or missing arguments and for data that does not fit the request, 1 when
// the database, the measurements' samples or the output file cannot be read or written.
constexpr int kUsage = 2;
constexpr int kFailed = 1;

// Prints the problem, if one is given, before the usage text. It returns 2 even for --help, so a
// script sees a usage exit in every case.
int usage(const QString& problem = {})
{
    QTextStream err(stderr);
    if (!problem.isEmpty())
        err << "tavrin-report: " << problem << '\n';
    err << "usage: tavrin-report [--home DIR] --patient ID [--measurement ID_M | --last | --selection |\n"
           "                     --average ID_M,ID_M...] [--base ID_M,...] --kind single|averaged|dynamic|scheme|\n"
           "                     statistics|diagrams\n"
           "                     --out FILE.pdf [--language en|ru|sv|sk]\n";
    return kUsage;
}

// The code defaults to kUsage, so callers pass kFailed explicitly for read and write failures.
int fail(const QString& problem, int code = kUsage)
{
    QTextStream(stderr) << "tavrin-report: " << problem << '\n';
    return code;
}

// Splits a comma list and trims each part: "12, 34" gives {"12", "34"}, and an empty text gives an
// empty list.
QStringList id_list(const QString& text)
{
    QStringList ids;
    for (const QString& id : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        ids << id.trimmed();
    return ids;
}

} // namespace

int main(int argc, char** argv)
{
    // The report is painted, never shown.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform variable has to be set before this constructor runs, because the application
    // picks its platform plugin when it is built.
    QGuiApplication app(argc, argv);
    // Drops the program name so that only the options are searched.
    const QStringList args = app.arguments().mid(1);
    if (args.contains(QStringLiteral("--help")))
        return usage();

    // option_value sets has when the option is present. The same flag is reused for --language,
    // --measurement and --average, so it is read right after each call.
    bool has = false;
    const QString kind = option_value(args, QStringLiteral("kind"), &has);
    const QString patientId = option_value(args, QStringLiteral("patient"));
    const QString out = option_value(args, QStringLiteral("out"));
    if (patientId.isEmpty() || out.isEmpty())
        return usage(QStringLiteral("--patient and --out are needed"));
    // With no --kind the single protocol is printed. A --kind given with an empty value fails the
    // check below.
    const QString kindName = has ? kind : QStringLiteral("single");
    const QStringList kinds{QStringLiteral("single"),     QStringLiteral("averaged"), QStringLiteral("dynamic"),
                            QStringLiteral("scheme"),     QStringLiteral("statistics"), QStringLiteral("diagrams")};
    if (!kinds.contains(kindName))
        return usage(QStringLiteral("unknown kind \"%1\"").arg(kindName));

    const QString folder = resolve_data_folder(home_argument(args), QFileInfo(app.applicationFilePath()).absolutePath());
    // The normative sets and their rules are read from the data folder.
    install_factory_files(folder);
    admin::AdminContext ctx(folder);
    const QString language = option_value(args, QStringLiteral("language"), &has);
    // --language wins over the language stored in the options.
    select_language(has ? language : ctx.options.Language);
    // Returns 1 with no message printed here.
    if (!ctx.open_database("tavrin-report"))
        return kFailed;

    const QDate today = QDate::currentDate();
    // The scheme report needs only the patient id, so it returns before the patient and the
    // measurements are loaded.
    if (kindName == QLatin1String("scheme")) {
        // The patient's treatment schemes: no measurement is chosen.
        report::Report schemes;
        QString problem;
        if (!patient_scheme_report(*ctx.db, protocol_settings(ctx.options, today), patientId, schemes, &problem))
            return fail(problem);
        QString error;
        if (!report::write_pdf(schemes, out, &error))
            return fail(QStringLiteral("cannot write %1: %2").arg(out, error), kFailed);
        return 0;
    }
    WorkstationSession session;
    // The id is compared again so that a patient loaded under another id is treated as not found.
    if (!load_patient_by_id(session.patient, patientId, *ctx.db, session.patientValues, today)
        || session.patient.id != patientId)
        return fail(QStringLiteral("no patient \"%1\"").arg(patientId));
    // The saved selection is loaded before both branches, because the analysis uses it and
    // --selection reads it below.
    load_selection(session.selections.measurements, ctx.options.programFolder, kMeasurementSelectionFile);
    if (kindName == QLatin1String("statistics") || kindName == QLatin1String("diagrams")) {
        // As the data-analysis window prints them: the selected measurements ("mb", two or
        // more) or all of the patient's.
        DataAnalysisLogic analysis(*ctx.db, ctx.options, session, today);
        if (!analysis.open())
            return fail(QStringLiteral("cannot read the measurements of patient \"%1\"").arg(patientId), kFailed);
        // A patient without measurements exits with 2, not 1.
        if (analysis.count() == 0)
            return fail(QStringLiteral("patient \"%1\" has no measurements").arg(patientId));
        const TStatArray& stat = analysis.statistics();
        const AnalysisReportInput in = analysis_report_input(analysis, session, ctx.options);
        const report::Report r =
            kindName == QLatin1String("statistics") ? statistics_report(in, stat) : diagrams_report(in, stat);
        QString error;
        int pages = 0;
        if (!report::write_pdf(r, out, &error, &pages))
            return fail(QStringLiteral("cannot write %1: %2").arg(out, error), kFailed);
        QTextStream(stdout) << out << ": " << pages << (pages == 1 ? " page" : " pages") << '\n';
        return 0;
    }
    ReviewLogic review(*ctx.db, ctx.options, session, today);
    if (!review.openPatient())
        return fail(QStringLiteral("cannot read the measurements of patient \"%1\"").arg(patientId), kFailed);
    if (review.count() == 0)
        return fail(QStringLiteral("patient \"%1\" has no measurements").arg(patientId));

    // Which measurements: one named, the last, the selection, or a list.
    QStringList ids;
    const QString one = option_value(args, QStringLiteral("measurement"), &has);
    // Priority: --measurement, then --average, then --selection, then the last measurement for
    // single or --last. Otherwise every measurement of the patient is used, which is the default
    // for averaged, dynamic and diagrams-like kinds.
    if (has)
        ids = {one};
    else if (const QString many = option_value(args, QStringLiteral("average"), &has); has)
        ids = id_list(many);
    else if (args.contains(QStringLiteral("--selection")))
        ids = session.selections.measurements.ids();
    else if (kindName == QLatin1String("single") || args.contains(QStringLiteral("--last")))
        ids = {session.measurements.last().id_m};
    else
        for (const TParm& m : session.measurements)
            ids << m.id_m;
    // This is reached when --selection finds an empty selection, or when --average holds only
    // commas.
    if (ids.isEmpty())
        return fail(QStringLiteral("no measurements chosen (the selection is empty)"));

    QList<TParm> chosen;
    QString missing;
    // When an id is not one of the patient's measurements, missing names it for the message.
    if (!listed_measurements(session.measurements, ids, chosen, &missing))
        return fail(QStringLiteral("patient \"%1\" has no measurement \"%2\"").arg(patientId, missing));

    const ProtocolSettings settings = protocol_settings(ctx.options, today);
    ProtocolJob job;
    if (kindName == QLatin1String("single")) {
        // --average with two or more ids, or --selection with a larger selection, is refused for
        // single.
        if (chosen.size() != 1)
            return fail(QStringLiteral("the single protocol prints one measurement"));
        // Positions are 1-based. The loop has no break, so the review ends on the last entry with
        // the chosen id.
        for (int n = 1; n <= session.measurements.size(); ++n)
            if (session.measurements[n - 1].id_m == chosen.first().id_m)
                review.moveTo(n);
        // A result code of -1 after the move means the samples of that measurement could not be
        // read.
        if (review.resultCode() == -1)
            return fail(QStringLiteral("the samples of measurement \"%1\" cannot be read").arg(chosen.first().id_m),
                        kFailed);
        job = single_protocol(review.record(), review.analysis(), review.analysedSignal(), session.patient,
                              settings);
    } else if (kindName == QLatin1String("averaged")) {
        job = averaged_protocol(chosen, session.patient, settings);
    } else {
        // For dynamic, every chosen measurement is offered as a possible base. The indexes whose
        // id appears in --base are checked, and an unaccepted choice exits with the translated
        // message.
        QStringList selection;
        for (const TParm& m : chosen)
            selection << m.id_m;
        BaseSelectionLogic base(chosen, selection);
        QList<int> checked;
        const QStringList baseIds = id_list(option_value(args, QStringLiteral("base")));
        for (int i = 0; i < base.offered().size(); ++i)
            if (baseIds.contains(base.offered()[i].id_m))
                checked << i;
        const BaseSelectionLogic::Outcome outcome = base.choose(checked);
        if (!outcome.accepted)
            return fail(translate(outcome.message));
        job = dynamic_protocol(outcome, session.patient, settings);
    }

    QString error;
    int pages = 0;
    // The single, averaged and dynamic jobs all end here. On success the page count is reported on
    // standard output, as in the statistics branch.
    if (!report::write_pdf(job.report(), out, &error, &pages))
        return fail(QStringLiteral("cannot write %1: %2").arg(out, error), kFailed);
    QTextStream(stdout) << out << ": " << pages << (pages == 1 ? " page" : " pages") << '\n';
    return 0;
}
