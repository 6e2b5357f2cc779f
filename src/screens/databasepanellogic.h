#pragma once

#include <QString>
#include <QStringList>

namespace tv {

struct TOptionData;
class SecretStore;
class Tdbform;

// What the main window's database panel does, without the panel: the list of databases,
// connecting, creating and deleting one. Dialogs stay with the window; it asks the
// questions named here and passes the answers on.
class DatabasePanelLogic {
public:
    DatabasePanelLogic(Tdbform& db, TOptionData& options, SecretStore* secrets = nullptr);

    // The current database: `Dbname` in network mode, else `Dbname_l`.
    QString currentName() const;

    // Reads "SHOW DATABASES" without the server's own databases and the local copies
    // ("lcopy_..."); the same names fill the export/import panel.
    QStringList refresh();
    const QStringList& names() const { return m_names; }
    static bool listed_database(const QString& name);

    // "Connect" (or a double click): makes `name` the current database, saves the
    // settings and runs the database check. True when the check connected.
    bool connectTo(const QString& name);

    // English letters and digits, beginning with a letter (and short enough for the server).
    static bool valid_database_name(const QString& name);
    static QString nameRuleMessage();
    static QString createPrompt();     // "Input database name"
    static QString createButtonText(); // "Create"

    enum class CreateResult { created, badName, exists, failed };
    // A new name is created, made current, checked, and the list refilled.
    CreateResult create(const QString& name);

    // The question before deleting (the name on a second line), confirmed by "Delete".
    static QString deleteQuestion(const QString& name);
    static QString deleteButtonText();
    static QString passwordPrompt(); // "Password"

    enum class DeleteResult { askPassword, noPassword, badPasswordText, wrongPassword, deleted, failed };
    // After the user confirmed: reloads the requisites; without a workstation password the
    // deletion stops (noPassword), otherwise the password is to be asked (askPassword).
    DeleteResult confirmDelete();
    // Checks the typed password and drops `name` when it is right. Only a database of the
    // list can be dropped.
    DeleteResult deleteWithPassword(const QString& name, const QString& typed);
    // The message shown for a result (empty when none is shown).
    static QString message(DeleteResult result);

private:
    Tdbform& m_db;
    TOptionData& m_opt;
    SecretStore* m_secrets;
    QStringList m_names;
    QString m_password; // the workstation password read at confirmDelete
};

}
