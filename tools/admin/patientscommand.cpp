// patients: print the patient list, one JSON object per line, built and opened the way the
// main window opens it (settings, requisites, saved filter when `usefilter` = 1).
#include "admincontext.h"

#include "core/datafolder.h"
#include "core/reqs.h"
#include "db/filterfile.h"
#include "db/patientlistquery.h"

#include <QDate>
#include <QFileInfo>
#include <QSqlRecord>
#include <QTextStream>

namespace tv::admin {

namespace {

// Turns a column value into JSON text. A null value or an invalid date gives null, and integer
// types give bare numbers. A valid QDate gives a quoted ISO "YYYY-MM-DD". Every other type,
// doubles included, is quoted from toString().
QString json_value(const QVariant& v)
{
    if (v.isNull())
        return QStringLiteral("null");
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return QString::number(v.toLongLong());
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        return d.isValid() ? json_string(d.toString(Qt::ISODate)) : QStringLiteral("null");
    }
    default:
        return json_string(v.toString());
    }
}

// The filter file is checked before the database opens. The list query starts with empty filter
// lists and selections, which are filled while the database opens.
int run_patients(AdminContext& ctx, const QStringList& args)
{
    bool hasFilter = false;
    const QString filterArg = option_value(args, QStringLiteral("filter"), &hasFilter);
    QString filterPath;
    if (hasFilter) {
        // A path the administrator names, else a file of the filter folder.
        filterPath = QFileInfo::exists(filterArg) ? filterArg : filter_file_path(ctx.options.programFolder, filterArg);
        TFilterLists probe;
        if (filterPath.isEmpty() || !load_filter(filterPath, probe)) {
            QTextStream(stderr) << "patients: cannot read the filter file " << filterArg << '\n';
            return 2;
        }
    }

    TReqs reqs;
    load_requisites(reqs, ctx.options.programFolder);
    TFilterLists filters;
    Selections selections;
    PatientListQuery list(ctx.options, filters, selections);
    list.setAwpCode(reqs.armcode);
    // usefilter is set before the connection, so the list built while connecting applies the
    // filter.
    if (hasFilter)
        ctx.options.usefilter = 1; // for this run only; the settings file is not written
    // The callback runs as the database opens and installs the list's hooks before they are
    // needed. With a filter, loadFilter reads the checked file into filters.
    const bool connected = ctx.open_database("patients", [&](Tdbform& db) {
        CheckHooks hooks;
        list.installHooks(hooks, db);
        if (hasFilter)
            hooks.loadFilter = [&] { load_filter(filterPath, filters); };
        db.set_hooks(hooks);
    });
    if (!connected)
        return 1;
    QSqlQuery* rows = list.rows();
    if (!rows) {
        QTextStream(stderr) << "patients: the list statement failed; see " << ctx.db->error_log().path() << '\n';
        return 1;
    }
    // The mcnt column is printed only when the join is active.
    const bool counted = list.join().active();
    const QSqlRecord rec = rows->record();
    QStringList columns{QStringLiteral("id"), QStringLiteral("namp"), QStringLiteral("num_m"), QStringLiteral("d_m"),
                        QStringLiteral("time")};
    if (counted)
        columns << QStringLiteral("mcnt");
    QList<int> index;
    for (const QString& c : columns)
        index << rec.indexOf(c); // the first column of the name: the patient's own
    QTextStream out(stdout);
    while (rows->next()) {
        QString line = QStringLiteral("{");
        for (int i = 0; i < columns.size(); ++i) {
            // Fields are written in the order of columns, with commas only between them.
            line += (i ? QStringLiteral(",") : QString()) + json_string(columns[i]) + QLatin1Char(':')
                + (index[i] < 0 ? QStringLiteral("null") : json_value(rows->value(index[i])));
        }
        out << line << "}\n";
    }
    return 0;
}

const CommandRegistration reg({QStringLiteral("patients"), QStringLiteral("patients [--filter FILE.f]"), run_patients});
}

}
