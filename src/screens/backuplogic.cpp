/*
 * Wraps the backup store for the backup window and keeps the shown list in m_entries. open makes
 * the folders and reads the list; make and remove re-read it after acting, so entries() matches
 * the backup folder afterwards, while restore leaves it as it was.
 */
#include "screens/backuplogic.h"

#include "core/optiondata.h"
#include "core/translation.h"

#include <QDir>

namespace tv {

BackupLogic::BackupLogic(Tdbform& db, TOptionData& options)
    : m_db(db)
    , m_opt(options)
{
}

const QList<BackupEntry>& BackupLogic::open()
{
    // QDir::mkpath makes any missing parent folders and also succeeds when the folder already
    // exists, so every showing can call it.
    QDir().mkpath(m_opt.programFolder + QStringLiteral("system/arcview"));
    QDir().mkpath(backup_root(m_opt));
    return refresh();
}

const QList<BackupEntry>& BackupLogic::refresh()
{
    m_entries = list_backups(m_opt);
    return m_entries;
}

QStringList BackupLogic::headers()
{
    return {translate("Backup"), translate("Size, KB"), translate("Patients"), translate("Measurements (approx.)")};
}

QString BackupLogic::progressCaption()
{
    return translate("Backing up the database");
}

QString BackupLogic::deleteQuestion()
{
    return QStringLiteral("Подтвердите удаление резервной копии");
}

QString BackupLogic::make(const QDate& today)
{
    const BackupResult r = make_backup(m_db, today);
    // The list is re-read whether or not the backup succeeded; only the returned message depends
    // on r.ok.
    refresh();
    return r.ok ? QString() : translate("The backup was not made: ") + r.error;
}

void BackupLogic::remove(const QString& name)
{
    delete_backup(m_opt, name);
    refresh();
}

QString BackupLogic::restore(const QString& name, const QString& database, bool* ok)
{
    // The name is trimmed once for the restore and again for the message, so the user sees the
    // name the database was actually given.
    const BackupResult r = restore_backup(m_db, name, database.trimmed());
    if (ok)
        *ok = r.ok;
    return r.ok ? translate("Restored into the database ") + database.trimmed()
                : translate("The backup was not restored: ") + r.error;
}

}
