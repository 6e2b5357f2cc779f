#pragma once

#include "db/backupstore.h"

#include <QDate>

namespace tv {

// What the backup window ("Backups list") does, without the window.
class BackupLogic {
public:
    BackupLogic(Tdbform& db, TOptionData& options);

    // On showing: the folders system/arcview and system/arc made when missing, the list read.
    const QList<BackupEntry>& open();
    const QList<BackupEntry>& refresh();
    const QList<BackupEntry>& entries() const { return m_entries; }
    static QStringList headers();

    // "Backup current database": the message for the user (empty on success).
    QString make(const QDate& today = QDate::currentDate());
    static QString deleteQuestion(); // "Подтвердите удаление резервной копии"
    void remove(const QString& name);
    // "Restore": into a new database of the given name; the message for the user.
    QString restore(const QString& name, const QString& database, bool* ok = nullptr);
    static QString progressCaption(); // "Backing up the database"

private:
    Tdbform& m_db;
    TOptionData& m_opt;
    QList<BackupEntry> m_entries;
};

}
