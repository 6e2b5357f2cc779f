#pragma once

#include "screens/databasepanellogic.h"

#include <QWidget>

class QComboBox;

namespace tv {

// The main window's database panel: the list of databases, "Connect", "Create", "Delete",
// "Data exchange", "Backups" and "Back", on DatabasePanelLogic.
class DatabasePanel : public QWidget {
    Q_OBJECT
public:
    DatabasePanel(Tdbform& db, TOptionData& options, SecretStore* secrets, QWidget* parent = nullptr);

    // Refills the list and shows the current database.
    void refresh();
    QComboBox* combo() const { return m_combo; }
    DatabasePanelLogic& logic() { return m_logic; }
    // The workstation's AWP code, for the connect dialog the data-server window opens.
    void setAwpCode(const QString& code) { m_awp = code; }
    // "Data exchange": the data-server window with the outgoing queue. "Backups": the
    // backup window. Both modal; they return when closed.
    void openDataExchange();
    void openBackups();

signals:
    void databaseChanged(); // another database was connected: the list must be reopened
    void backRequested();

private:
    void connectSelected();
    void createDatabase();
    void deleteDatabase();

    DatabasePanelLogic m_logic;
    QComboBox* m_combo;
    Tdbform& m_db;
    TOptionData& m_opt;
    SecretStore* m_secrets;
    QString m_awp;
};

}
