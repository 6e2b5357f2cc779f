#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace tv {

class PrivateServer;
class SecretStore;
class Tdbform;
struct TOptionData;

// What opening the database needs from the layers above it. An empty hook is skipped.
struct OpenDatabaseHooks {
    // The connect dialog, shown modally after a failed network check; false = cancelled.
    // Without it, the caller goes on unconnected.
    std::function<bool()> connectDialog;
    std::function<void(const QString&)> showMessage;
    // The settings changed (database created, mode switched, private password made).
    std::function<void()> saveSettings;
    // The requisites' AWP code: a network database is used only with one.
    QString awpCode;
    // Where the settings keep their secrets, to read a password another program just saved.
    const SecretStore* secrets = nullptr;
    // Further arguments for the private server (the benchmarks' log and buffer sizes).
    QStringList serverArgs;
};

struct OpenDatabaseResult {
    bool connected = false;
    bool quit = false;           // the connect dialog was cancelled
    QString error;               // why not connected: the server's message, the private server's
    int pendingStored = 0;       // kept measurements stored now that the database answers
    int pendingLeft = 0;         // kept measurements still waiting in recs/pending
};

// Opens the database as the program does, for the workstation, every administration
// command and the benchmarks: starts (or shares) the data folder's private server when the
// settings leave the server to the program, with its generated account password; creates the
// database once while `createdb` asks for it; connects and brings the layout up to date (the
// network database with its connect dialog and the fall-back to the local one without an
// AWP code); then stores the measurements kept in recs/pending. `server` keeps the private
// server for as long as the caller needs it and must outlive `db`'s connection.
OpenDatabaseResult open_database(Tdbform& db, std::unique_ptr<PrivateServer>& server, TOptionData& options,
                                 const OpenDatabaseHooks& hooks);

// A new random password for the private server's account (letters and digits).
QString new_private_password();

}
