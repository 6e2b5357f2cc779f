#pragma once

#include "core/optiondata.h"
#include "db/opendatabase.h"
#include "db/privateserver.h"
#include "db/tdbform.h"

#include <QDir>
#include <QSqlQuery>
#include <QString>
#include <memory>

namespace tv::bench {

// Opens the database `name` (engine `engine` when it is new) in the data folder `root` as the
// program opens its own: the folder's private server (started or shared; its data stays
// between runs, so a large database is filled only once), the creation, the check. nullptr
// with the reason in `error` when that fails.
inline std::unique_ptr<Tdbform> open_bench_database(const QString& root, const QString& name, const QString& engine,
                                                    std::unique_ptr<PrivateServer>& server, TOptionData& options,
                                                    QString& error)
{
    QDir().mkpath(root + QStringLiteral("/system/arc"));
    QDir().mkpath(root + QStringLiteral("/tmp"));
    load_settings(options, root);
    options.networking = 0;
    options.createdb = 1;
    options.Dbname_l = name;
    options.dbengine = engine;
    OpenDatabaseHooks hooks;
    hooks.saveSettings = [&options] { save_settings(options); };
    // The buffer pool is the private server's own, so the figures are those the workstation
    // gets; TAVRIN_BENCH_BUFFER_POOL (e.g. "128M") measures another size. The server reads
    // its settings when it starts, so a running one is stopped first (it stops at the end of
    // every benchmark run).
    hooks.serverArgs = {QStringLiteral("--innodb-flush-log-at-trx-commit=2"), QStringLiteral("--skip-log-bin"),
                        QStringLiteral("--tmpdir=") + root + QStringLiteral("/tmp")};
    const QString pool = qEnvironmentVariable("TAVRIN_BENCH_BUFFER_POOL");
    if (!pool.isEmpty())
        hooks.serverArgs << QStringLiteral("--innodb-buffer-pool-size=") + pool;
    auto db = std::make_unique<Tdbform>(options);
    const OpenDatabaseResult opened = open_database(*db, server, options, hooks);
    if (!opened.connected) {
        error = opened.error;
        return nullptr;
    }
    return db;
}

// How many patients the list benchmarks fill: TAVRIN_BENCH_PATIENTS, else 100,000.
inline int wanted_patients()
{
    const int n = qEnvironmentVariableIntValue("TAVRIN_BENCH_PATIENTS");
    return n > 0 ? n : 100000;
}

// The rows of `table`; -1 when they cannot be counted.
inline int count_rows(Tdbform& db, const QString& table)
{
    if (!db.run_sql(QStringLiteral("SELECT COUNT(*) FROM `") + table + QLatin1Char('`'), true))
        return -1;
    QSqlQuery& q = db.query(WorkQuery::temp);
    return q.next() ? q.value(0).toInt() : -1;
}

}
