#include "db/tdbform.h"

#include "core/optiondata.h"
#include "db/privateserver.h"
#include "db/serveraddress.h"

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlRecord>
#include <tuple>

namespace tv {

namespace {
QAtomicInt g_formCounter;

// Each connection accepts the zero dates the schema uses as defaults (no NO_ZERO_DATE), and is
// strict on every engine: a text longer than its column or a number out of its column's range
// is refused with an error instead of being cut by the server without a word.
const QString kSessionSqlMode = QStringLiteral("SET SESSION sql_mode = 'STRICT_ALL_TABLES,NO_ENGINE_SUBSTITUTION'");
}

Tdbform::Tdbform(TOptionData& options)
    : m_opt(options)
    , m_log(options.programFolder)
{
    const int n = g_formCounter.fetchAndAddRelaxed(1);
    m_zc = QStringLiteral("tavrin_zc_%1").arg(n);
    m_zc2 = QStringLiteral("tavrin_zc2_%1").arg(n);
    QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_zc);
    QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_zc2);
    m_columnLists[0] = schema::kMeasColumns.split(QLatin1Char(','));
    m_columnLists[1] = schema::kPatientColumns.split(QLatin1Char(','));
    m_columnLists[2] = schema::kMessageColumns.split(QLatin1Char(','));
    m_columnLists[3] = schema::kSchemeColumns.split(QLatin1Char(','));
}

Tdbform::~Tdbform()
{
    for (auto& q : m_queries)
        q.reset();
    {
        QSqlDatabase a = QSqlDatabase::database(m_zc, false);
        a.close();
        QSqlDatabase b = QSqlDatabase::database(m_zc2, false);
        b.close();
    }
    QSqlDatabase::removeDatabase(m_zc);
    QSqlDatabase::removeDatabase(m_zc2);
}

static bool is_second(WorkQuery q)
{
    return q == WorkQuery::ex || q == WorkQuery::ex2;
}

QSqlQuery& Tdbform::query(WorkQuery q)
{
    auto& slot = m_queries[static_cast<int>(q)];
    if (!slot)
        slot = std::make_unique<QSqlQuery>(QSqlDatabase::database(is_second(q) ? m_zc2 : m_zc, false));
    return *slot;
}

bool Tdbform::run_sql(const QString& sql, bool open, const QVariantList& values, WorkQuery q)
{
    const bool second = is_second(q);
    m_log.setDataFolder(m_opt.programFolder);
    if (m_trace)
        m_trace->append(sql);
    if (!second && !ensure_connected(true)) {
        m_log.append(sql, QStringLiteral("not connected: ") + m_connectError);
        return false;
    }
    if (m_beforeStatement)
        m_beforeStatement(sql);
    auto& slot = m_queries[static_cast<int>(q)];
    // A fresh query object each time: the previous result set is closed, and a reconnect
    // since the last statement cannot leave the query on a stale driver.
    slot = std::make_unique<QSqlQuery>(QSqlDatabase::database(second ? m_zc2 : m_zc, false));
    QSqlQuery& query = *slot;
    bool ok;
    if (values.isEmpty()) {
        ok = query.exec(sql);
    } else {
        ok = query.prepare(sql);
        if (ok) {
            for (const QVariant& v : values)
                query.addBindValue(v);
            ok = query.exec();
        }
    }
    if (!ok) {
        const QSqlError e = query.lastError();
        m_log.append(sql, e.nativeErrorCode() + QLatin1Char(' ') + e.databaseText() + QLatin1Char(' ') + e.driverText());
        query.finish();
        return false;
    }
    if (!open)
        query.finish();
    return true;
}

std::unique_ptr<QSqlQuery> Tdbform::open_result(const BoundSql& st)
{
    m_log.setDataFolder(m_opt.programFolder);
    if (!ensure_connected(true)) {
        m_log.append(st.sql, QStringLiteral("not connected: ") + m_connectError);
        return nullptr;
    }
    auto q = std::make_unique<QSqlQuery>(QSqlDatabase::database(m_zc, false));
    q->setForwardOnly(true);
    QString error;
    if (!run_bound(*q, st, error)) {
        m_log.append(st.sql, error);
        return nullptr;
    }
    return q;
}

bool Tdbform::run_bound(QSqlQuery& q, const BoundSql& st, QString& error)
{
    bool ok = q.prepare(st.sql);
    if (ok) {
        for (const QVariant& v : st.values)
            q.addBindValue(v);
        ok = q.exec();
    }
    if (!ok) {
        const QSqlError e = q.lastError();
        error = e.nativeErrorCode() + QLatin1Char(' ') + e.databaseText() + QLatin1Char(' ') + e.driverText();
    }
    return ok;
}

bool Tdbform::open_connection(const QString& connName, const ConnectionSettings& s, bool withDatabase)
{
    QSqlDatabase db = QSqlDatabase::database(connName, false);
    db.close();
    m_connectError.clear();
    const ServerAddress addr = parse_server_address(s.server);
    if (!addr.valid) {
        m_connectError = QStringLiteral("bad server setting");
        return false;
    }
    if (withDatabase && !is_safe_identifier(s.database)) {
        m_connectError = QStringLiteral("bad database name");
        return false;
    }
    QString connectOptions = QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=5");
    if (!addr.socket.isEmpty()) {
        // No host: the client library then takes the socket named in the options.
        db.setHostName(QString());
        db.setPort(-1);
        connectOptions += QStringLiteral(";UNIX_SOCKET=") + addr.socket;
    } else {
        // "localhost" would make the client library take the system's socket; a server
        // named by address is reached over TCP at that address.
        QString host = addr.host;
        if (host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
            host = QStringLiteral("127.0.0.1");
        db.setHostName(host);
        db.setPort(addr.port);
    }
    db.setDatabaseName(withDatabase ? s.database : QString());
    db.setUserName(s.user);
    db.setPassword(s.password);
    db.setConnectOptions(connectOptions);
    if (!db.open()) {
        m_connectError = db.lastError().databaseText();
        return false;
    }
    QSqlQuery setup(db);
    for (const QString& stmt : session_setup()) {
        if (!setup.exec(stmt)) {
            m_log.append(stmt, setup.lastError().databaseText());
        }
    }
    return true;
}

const QStringList& Tdbform::session_setup()
{
    // The program is Unicode: text travels as UTF-8 whatever the interface language.
    static const QStringList statements{QStringLiteral("SET NAMES utf8mb4"), kSessionSqlMode,
                                        QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED")};
    return statements;
}

bool Tdbform::ensure_connected(bool withDatabase)
{
    if (m_skipConnect)
        return true;
    if (isOpen())
        return true;
    for (int i = 0; i < 4; ++i)
        m_queries[i].reset();
    ConnectionSettings s;
    if (m_opt.networking == 1)
        s = {m_opt.Server, m_opt.Dbname, m_opt.User, m_opt.Pass};
    else
        s = {local_server_setting(m_opt), m_opt.Dbname_l, m_opt.User_l, m_opt.Pass_l};
    m_dbName = s.database;
    return open_connection(m_zc, s, withDatabase);
}

bool Tdbform::connect_second(const ConnectionSettings& settings, bool withDatabase)
{
    m_queries[static_cast<int>(WorkQuery::ex)].reset();
    m_queries[static_cast<int>(WorkQuery::ex2)].reset();
    return open_connection(m_zc2, settings, withDatabase);
}

void Tdbform::disconnect()
{
    for (int i = 0; i < 4; ++i)
        m_queries[i].reset();
    QSqlDatabase db = QSqlDatabase::database(m_zc, false);
    db.close();
}

void Tdbform::disconnect_second()
{
    m_queries[4].reset();
    m_queries[5].reset();
    QSqlDatabase db = QSqlDatabase::database(m_zc2, false);
    db.close();
}

bool Tdbform::isOpen() const
{
    return QSqlDatabase::database(m_zc, false).isOpen();
}

bool Tdbform::is_second_open() const
{
    return QSqlDatabase::database(m_zc2, false).isOpen();
}

QString Tdbform::qualified(const QString& table) const
{
    return QLatin1Char('`') + m_dbName + QStringLiteral("`.`") + table + QLatin1Char('`');
}

void Tdbform::create_database_on(bool second, const QString& name)
{
    if (!is_safe_identifier(name)) {
        m_log.append(QStringLiteral("CREATE DATABASE"), QStringLiteral("refused database name: ") + name);
        return;
    }
    const WorkQuery q = second ? WorkQuery::ex : WorkQuery::temp;
    const schema::Engine engine = schema::engine_from_setting(m_opt.dbengine);
    // Errors (database or tables already there) are absorbed: the runner logs them.
    std::ignore = run_sql(schema::create_database_statement(name), false, {}, q);
    std::ignore = run_sql(schema::create_admeas_statement(name, engine), false, {}, q);
    std::ignore = run_sql(schema::create_adpatient_statement(name, engine), false, {}, q);
}

void Tdbform::create_database(const QString& name)
{
    if (!ensure_connected(false))
        return;
    create_database_on(false, name);
}

void Tdbform::create_database_second(const QString& name)
{
    create_database_on(true, name);
}

bool Tdbform::database_exists_second(const QString& name)
{
    if (!run_sql(QStringLiteral("SHOW DATABASES"), true, {}, WorkQuery::ex))
        return false;
    QSqlQuery& q = query(WorkQuery::ex);
    while (q.next())
        if (q.value(0).toString() == name)
            return true;
    return false;
}

QString Tdbform::describe_text(const QString& table, QHash<QString, QString>* types)
{
    QStringList fields;
    if (run_sql(QStringLiteral("DESCRIBE `") + table + QLatin1Char('`'), true)) {
        QSqlQuery& q = query(WorkQuery::temp);
        while (q.next()) {
            fields << q.value(0).toString();
            if (types)
                types->insert(q.value(0).toString(), q.value(1).toString());
        }
    }
    return schema::enclosed_names(fields);
}

QHash<QString, QString> Tdbform::upgrade_columns(const QString& table, const QString& base,
                                                 const std::vector<schema::ColumnCheck>& checks, bool alwaysSend)
{
    QHash<QString, QString> types;
    const QString fields = describe_text(table, &types);
    bool added = false;
    const QString sql = schema::column_upgrade_statement(base, checks, fields, &added);
    if (added || alwaysSend)
        std::ignore = run_sql(sql);
    return types;
}

QString Tdbform::index_column_text(const QString& table, QString* lastPrimaryColumn)
{
    QStringList columns;
    if (run_sql(QStringLiteral("SHOW INDEX FROM `") + table + QLatin1Char('`'), true)) {
        QSqlQuery& q = query(WorkQuery::temp);
        const int keyCol = q.record().indexOf(QStringLiteral("Key_name"));
        const int colCol = q.record().indexOf(QStringLiteral("Column_name"));
        while (q.next()) {
            const QString column = q.value(colCol).toString();
            columns << column;
            if (lastPrimaryColumn && q.value(keyCol).toString() == QLatin1String("PRIMARY"))
                *lastPrimaryColumn = column;
        }
    }
    return schema::enclosed_names(columns);
}

int Tdbform::check_database()
{
    // A local copy in use keeps its connection as it is.
    if (m_skipConnect)
        return 0;
    // The marks belong to the database being left. (The column lists are fixed at construction.)
    if (m_hooks.clearSelections)
        m_hooks.clearSelections();
    // A fresh connection with the current settings.
    disconnect();
    m_connected = true;
    if (!ensure_connected(true)) {
        m_connected = false;
        return 1;
    }
    // Patient dictionary fields of older layouts are widened to 100 characters.
    std::ignore = run_sql(QStringLiteral("ALTER TABLE `adpatient` MODIFY`catfld` VARCHAR(100)"));
    std::ignore = run_sql(QStringLiteral("ALTER TABLE `adpatient` MODIFY `divfld` VARCHAR(100)"));
    std::ignore = run_sql(QStringLiteral("ALTER TABLE `adpatient` MODIFY `quefld` VARCHAR(100)"));
    std::ignore = run_sql(QStringLiteral("ALTER TABLE `adpatient` MODIFY `icdfld` VARCHAR(100)"));
    // The treatment schemes table, created or brought up to the current columns.
    std::ignore = run_sql(schema::create_schemes_statement());
    upgrade_columns(QStringLiteral("schemes"), schema::kSchemesUpgradeBase, schema::schemes_checks(), false);
    // The messages table, likewise.
    std::ignore = run_sql(schema::create_messages_statement());
    upgrade_columns(QStringLiteral("messages"), schema::kMessagesUpgradeBase, schema::messages_checks(), true);
    // The measurement table's columns.
    {
        const QHash<QString, QString> types =
            upgrade_columns(QStringLiteral("admeas"), schema::kAdmeasUpgradeBase, schema::admeas_checks(), false);
        // An `adc` of the older layouts is widened here, once, rather than in the middle of
        // storing a measurement (rebuilding a large table takes a while).
        const QString widen = schema::adc_widening_statement(types.value(QStringLiteral("adc")));
        if (!widen.isEmpty())
            std::ignore = run_sql(widen);
    }
    // The stroke volume became a double.
    std::ignore = run_sql(QStringLiteral("ALTER TABLE `admeas` MODIFY `uo` DOUBLE "));
    // The patient table's columns.
    upgrade_columns(QStringLiteral("adpatient"), schema::kAdpatientUpgradeBase, schema::adpatient_checks(), false);
    // The patient table's indexes.
    {
        const QString text = index_column_text(QStringLiteral("adpatient"), nullptr);
        const QString sql = schema::index_upgrade_statement(
            QStringLiteral("adpatient"),
            {QStringLiteral("b_date"), QStringLiteral("namp"), QStringLiteral("height"), QStringLiteral("weight"),
             QStringLiteral("sex"), QStringLiteral("cdate"), QStringLiteral("armcode")},
            text);
        if (!sql.isEmpty())
            std::ignore = run_sql(sql);
    }
    // The measurement table's key (measurement and patient together) and indexes.
    {
        QString primary;
        const QString text = index_column_text(QStringLiteral("admeas"), &primary);
        if (primary == QLatin1String("id_m") || primary.isEmpty()) {
            std::ignore = run_sql(QStringLiteral("ALTER TABLE `admeas` DROP PRIMARY KEY ;"));
            std::ignore = run_sql(QStringLiteral("ALTER TABLE `admeas` ADD PRIMARY KEY ( `id_m` , `id` )"));
        }
        const QString sql = schema::index_upgrade_statement(
            QStringLiteral("admeas"), {QStringLiteral("id_m"), QStringLiteral("d_m"), QStringLiteral("time")}, text);
        if (!sql.isEmpty())
            std::ignore = run_sql(sql);
    }
    // A weight stored as a whole number in older layouts becomes a double.
    if (run_sql(QStringLiteral("SHOW FIELDS FROM `adpatient`"), true)) {
        QSqlQuery& q = query(WorkQuery::temp);
        const int fieldCol = q.record().indexOf(QStringLiteral("Field"));
        const int typeCol = q.record().indexOf(QStringLiteral("Type"));
        while (q.next()) {
            if (q.value(fieldCol).toString() == QLatin1String("weight")
                && q.value(typeCol).toString().contains(QLatin1String("allint"))) {
                std::ignore = run_sql(
                    QStringLiteral("ALTER TABLE  `adpatient` CHANGE  `weight`  `weight` DOUBLE NULL DEFAULT  '0'"), false,
                    {}, WorkQuery::temp2);
            }
        }
    }
    // The saved filter, when the settings ask to use it.
    if (m_opt.usefilter == 1 && m_hooks.loadFilter)
        m_hooks.loadFilter();
    // The patient list on the new connection.
    if (m_hooks.openPatientList)
        m_hooks.openPatientList();
    // The main window shows the new state. (Every file path is built from the data folder,
    // so the current directory is left alone.)
    if (m_hooks.refreshMainWindow)
        m_hooks.refreshMainWindow();
    // A temporary local copy stays connected until it is given up.
    if (m_opt.tempLocalCopy)
        m_skipConnect = true;
    // The height and weight history table.
    std::ignore = run_sql(schema::create_hwhist_statement());
    // A workstation that keeps a local copy of its network patients refreshes it.
    if (m_opt.centralawp == 0 && m_opt.autorecount == 0 && m_opt.useawp == 1 && m_opt.networking == 1
        && m_opt.local_copys == 1 && m_hooks.refreshLocalCopy)
        m_hooks.refreshLocalCopy();
    return 0;
}

void Tdbform::close_database()
{
    if (m_skipConnect)
        return;
    if (m_hooks.closeLists)
        m_hooks.closeLists();
}

}
