/*
 * Reports the state of the Tdbform connection for the database window and runs its maintenance
 * actions. Server and database names fall back to the saved settings, choosing the network or
 * local pair by the networking option. checkAndUpgrade attaches m_sent as the trace list for one
 * check_database call and detaches it afterwards. The error log is read from its tail and cleared
 * by removing the file.
 */
#include "screens/databaseservicelogic.h"

#include "core/optiondata.h"
#include "core/textfile.h"
#include "core/translation.h"
#include "db/measurementstore.h"
#include "db/tdbform.h"

#include <QFile>
#include <QSqlQuery>
#include <QVariant>

namespace tv {

DatabaseServiceLogic::DatabaseServiceLogic(Tdbform& db)
    : m_db(db)
{
}

bool DatabaseServiceLogic::connected() const
{
    return m_db.isOpen();
}

QString DatabaseServiceLogic::server() const
{
    const TOptionData& o = m_db.options();
    return o.networking == 1 ? o.Server : o.Server_l;
}

QString DatabaseServiceLogic::database() const
{
    // The name the open connection reports wins; the settings are used only when it is empty.
    if (!m_db.databaseName().isEmpty())
        return m_db.databaseName();
    const TOptionData& o = m_db.options();
    return o.networking == 1 ? o.Dbname : o.Dbname_l;
}

QString DatabaseServiceLogic::stateText() const
{
    if (connected())
        return translate("Database ") + database() + translate(" opened");
    const QString reason = m_db.last_connect_error();
    return translate("Database") + translate(" not ") + translate(" opened")
        + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
}

QString DatabaseServiceLogic::serverVersion()
{
    if (!connected() || !m_db.run_sql(QStringLiteral("SELECT VERSION()"), true))
        return {};
    QSqlQuery& q = m_db.query(WorkQuery::temp);
    return q.next() ? q.value(0).toString() : QString();
}

bool DatabaseServiceLogic::checkAndUpgrade()
{
    m_sent.clear();
    m_db.set_trace(&m_sent);
    const int result = m_db.check_database();
    // Tracing is detached right after the check, so later statements are not added to m_sent.
    m_db.set_trace(nullptr);
    // Needs both a zero result and an open connection.
    return result == 0 && connected();
}

bool DatabaseServiceLogic::recount()
{
    return connected() && recount_patients(m_db);
}

QString DatabaseServiceLogic::errorLogPath() const
{
    return m_db.error_log().path();
}

QString DatabaseServiceLogic::errorLogText() const
{
    // A log that grew over years is shown by its newest part.
    constexpr qint64 kShown = 512 * 1024;
    QFile file(errorLogPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // For example, a 2 MiB log is read from 512 KiB before its end.
    if (file.size() > kShown)
        file.seek(file.size() - kShown);
    return decode_text(file.readAll());
}

bool DatabaseServiceLogic::clearErrorLog()
{
    // A missing file counts as cleared.
    return !QFile::exists(errorLogPath()) || QFile::remove(errorLogPath());
}

}
