// export: the chosen patients and their measurements written to an Excel workbook, as the
// main window's "Send selected to Excel" writes it; or one patient's measurements as a FHIR
// bundle for other clinical systems.
#include "admincontext.h"

#include "core/translation.h"
#include "db/tbmarks.h"
#include "report/excelexportjob.h"
#include "report/fhirbundle.h"

#include <QTextStream>

namespace tv::admin {

namespace {

// Loads the one key through the workbook's own loader and writes that patient as a bundle. Exit
// codes: 2 when the key is not found, 1 when the database cannot be opened or the file cannot be
// written, 0 on success.
int run_fhir_export(AdminContext& ctx, const QString& id, const QString& out)
{
    QTextStream err(stderr);
    if (!ctx.open_database("export"))
        return 1;
    QList<ExcelPatient> loaded;
    QString missing;
    if (!load_excel_patients(*ctx.db, ctx.options, {id}, loaded, &missing)) {
        err << "export: no patient \"" << missing << "\"\n";
        return 2;
    }
    QString error;
    // The loader was given a single key, so the bundle is built from its first entry.
    if (!write_fhir_bundle(loaded.first(), out, &error)) {
        err << "export: cannot write " << out << ": " << error << '\n';
        return 1;
    }
    QTextStream(stdout) << out << ": 1 patient, " << loaded.first().measurements.size() << " measurements\n";
    return 0;
}

// --fhir is tested first, so --patients, --selection and --language play no part on that path. The
// workbook path needs --out plus exactly one source of patients.
int run_export(AdminContext& ctx, const QStringList& args)
{
    QTextStream err(stderr);
    bool hasOut = false;
    const QString out = option_value(args, QStringLiteral("out"), &hasOut);
    if (args.contains(QStringLiteral("--fhir"))) {
        bool hasPatient = false;
        const QString id = option_value(args, QStringLiteral("patient"), &hasPatient);
        // A flag with no value is rejected the same way as a missing flag.
        if (!hasOut || out.isEmpty() || !hasPatient || id.isEmpty()) {
            err << "export: name the patient (--patient ID) and the file (--out FILE.json)\n";
            return 2;
        }
        return run_fhir_export(ctx, id, out);
    }
    // Every argument after "--patients" up to the next option is a patient's key.
    QStringList ids;
    // The index is -1 without --patients. With "--patients 7 9 --out a.xlsx" the loop collects 7
    // and 9 and stops at "--out".
    const qsizetype at = args.indexOf(QStringLiteral("--patients"));
    if (at >= 0)
        for (qsizetype i = at + 1; i < args.size() && !args[i].startsWith(QLatin1String("--")); ++i)
            ids << args[i];
    const bool selection = args.contains(QStringLiteral("--selection"));
    // (at < 0) == !selection is true when neither --patients nor --selection is given, or when
    // both are. In either case the user must pick exactly one.
    if (!hasOut || out.isEmpty() || (at < 0) == !selection) {
        err << "export: name the patients (--patients ID... or --selection) and the file (--out FILE.xlsx)\n";
        return 2;
    }
    // The selection replaces any keys collected above with those in the saved patient selection
    // file of the program folder.
    if (selection) {
        TBmarks marked;
        load_selection(marked, ctx.options.programFolder, kPatientSelectionFile);
        ids = marked.ids();
    }
    // Also catches "--patients" followed directly by another option, which collects no keys.
    if (ids.isEmpty()) {
        err << "export: no patients chosen" << (selection ? " (the selection is empty)" : "") << '\n';
        return 2;
    }
    bool hasLanguage = false;
    const QString language = option_value(args, QStringLiteral("language"), &hasLanguage);
    // The language is chosen before any patient is loaded or written. --language wins over the
    // settings' language.
    select_language(hasLanguage ? language : ctx.options.Language);
    if (!ctx.open_database("export"))
        return 1;
    ExcelExport data;
    QString missing;
    if (!load_excel_patients(*ctx.db, ctx.options, ids, data.patients, &missing)) {
        err << "export: no patient \"" << missing << "\"\n";
        return 2;
    }
    QString error;
    if (!write_excel_workbook(data, out, &error)) {
        err << "export: cannot write " << out << ": " << error << '\n';
        return 1;
    }
    // Measurement rows are summed over all exported patients for the summary line.
    int rows = 0;
    for (const ExcelPatient& p : data.patients)
        rows += static_cast<int>(p.measurements.size());
    QTextStream(stdout) << out << ": " << data.patients.size() << " patients, " << rows << " measurements\n";
    return 0;
}

const CommandRegistration reg({QStringLiteral("export"),
                               QStringLiteral("export --patients ID... | --selection --out FILE.xlsx [--language en|ru|sv|sk]\n"
                                              "  export --fhir --patient ID --out FILE.json"),
                               run_export});
}

}
