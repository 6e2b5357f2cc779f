// backup, backups, restore: the backup window's work without a window, so that a clinic can
// schedule nightly backups.
#include "admincontext.h"

#include "db/backupstore.h"

#include <QTextStream>

namespace tv::admin {

namespace {

// Only the spaced form "--name value" is read here, unlike option_value; the result is empty when
// the flag is absent or is the last argument.
QString option_after(const QStringList& args, const QString& name)
{
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : QString();
}

int run_backup(AdminContext& ctx, const QStringList& args)
{
    if (!ctx.open_database("backup"))
        return 1;
    // When --name is absent, an empty name is passed to make_backup as it is.
    const BackupResult r = make_backup(*ctx.db, QDate::currentDate(), option_after(args, QStringLiteral("--name")));
    if (!r.ok) {
        QTextStream(stderr) << "backup: " << r.error << '\n';
        return 1;
    }
    QTextStream(stdout) << r.name << '\n';
    return 0;
}

// Lists backups from the settings alone, without opening the database, as tab-separated lines
// under a header row.
int run_backups(AdminContext& ctx, const QStringList&)
{
    QTextStream out(stdout);
    out << "name\tsize_kb\tpatients\tmeasurements\n";
    for (const BackupEntry& e : list_backups(ctx.options))
        out << e.name << '\t' << e.sizeKb << '\t' << e.patients << '\t' << e.measurements << '\n';
    return 0;
}

int run_restore(AdminContext& ctx, const QStringList& args)
{
    const QString into = option_after(args, QStringLiteral("--into"));
    // The backup name must be the first argument, before any flag, so "restore --into X" with no
    // name exits 2 without touching the database.
    if (args.isEmpty() || args[0].startsWith(QLatin1String("--")) || into.isEmpty()) {
        QTextStream(stderr) << "usage: restore NAME --into DATABASE\n";
        return 2;
    }
    if (!ctx.open_database("restore"))
        return 1;
    const BackupResult r = restore_backup(*ctx.db, args[0], into);
    if (!r.ok) {
        QTextStream(stderr) << "restore: " << r.error << '\n';
        return 1;
    }
    QTextStream(stdout) << "restored " << args[0] << " into " << into << '\n';
    return 0;
}

// These static objects add the three commands to the registry at program start.
const CommandRegistration backupReg({QStringLiteral("backup"), QStringLiteral("backup [--name NAME]"), run_backup});
const CommandRegistration backupsReg({QStringLiteral("backups"), QStringLiteral("backups"), run_backups});
const CommandRegistration restoreReg(
    {QStringLiteral("restore"), QStringLiteral("restore NAME --into DATABASE"), run_restore});

}

}
