/*
 * Makes, lists, deletes and restores backups whose dumps the database server itself writes and
 * reads. make_backup has the server write each table of backup_files into a folder under
 * backup_root with SELECT ... INTO OUTFILE and records each table's column list in columns.txt.
 * restore_backup creates a fresh database through a second Tdbform and loads each dump back with
 * LOAD DATA INFILE into the recorded columns. Every backup name is checked by valid_backup_name
 * before a folder is built from it.
 */
#include "db/backupstore.h"

#include "core/optiondata.h"
#include "db/privateserver.h"
#include "db/serveraddress.h"
#include "db/tdbform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>
#include <tuple>

namespace tv {

namespace {

// Divisor of the measurement-count estimate in list_backups.
constexpr qint64 kDumpedMeasurementBytes = 13814;

// Keeps ASCII letters, digits, "_" and "-" and turns every other character, dots and slashes
// included, into "_", e.g. "db.1" becomes "db_1".
QString sanitised(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
        out += keep ? c : QLatin1Char('_');
    }
    return out;
}

// The columns of `table` as the server lists them (the order SELECT * writes them in),
// back-quoted and joined, for the dump and for loading it back into the same columns.
QString column_list(Tdbform& db, const QString& database, const QString& table)
{
    QStringList columns;
    if (db.run_sql(QStringLiteral("SHOW COLUMNS FROM `") + database + QStringLiteral("`.`") + table + QLatin1Char('`'), true)) {
        QSqlQuery& q = db.query(WorkQuery::temp);
        while (q.next())
            columns << QLatin1Char('`') + q.value(0).toString() + QLatin1Char('`');
    }
    return columns.join(QLatin1Char(','));
}

QString file_path(const QString& folder, const QString& file)
{
    return QDir(folder).absoluteFilePath(file);
}

// Paths go into the statement as bound values; a quote in them cannot end the string.
bool path_is_plain(const QString& path)
{
    return !path.contains(QLatin1Char('\'')) && !path.contains(QLatin1Char('\\'));
}

const QString kColumnsFile = QStringLiteral("columns.txt");

// One line per dumped table: the table, a tab, its column list.
QHash<QString, QString> read_columns(const QString& folder)
{
    QHash<QString, QString> columns;
    QFile f(file_path(folder, kColumnsFile));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return columns;
    while (!f.atEnd()) {
        // Lines that do not split into exactly two tab-separated parts, or whose table name is not
        // a safe identifier, are dropped.
        const QStringList parts = QString::fromUtf8(f.readLine()).trimmed().split(QLatin1Char('\t'));
        if (parts.size() == 2 && is_safe_identifier(parts[0]))
            columns.insert(parts[0], parts[1]);
    }
    // Only names that are names: the list goes into a statement.
    for (auto it = columns.begin(); it != columns.end();) {
        bool ok = true;
        for (const QString& c : it.value().split(QLatin1Char(',')))
            ok = ok && c.size() > 2 && c.startsWith(QLatin1Char('`')) && c.endsWith(QLatin1Char('`'))
                && is_safe_identifier(c.mid(1, c.size() - 2));
        it = ok ? std::next(it) : columns.erase(it);
    }
    return columns;
}

}

const QList<std::pair<QString, QString>>& backup_files()
{
    static const QList<std::pair<QString, QString>> files{
        {QStringLiteral("patients.dump"), QStringLiteral("adpatient")},
        {QStringLiteral("measurements.dump"), QStringLiteral("admeas")},
        {QStringLiteral("messages.dump"), QStringLiteral("messages")},
        {QStringLiteral("schemes.dump"), QStringLiteral("schemes")},
        {QStringLiteral("hwhist.dump"), QStringLiteral("hwhist")},
    };
    return files;
}

QString backup_root(const TOptionData& options)
{
    return options.programFolder + QStringLiteral("system/arc");
}

QString backup_folder_name(const TOptionData& options, const QDate& date)
{
    // The network database name when networking is 1, the local one otherwise.
    const QString database = options.networking == 1 ? options.Dbname : options.Dbname_l;
    QString server = options.Server;
    server.replace(QLatin1Char('.'), QLatin1Char('_'));
    // E.g. database "tv" on server "srv.main" gives "tv__srv_main__" followed by the date as
    // yyyy-MM-dd.
    return sanitised(database) + QStringLiteral("__") + sanitised(server) + QStringLiteral("__")
        + date.toString(QStringLiteral("yyyy-MM-dd"));
}

bool valid_backup_name(const QString& name)
{
    // Empty names, names over 120 characters and names with a leading dot ("." and ".." among
    // them) are refused; with the character check below no name can hold a path separator.
    if (name.isEmpty() || name.size() > 120 || name.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-' || u == '.'))
            return false;
    }
    return true;
}

BackupResult make_backup(Tdbform& db, const QDate& date, const QString& name)
{
    BackupResult r;
    const TOptionData& o = db.options();
    // An empty name takes the dated default of backup_folder_name.
    r.name = name.isEmpty() ? backup_folder_name(o, date) : name;
    if (!valid_backup_name(r.name)) {
        r.error = QStringLiteral("not a backup name: ") + r.name;
        return r;
    }
    const QString folder = QDir(backup_root(o)).absoluteFilePath(r.name);
    // The folder is spliced into the statements as a quoted literal, so a quote or backslash in
    // its path refuses the backup.
    if (!path_is_plain(folder)) {
        r.error = QStringLiteral("the data folder's path cannot be given to the server: ") + folder;
        return r;
    }
    // Older installations left dumps in the data folder itself; they would be taken for this one.
    for (const auto& [file, table] : backup_files())
        QFile::remove(o.programFolder + file);
    // mkpath also succeeds for an existing folder; a dump already in it stops the loop below.
    if (!QDir().mkpath(folder)) {
        r.error = QStringLiteral("cannot create ") + folder;
        return r;
    }
    if (!db.ensure_connected(true)) {
        r.error = db.last_connect_error();
        return r;
    }
    const QString database = db.databaseName();
    r.ok = true;
    QString columnLines;
    for (const auto& [file, table] : backup_files()) {
        const QString path = file_path(folder, file);
        // An existing dump means this name is taken; the loop stops at the first one found.
        if (QFileInfo::exists(path)) {
            r.ok = false;
            r.error = QStringLiteral("a backup of this name exists already: ") + r.name;
            break;
        }
        const QString columns = column_list(db, database, table);
        if (columns.isEmpty())
            continue; // a table this database does not have
        // The server writes the file on its own machine; the path is a literal in its syntax.
        // The bytes as stored, unconverted: the blobs are not text in any character set.
        if (!db.run_sql(QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM `") + database + QStringLiteral("`.`")
                        + table + QStringLiteral("` INTO OUTFILE '") + path + QStringLiteral("' CHARACTER SET binary"))) {
            r.ok = false;
            r.error = QStringLiteral("the server could not write ") + path;
            // A failed table is reported but the remaining tables are still dumped; columns.txt is
            // then not written, since r.ok is false.
            continue;
        }
        columnLines += table + QLatin1Char('\t') + columns + QLatin1Char('\n');
    }
    if (r.ok) {
        QFile f(file_path(folder, kColumnsFile));
        // NewOnly refuses an existing columns.txt, and every byte of the list must be written for
        // success.
        r.ok = f.open(QIODevice::WriteOnly | QIODevice::NewOnly) && f.write(columnLines.toUtf8()) == columnLines.toUtf8().size();
        if (!r.ok)
            r.error = QStringLiteral("cannot write ") + f.fileName();
    }
    // Stray dumps in the data folder itself are removed again afterwards, whatever the outcome.
    for (const auto& [file, table] : backup_files())
        QFile::remove(o.programFolder + file);
    return r;
}

QList<BackupEntry> list_backups(const TOptionData& options)
{
    QList<BackupEntry> list;
    const QDir root(backup_root(options));
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        BackupEntry e;
        e.name = name;
        const QString folder = root.absoluteFilePath(name);
        const QFileInfo meas(file_path(folder, QStringLiteral("measurements.dump")));
        const QFileInfo pat(file_path(folder, QStringLiteral("patients.dump")));
        // E.g. dumps of 2,000,000 and 500,000 bytes give 2,500,000 / 1024 = 2441 KB, truncated.
        e.sizeKb = ((meas.exists() ? meas.size() : 0) + (pat.exists() ? pat.size() : 0)) / 1024;
        e.measurements = meas.exists() ? meas.size() / kDumpedMeasurementBytes : 0;
        QFile f(pat.filePath());
        if (f.open(QIODevice::ReadOnly)) {
            // Read in 1 MiB blocks so a large dump is never held whole; each line feed counts one
            // patient row.
            while (!f.atEnd())
                e.patients += f.read(1 << 20).count('\n');
        }
        list.append(e);
    }
    return list;
}

bool delete_backup(const TOptionData& options, const QString& name)
{
    if (!valid_backup_name(name))
        return false;
    const QString folder = QDir(backup_root(options)).absoluteFilePath(name);
    // Only an existing folder is touched; the dumps of backup_files and columns.txt are removed,
    // any other file stays.
    if (!QFileInfo(folder).isDir())
        return false;
    for (const auto& [file, table] : backup_files())
        QFile::remove(file_path(folder, file));
    QFile::remove(file_path(folder, kColumnsFile));
    QDir().rmdir(folder); // stays when other files are in it
    return true;
}

BackupResult restore_backup(Tdbform& db, const QString& name, const QString& database)
{
    BackupResult r;
    r.name = name;
    const TOptionData& o = db.options();
    if (!valid_backup_name(name)) {
        r.error = QStringLiteral("not a backup name: ") + name;
        return r;
    }
    if (!is_safe_identifier(database)) {
        r.error = QStringLiteral("not a database name: ") + database;
        return r;
    }
    const QString folder = QDir(backup_root(o)).absoluteFilePath(name);
    // A backup without patients.dump counts as missing, even when other dumps are there.
    if (!path_is_plain(folder) || !QFileInfo::exists(file_path(folder, QStringLiteral("patients.dump")))) {
        r.error = QStringLiteral("no such backup: ") + name;
        return r;
    }
    if (!db.ensure_connected(false)) {
        r.error = db.last_connect_error();
        return r;
    }
    // Never into a database that holds anything: a restore does not merge.
    if (db.run_sql(QStringLiteral("SHOW DATABASES LIKE ?"), true, {database}) && db.query(WorkQuery::temp).next()) {
        r.error = QStringLiteral("the database exists already: ") + database;
        return r;
    }
    // The new database with the program's full layout, on the server of the working connection.
    {
        // A copy of the options names the new database on the same server, leaving the working
        // connection's options untouched; `form` is destroyed at the closing brace.
        TOptionData target = o;
        if (target.networking == 1)
            target.Dbname = database;
        else
            target.Dbname_l = database;
        target.tempLocalCopy = false;
        Tdbform form(target);
        form.create_database(database);
        // A nonzero check result counts as failure and is reported with the second form's
        // connection error.
        if (form.check_database() != 0) {
            r.error = form.last_connect_error();
            return r;
        }
    }
    const QHash<QString, QString> columns = read_columns(folder);
    r.ok = true;
    for (const auto& [file, table] : backup_files()) {
        const QString path = file_path(folder, file);
        // Absent dumps, such as those of tables the backed-up database did not have, are skipped.
        if (!QFileInfo::exists(path))
            continue;
        // Into the columns the dump was written from (an older layout's order may differ).
        const QString list = columns.value(table);
        if (!db.run_sql(QStringLiteral("LOAD DATA INFILE '") + path + QStringLiteral("' INTO TABLE `") + database
                        + QStringLiteral("`.`") + table + QStringLiteral("` CHARACTER SET binary")
                        + (list.isEmpty() ? QString() : QStringLiteral(" (") + list + QLatin1Char(')')))) {
            // A failed table marks the result failed, but later tables are still loaded, so the
            // message kept is that of the last failure.
            r.ok = false;
            r.error = QStringLiteral("the server could not read ") + path;
        }
    }
    return r;
}

}
