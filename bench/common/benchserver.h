#pragma once

#include "core/optiondata.h"
#include "db/privateserver.h"

#include <QDir>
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

}
