#pragma once

#include "db/boundsql.h"
#include "db/schema.h"
#include "db/sqlerrorlog.h"

#include <QHash>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <array>
#include <functional>
#include <memory>

namespace tv {

struct TOptionData;

// Work queries. Each keeps its result set until its next statement, so a statement can run
// on one while another is being read. The last two belong to the second connection.
enum class WorkQuery { temp = 0, temp2, temp3, tempp, ex, ex2 };

// Where to connect: "host" or "host:port", database, account.
struct ConnectionSettings {
    QString server;
    QString database;
    QString user;
    QString password;
};

// What the database check does beyond the schema, supplied by the layers that own it
// (patient list, filters, selections, main window, local copy), in the order it calls them.
// An empty hook is skipped.
struct CheckHooks {
    std::function<void()> clearSelections;    // before reconnecting
    std::function<void()> loadFilter;        // after the schema check, only when `usefilter` = 1
    std::function<void()> openPatientList;   // then (also loads the selection lists)
    std::function<void()> refreshMainWindow; // then
    std::function<void()> refreshLocalCopy;  // last, on a workstation that keeps a local copy
    std::function<void()> closeLists;        // close_database
};

// The database form: the working connection `zc`, the second connection `zc2`, the work
// queries and the one statement runner. Lives for the whole run.
class Tdbform {
public:
    explicit Tdbform(TOptionData& options);
    ~Tdbform();
    Tdbform(const Tdbform&) = delete;
    Tdbform& operator=(const Tdbform&) = delete;

    // Runs one statement on a work query of `zc` (after ensure_connected with the database)
    // or of `zc2` (WorkQuery::ex, ex2; no reconnect). `values` are bound to the "?"
    // placeholders. With `open` the result set stays readable through query(q).
    // True when the statement ran; a failure is written to the SQL error log, and a caller
    // that goes on regardless says so (std::ignore).
    [[nodiscard]] bool run_sql(const QString& sql, bool open = false, const QVariantList& values = {},
                               WorkQuery q = WorkQuery::temp);
    QSqlQuery& query(WorkQuery q);
    // A result set of its own on `zc`, read forward only, so the work queries stay free
    // while a long list is read. nullptr when it failed, after logging why.
    std::unique_ptr<QSqlQuery> open_result(const BoundSql& st);
    // Prepares `st` on `q`, binds its values and runs it; false with the reason in `error`.
    static bool run_bound(QSqlQuery& q, const BoundSql& st, QString& error);

    // Connects `zc` with the network or the local settings (by `networking`) unless it is
    // connected already or the skip-connect flag is set. Without the database flag no
    // database is selected (for CREATE DATABASE).
    bool ensure_connected(bool withDatabase);
    // Opens `zc2` on any server; the caller chooses it (local copies, backups, import).
    bool connect_second(const ConnectionSettings& settings, bool withDatabase);
    void disconnect();
    void disconnect_second();
    bool isOpen() const;
    bool is_second_open() const;

    // The database name of the last connection made; tables are qualified with it.
    const QString& databaseName() const { return m_dbName; }
    // "`name`.`table`"
    QString qualified(const QString& table) const;

    void create_database(const QString& name);
    void create_database_second(const QString& name);
    bool database_exists_second(const QString& name);
    // 0 when connected and upgraded, 1 when the connection failed.
    int check_database();
    void close_database();

    bool connected() const { return m_connected; }
    bool skip_connect() const { return m_skipConnect; }
    void set_skip_connect(bool on) { m_skipConnect = on; }

    void set_hooks(CheckHooks hooks) { m_hooks = std::move(hooks); }
    // Every statement sent through run_sql is appended here while a trace is set.
    void set_trace(QStringList* trace) { m_trace = trace; }
    // Called before every statement run_sql sends; a test breaks the connection there to
    // see what a program ending between two statements leaves behind.
    void set_before_statement(std::function<void(const QString&)> hook) { m_beforeStatement = std::move(hook); }
    const SqlErrorLog& error_log() const { return m_log; }
    // The server's message of the last failed connection attempt (never the password).
    const QString& last_connect_error() const { return m_connectError; }
    const QStringList& column_list(int which) const { return m_columnLists[which]; }

    TOptionData& options() { return m_opt; }

    // The registry name of `zc`, for a thread that clones it (a connection belongs to the
    // thread that opened it).
    const QString& working_connection_name() const { return m_zc; }
    // The statements that set up every session of the program (character set, sql_mode,
    // isolation); a cloned connection runs them too, so it reads what `zc` reads.
    static const QStringList& session_setup();

private:
    bool open_connection(const QString& connName, const ConnectionSettings& s, bool withDatabase);
    // Returns the DESCRIBE types by field name, as found before the upgrade.
    QHash<QString, QString> upgrade_columns(const QString& table, const QString& base,
                                            const std::vector<schema::ColumnCheck>& checks, bool alwaysSend);
    QString index_column_text(const QString& table, QString* lastPrimaryColumn);
    QString describe_text(const QString& table, QHash<QString, QString>* types = nullptr);
    void create_database_on(bool second, const QString& name);

    TOptionData& m_opt;
    QString m_zc;  // connection names in the QSqlDatabase registry
    QString m_zc2;
    std::array<std::unique_ptr<QSqlQuery>, 6> m_queries;
    QString m_dbName;
    bool m_connected = false;
    bool m_skipConnect = false;
    CheckHooks m_hooks;
    QStringList* m_trace = nullptr;
    std::function<void(const QString&)> m_beforeStatement;
    SqlErrorLog m_log;
    QString m_connectError;
    std::array<QStringList, 4> m_columnLists;
};

}
