#pragma once

// The database window ("Сервис базы данных"): the connection's state, "Check and upgrade" with
// the statements it sent, the recount of the patients' counters, the SQL error log.

#include "screens/databaseservicelogic.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;

namespace tv {

class DatabaseServiceWindow : public QDialog {
    Q_OBJECT
public:
    explicit DatabaseServiceWindow(Tdbform& db, QWidget* parent = nullptr);

    DatabaseServiceLogic& logic() { return m_logic; }
    QPlainTextEdit* statements() const { return m_statements; }
    QPlainTextEdit* errorLog() const { return m_log; }
    QLabel* state() const { return m_state; }

    void checkAndUpgrade();
    void recount();

signals:
    // The check reconnected: the windows that list patients reload.
    void databaseChecked();

private:
    void refresh();

    DatabaseServiceLogic m_logic;
    QLabel* m_state;
    QLabel* m_where;
    QPlainTextEdit* m_statements;
    QPlainTextEdit* m_log;
};

}
