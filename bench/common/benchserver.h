#pragma once

#include "core/optiondata.h"
#include "db/privateserver.h"
#include "db/tdbform.h"

#include <QDir>
#include <QSqlQuery>
#include <QString>
#include <memory>

namespace tv::bench {

// Starts (or reuses) the private server a benchmark keeps its data in, below `root`, with the
// "bench" account, and points the local settings of `options` at it. The data stays between
// runs, so a large database is filled only once.
inline bool open_bench_server(const QString& root, int port, std::unique_ptr<PrivateServer>& server,
                              TOptionData& options, QString& error)
{
    QDir().mkpath(root + QStringLiteral("/system/arc"));
    QDir().mkpath(root + QStringLiteral("/tmp"));
    options.programFolder = root + QLatin1Char('/');
    PrivateServerConfig cfg;
    cfg.dataDir = root + QStringLiteral("/system/mysql");
    cfg.exportDir = root + QStringLiteral("/system/arc");
    cfg.port = port;
    // The buffer pool is the private server's own, so the figures are those the workstation
    // gets; TAVRIN_BENCH_BUFFER_POOL (e.g. "128M") measures another size. The server reads
    // its settings when it starts, so a running one is stopped first (it stops at the end of
    // every benchmark run).
    cfg.extraServerArgs = {QStringLiteral("--innodb-flush-log-at-trx-commit=2"), QStringLiteral("--skip-log-bin"),
                           QStringLiteral("--tmpdir=") + root + QStringLiteral("/tmp")};
    const QString pool = qEnvironmentVariable("TAVRIN_BENCH_BUFFER_POOL");
    if (!pool.isEmpty())
        cfg.extraServerArgs << QStringLiteral("--innodb-buffer-pool-size=") + pool;
    server = std::make_unique<PrivateServer>(cfg);
    const auto status = server->ensure_running(&error);
    if (status != PrivateServer::Status::Started && status != PrivateServer::Status::Reused)
        return false;
    if (!server->create_account(QStringLiteral("bench"), QStringLiteral("bench"), &error))
        return false;
    options.networking = 0;
    options.Server_l = QStringLiteral("127.0.0.1:%1").arg(port);
    options.User_l = QStringLiteral("bench");
    options.Pass_l = QStringLiteral("bench");
    return true;
}

// How many patients the list benchmarks fill: TAVRIN_BENCH_PATIENTS, else 100,000.
inline int wanted_patients()
{
    const int n = qEnvironmentVariableIntValue("TAVRIN_BENCH_PATIENTS");
    return n > 0 ? n : 100000;
}

// Creates (when missing) and checks the database named by `options.Dbname_l`, as the
// workstation does at start; nullptr with the reason in `error` when that fails.
inline std::unique_ptr<Tdbform> open_bench_database(TOptionData& options, QString& error)
{
    auto db = std::make_unique<Tdbform>(options);
    db->create_database(options.Dbname_l);
    if (db->check_database() != 0) {
        error = db->lastConnectError();
        return nullptr;
    }
    return db;
}

// The rows of `table`; -1 when they cannot be counted.
inline int count_rows(Tdbform& db, const QString& table)
{
    if (db.exec_sql(QStringLiteral("SELECT COUNT(*) FROM `") + table + QLatin1Char('`'), true))
        return -1;
    QSqlQuery& q = db.query(WorkQuery::temp);
    return q.next() ? q.value(0).toInt() : -1;
}

}
