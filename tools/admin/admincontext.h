#pragma once

#include "core/optiondata.h"
#include "db/privateserver.h"
#include "db/tdbform.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace tv::admin {

// What every subcommand works with: the settings of the data folder, the private server
// when the settings point at the local one, and the database form.
class AdminContext {
public:
    explicit AdminContext(const QString& dataFolder);
    ~AdminContext();

    TOptionData options;
    std::unique_ptr<PrivateServer> server; // set when this process started or shares one
    std::unique_ptr<Tdbform> db;
    QString serverError;

    // Starts (or reuses) the private server when the local settings name this machine.
    void start_private_server();
};

// One subcommand: its name, a usage line and the function that runs it. The function gets
// the arguments after the subcommand name and returns the exit code.
struct Command {
    QString name;
    QString usage;
    std::function<int(AdminContext&, const QStringList&)> run;
};

// Subcommands register themselves from their own files (see checkcommand.cpp).
std::vector<Command>& commands();
struct CommandRegistration {
    explicit CommandRegistration(Command c) { commands().push_back(std::move(c)); }
};

// The value of "--key value" or "--key=value" among `args`; `found` tells whether it was there.
QString option_value(const QStringList& args, const QString& key, bool* found = nullptr);

// JSON text of a string (quotes, backslashes and control characters escaped).
QString json_string(const QString& s);

}
