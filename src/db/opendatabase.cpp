#include "db/opendatabase.h"

#include "core/optiondata.h"
#include "db/pendingstore.h"
#include "db/privateserver.h"
#include "db/serveraddress.h"
#include "db/tdbform.h"

#include <QCoreApplication>
#include <QLockFile>
#include <QRandomGenerator>

namespace tv {

namespace {

// Starts or shares the private server when the local settings leave the server to the
// program; a server the settings name is only connected to, never started or replaced.
void start_private_server(std::unique_ptr<PrivateServer>& server, TOptionData& options,
                          const OpenDatabaseHooks& hooks, QString& error)
{
    if (server || (options.networking == 1 && !options.tempLocalCopy) || !names_private_server(options.Server_l)
        || options.programFolder.isEmpty())
        return;
    if (!PrivateServer::installed()) {
        error = QStringLiteral("no database server programs are installed");
        return;
    }
    PrivateServerConfig cfg = PrivateServer::config_for(options);
    cfg.extraServerArgs = hooks.serverArgs;
    auto started = std::make_unique<PrivateServer>(cfg);
    const PrivateServer::Status status = started->ensure_running(&error);
    if (status != PrivateServer::Status::Started && status != PrivateServer::Status::Reused)
        return;
    // Every installation once shared one built-in password; this folder's server gets its own,
    // kept with the other secrets of the settings. Made under a lock, so that two programs
    // starting together agree on one password instead of resetting each other's.
    QLockFile lock(cfg.dataDir + QStringLiteral(".account.lock"));
    if (!lock.tryLock(60000)) {
        error = QStringLiteral("the private server's account is locked by another process");
        return;
    }
    const QString builtIn = TOptionData{}.Pass_l;
    if (options.Pass_l.isEmpty() || options.Pass_l == builtIn) {
        // Another program of this data folder may have made it since these settings were read.
        TOptionData saved;
        load_settings(saved, options.programFolder, hooks.secrets);
        if (!saved.Pass_l.isEmpty() && saved.Pass_l != builtIn) {
            options.Pass_l = saved.Pass_l;
        } else {
            options.Pass_l = new_private_password();
            if (hooks.saveSettings)
                hooks.saveSettings();
        }
    }
    if (!started->can_log_in(options.User_l, options.Pass_l)
        && !started->create_account(options.User_l, options.Pass_l, &error))
        return;
    server = std::move(started);
}

}

QString new_private_password()
{
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    QString p;
    for (int i = 0; i < 24; ++i)
        p += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(static_cast<int>(sizeof alphabet - 1))]);
    return p;
}

OpenDatabaseResult open_database(Tdbform& db, std::unique_ptr<PrivateServer>& server, TOptionData& options,
                                 const OpenDatabaseHooks& hooks)
{
    OpenDatabaseResult result;
    QString serverError;
    start_private_server(server, options, hooks, serverError);
    try {
        bool checked = false;
        // Cleared only once the new database answers: a first start while the server is
        // away must still create it the next time.
        if (options.createdb == 1) {
            db.create_database(options.networking == 1 ? options.Dbname : options.Dbname_l);
            if (db.check_database() == 0) {
                checked = true;
                options.createdb = 0;
                if (hooks.saveSettings)
                    hooks.saveSettings();
            }
        }
        if (options.networking == 1) {
            if (db.check_database() != 0 && hooks.connectDialog) {
                if (!hooks.connectDialog()) {
                    result.quit = true;
                    return result;
                }
                // The dialog may have switched to the local database or the temporary local
                // copy, both on the private server, which is started only now.
                if ((options.networking == 0 || options.tempLocalCopy) && !server) {
                    start_private_server(server, options, hooks, serverError);
                    if (options.tempLocalCopy)
                        db.create_database(options.Dbname);
                    db.check_database();
                }
            }
            if (options.useawp == 1 && hooks.awpCode.isEmpty()) {
                options.networking = 0;
                if (hooks.saveSettings)
                    hooks.saveSettings();
                if (hooks.showMessage)
                    hooks.showMessage(QCoreApplication::translate("tavrin", "Please input AWP code to connect"));
                start_private_server(server, options, hooks, serverError);
                db.check_database();
            }
        } else if (!checked) {
            db.check_database();
        }
    } catch (...) {
        // A failure here must not stop the caller; the connection state tells what happened.
    }
    result.connected = db.connected() && db.isOpen();
    if (!result.connected) {
        result.error = db.last_connect_error();
        if (!serverError.isEmpty())
            result.error += (result.error.isEmpty() ? QString() : QStringLiteral("; "))
                + QStringLiteral("private server: ") + serverError;
    } else {
        // Measurements kept while the server was away go first, in the order they were taken.
        QStringList stillPending;
        result.pendingStored = store_pending_measurements(db, options.programFolder, &stillPending);
    }
    result.pendingLeft = count_pending(options.programFolder);
    return result;
}

}
