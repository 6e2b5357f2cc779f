/*
 * Checks a login by opening and then closing a throw-away MySQL connection under a name no other
 * probe uses. probe_connection builds the connection from the parsed server address, the account
 * and an optional database, and blocks on the calling thread. probe_connection_async runs the same
 * call inside a QThread, and the finished handler reads the result from an Outcome that both sides
 * share.
 */
#include "db/connectionprobe.h"

#include "db/serveraddress.h"

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlError>
#include <QThread>
#include <memory>

namespace tv {

namespace {
// Shared by every thread that probes; each probe takes the next value, so concurrent probes never
// reuse a connection name.
QAtomicInt g_probeCounter;
}

bool probe_connection(const ConnectionSettings& settings, QString* error)
{
    const ServerAddress addr = parse_server_address(settings.server);
    if (!addr.valid) {
        if (error)
            *error = QStringLiteral("bad server setting");
        return false;
    }
    const QString name = QStringLiteral("tavrin_probe_%1").arg(g_probeCounter.fetchAndAddRelaxed(1));
    bool ok = false;
    {
        // The handle lives only inside this block because removeDatabase below expects no
        // QSqlDatabase copy of the connection to remain.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
        QString options = QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=5");
        if (!addr.socket.isEmpty()) {
            options += QStringLiteral(";UNIX_SOCKET=") + addr.socket;
        } else {
            // As the working connection does: "localhost" would mean the system's socket.
            QString host = addr.host;
            if (host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
                host = QStringLiteral("127.0.0.1");
            db.setHostName(host);
            db.setPort(addr.port);
        }
        db.setConnectOptions(options);
        db.setUserName(settings.user);
        db.setPassword(settings.password);
        // A database name that fails is_safe_identifier is left out, and the login is then tried
        // without a default database.
        if (!settings.database.isEmpty() && is_safe_identifier(settings.database))
            db.setDatabaseName(settings.database);
        ok = db.open();
        if (!ok && error)
            *error = db.lastError().databaseText();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

void probe_connection_async(const ConnectionSettings& settings, QObject* context,
                            std::function<void(bool ok, const QString& error)> done)
{
    struct Outcome {
        bool ok = false;
        QString error;
    };
    auto outcome = std::make_shared<Outcome>();
    QThread* thread = QThread::create([settings, outcome] { outcome->ok = probe_connection(settings, &outcome->error); });
    // Queued to the context's thread, and dropped with the context should it go first.
    QObject::connect(thread, &QThread::finished, context,
                     [outcome, done = std::move(done)] { done(outcome->ok, outcome->error); });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

}
