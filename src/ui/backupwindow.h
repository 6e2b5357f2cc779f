#pragma once

#include "screens/backuplogic.h"

#include <QDialog>

class QTableWidget;

namespace tv {

// "Backups list": the backups of the open database with their size and contents; make,
// delete, and restore one into a new database.
class BackupWindow : public QDialog {
    Q_OBJECT
public:
    BackupWindow(Tdbform& db, TOptionData& options, QWidget* parent = nullptr);

    BackupLogic& logic() { return m_logic; }
    QTableWidget* table() const { return m_table; }
    void fill();

private:
    QString selectedName() const;
    void makeBackup();
    void deleteBackup();
    void restoreBackup();

    BackupLogic m_logic;
    QTableWidget* m_table;
};

}
