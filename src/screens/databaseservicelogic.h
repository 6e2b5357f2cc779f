#pragma once

// The database window ("Сервис базы данных", also Ctrl+Alt+F3 in the main window) without its
// widgets: the connection's state, server and database; "Check and upgrade" with the
// statements it sent; the recount of the patients' counters; the SQL error log.

#include <QString>
#include <QStringList>

namespace tv {

class Tdbform;
struct TOptionData;

class DatabaseServiceLogic {
public:
    explicit DatabaseServiceLogic(Tdbform& db);

    static QString caption() { return QStringLiteral("Сервис базы данных"); }

    bool connected() const;
    QString server() const;   // of the settings in use (network or local)
    QString database() const;
    // "Database tavrin opened" or the reason it is not.
    QString stateText() const;
    // The server's own version text; empty without a connection.
    QString serverVersion();

    // Connects and brings the database to the current layout; true when it is open. The
    // statements the check sent are kept for the window.
    bool checkAndUpgrade();
    const QStringList& statementsSent() const { return m_sent; }

    // Each patient's number of measurements and last date from its measurements.
    bool recount();

    QString errorLogPath() const;
    QString errorLogText() const;
    bool clearErrorLog();

private:
    Tdbform& m_db;
    QStringList m_sent;
};

}
