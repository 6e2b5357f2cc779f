/*
 * Backs the database panel, where refresh fills m_names from the server's database list and that
 * list gates both creating and dropping. Connecting writes the name into the network or local
 * setting, saves the settings and runs the database check. Deletion takes two calls: confirmDelete
 * reads the workstation password into m_password, and deleteWithPassword compares the typed text
 * to it before dropping a listed name.
 */
#include "screens/databasepanellogic.h"

#include "core/optiondata.h"
#include "core/reqs.h"
#include "core/translation.h"
#include "db/serveraddress.h"
#include "db/tdbform.h"

#include <QRegularExpression>

namespace tv {

namespace {

bool letters_and_digits(const QString& text)
{
    // One or more ASCII letters or digits, in any order; empty text fails.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9]+$"));
    return re.match(text).hasMatch();
}

}

DatabasePanelLogic::DatabasePanelLogic(Tdbform& db, TOptionData& options, SecretStore* secrets)
    : m_db(db)
    , m_opt(options)
    , m_secrets(secrets)
{
}

QString DatabasePanelLogic::currentName() const
{
    // networking equal to 1 selects the network name; any other value selects the local one.
    return m_opt.networking == 1 ? m_opt.Dbname : m_opt.Dbname_l;
}

bool DatabasePanelLogic::listed_database(const QString& name)
{
    static const QStringList hidden{QStringLiteral("information_schema"), QStringLiteral("mysql"),
                                    QStringLiteral("test"), QStringLiteral("art")};
    // Hides empty names, the four fixed names and any name whose first six characters are lcopy_.
    return !name.isEmpty() && !hidden.contains(name) && name.left(6) != QLatin1String("lcopy_");
}

QStringList DatabasePanelLogic::refresh()
{
    m_names.clear();
    // If the statement fails, the list stays empty and is returned empty.
    if (m_db.run_sql(QStringLiteral("SHOW DATABASES"), true)) {
        QSqlQuery& q = m_db.query(WorkQuery::temp);
        while (q.next()) {
            const QString name = q.value(0).toString();
            if (listed_database(name))
                m_names << name;
        }
    }
    return m_names;
}

bool DatabasePanelLogic::connectTo(const QString& name)
{
    // Only the setting of the current mode changes; the other name is kept.
    if (m_opt.networking == 1)
        m_opt.Dbname = name;
    else
        m_opt.Dbname_l = name;
    save_settings(m_opt, m_secrets);
    return m_db.check_database() == 0;
}

bool DatabasePanelLogic::valid_database_name(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9]*$"));
    // A letter first, then letters or digits, at most 64 characters: a1b passes, while 1ab and a-b
    // fail.
    return name.size() <= 64 && re.match(name).hasMatch();
}

QString DatabasePanelLogic::nameRuleMessage()
{
    return translate("Text should contain only English letters and numbers and begin with a letter");
}

QString DatabasePanelLogic::createPrompt()
{
    return translate("Input database name");
}

QString DatabasePanelLogic::createButtonText()
{
    return translate("Create");
}

DatabasePanelLogic::CreateResult DatabasePanelLogic::create(const QString& name)
{
    if (!valid_database_name(name))
        return CreateResult::badName;
    // The list is refreshed before the duplicate check, so a name created elsewhere since the last
    // refresh is caught.
    refresh();
    if (m_names.contains(name))
        return CreateResult::exists;
    m_db.create_database(name);
    connectTo(name);
    refresh();
    // Success is judged only by the name appearing in the refreshed list.
    return m_names.contains(name) ? CreateResult::created : CreateResult::failed;
}

QString DatabasePanelLogic::deleteQuestion(const QString& name)
{
    return translate("Delete the database?") + QLatin1Char('\n') + name;
}

QString DatabasePanelLogic::deleteButtonText()
{
    return translate("Delete");
}

QString DatabasePanelLogic::passwordPrompt()
{
    return translate("Password");
}

DatabasePanelLogic::DeleteResult DatabasePanelLogic::confirmDelete()
{
    TReqs reqs;
    load_requisites(reqs, m_opt.programFolder);
    m_password = reqs.password;
    return m_password.isEmpty() ? DeleteResult::noPassword : DeleteResult::askPassword;
}

DatabasePanelLogic::DeleteResult DatabasePanelLogic::deleteWithPassword(const QString& name, const QString& typed)
{
    // Unless confirmDelete read a password first, m_password is empty and nothing is dropped.
    if (m_password.isEmpty())
        return DeleteResult::noPassword;
    // Passwords are letters and digits; the first may be a digit (the built-in one is).
    if (!letters_and_digits(typed))
        return DeleteResult::badPasswordText;
    if (typed != m_password)
        return DeleteResult::wrongPassword;
    // The name comes from an editable combo: only a database the list shows may go.
    refresh();
    // The name goes into the statement between backticks, so it must be listed and also pass
    // is_safe_identifier.
    if (!m_names.contains(name) || !is_safe_identifier(name))
        return DeleteResult::failed;
    const bool failed = !m_db.run_sql(QStringLiteral("DROP DATABASE `") + name + QLatin1Char('`'));
    // Refreshed whether or not the drop worked.
    refresh();
    if (failed)
        return DeleteResult::failed;
    // After a drop, the local database name is reset to a fixed default and saved, even in network
    // mode.
    m_opt.Dbname_l = QStringLiteral("tavrin");
    save_settings(m_opt, m_secrets);
    return DeleteResult::deleted;
}

QString DatabasePanelLogic::message(DeleteResult result)
{
    // askPassword and failed give empty text; badPasswordText reuses the name rule message.
    switch (result) {
    case DeleteResult::noPassword:
        return QStringLiteral("Нет пароля");
    case DeleteResult::badPasswordText:
        return nameRuleMessage();
    case DeleteResult::wrongPassword:
        return QStringLiteral("База не удалена, неверный пароль");
    case DeleteResult::deleted:
        return QStringLiteral("База удалена");
    default:
        return {};
    }
}

}
