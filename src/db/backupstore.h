#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace tv {

class Tdbform;
struct TOptionData;

// Backups of the open database, written by the database server itself into folders under
// the data folder's system/arc (the private server's export folder): one text dump per
// table in the server's own SELECT ... INTO OUTFILE format, "patients.dump" and
// "measurements.dump" first, then the messages, schemes and height-weight history, so that
// a backup restores the whole database.
struct BackupEntry {
    QString name;
    qint64 sizeKb = 0;        // (measurements.dump + patients.dump) div 1024
    qint64 patients = 0;      // line feeds in patients.dump
    qint64 measurements = 0;  // measurements.dump div 13814 (an estimate)
};

struct BackupResult {
    bool ok = false;
    QString name;
    QString error; // what failed, for the user and the log
};

// "system/arc" under the data folder.
QString backup_root(const TOptionData& options);
// The database name + "__" + the server name + "__" + the date (yyyy-mm-dd); every "." of
// the server name becomes "_", and anything else that could leave the folder (a socket
// path's "/") becomes "_" too.
QString backup_folder_name(const TOptionData& options, const QDate& date);
// The file of each table inside a backup, in the order they are written.
const QList<std::pair<QString, QString>>& backup_files(); // (file, table)

// Writes a backup of the open database. Fails (and says why) when a dump cannot be written,
// for instance when a backup of the same name exists already.
BackupResult make_backup(Tdbform& db, const QDate& date, const QString& name = {});
// The backups under system/arc, by name.
QList<BackupEntry> list_backups(const TOptionData& options);
// Deletes the backup's files and then its folder (a folder holding other files stays).
bool delete_backup(const TOptionData& options, const QString& name);
// Restores a backup into `database`, which must not exist yet: it is created with the
// program's tables and filled from the dumps on the server of the working connection.
BackupResult restore_backup(Tdbform& db, const QString& name, const QString& database);

// A backup name as the user may give it: letters, digits, "_", "-", "." (no path).
bool valid_backup_name(const QString& name);

}
