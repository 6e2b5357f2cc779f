// import: another database of this program merged into the open one by its keys. Changed
// patient cards are kept unless --replace-changed is given; the password of --user comes
// from TAVRIN_IMPORT_PASSWORD, never from the command line.
#include "admincontext.h"

#include "db/databaseimport.h"

#include <QTextStream>

namespace tv::admin {

namespace {

// Merges the named database into the open one. Exit 2 for a missing name or an import that reports
// an error, 1 when the local database cannot be opened or some rows failed, 0 otherwise.
int run_import(AdminContext& ctx, const QStringList& args)
{
    QTextStream err(stderr);
    bool hasName = false;
    ImportSource source;
    source.database = option_value(args, QStringLiteral("from-database"), &hasName);
    source.server = option_value(args, QStringLiteral("server"));
    source.user = option_value(args, QStringLiteral("user"));
    // The password is read only when a user is named. Without --user no password is set, even if
    // the variable exists.
    if (!source.user.isEmpty())
        source.password = qEnvironmentVariable("TAVRIN_IMPORT_PASSWORD");
    if (!hasName || source.database.isEmpty()) {
        err << "import: name the database (--from-database NAME)\n";
        return 2;
    }
    const bool replace = args.contains(QStringLiteral("--replace-changed"));
    if (!ctx.open_database("import"))
        return 1;
    QStringList conflicts;
    // The callback runs for each changed patient card. It records the id, name and changed columns
    // for the report, and gives every card the same answer, chosen by --replace-changed.
    const ImportSummary summary = import_database(*ctx.db, source, [&](const PatientConflict& c) {
        conflicts << QStringLiteral("%1 %2: %3").arg(c.id, c.name, c.columns.join(QLatin1Char(',')));
        return replace ? ConflictChoice::Replace : ConflictChoice::Keep;
    });
    if (!summary.ok) {
        err << "import: " << summary.error << '\n';
        return 2;
    }
    QTextStream out(stdout);
    for (const QString& line : summary.lines())
        out << line << '\n';
    for (const QString& c : conflicts)
        out << (replace ? "replaced: " : "kept: ") << c << '\n';
    // Rows that failed do not stop the report from printing. The status of 1 tells a script the
    // merge was only partial.
    return summary.failedRows > 0 ? 1 : 0;
}

const CommandRegistration reg({QStringLiteral("import"),
                               QStringLiteral("import --from-database NAME [--server HOST:PORT] [--user NAME] "
                                              "[--replace-changed]"),
                               run_import});
}

}
