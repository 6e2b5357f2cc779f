#pragma once

#include "core/optiondata.h"
#include "core/secretstore.h"
#include "db/opendatabase.h"
#include "core/tparm.h"
#include "core/tpatient.h"
#include "db/privateserver.h"
#include "db/tdbform.h"

#include <QDate>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tv::admin {

// What every subcommand works with: the settings of the data folder, the private server
// when the settings point at the local one, and the database form.
class AdminContext {
public:
    explicit AdminContext(const QString& dataFolder);
    ~AdminContext();

    SecretStore secrets;
    TOptionData options;
    std::unique_ptr<PrivateServer> server; // set when this process started or shares one
    std::unique_ptr<Tdbform> db;
    OpenDatabaseResult opened;

    // Opens the database as the workstation does (the private server, the one-shot creation,
    // the check, the kept measurements). `beforeCheck` runs on the new database form first
    // (hooks, a statement trace). False, with the reason on standard error under `command`,
    // when it is not connected. Kept measurements still waiting are told on standard error.
    bool open_database(const char* command, const std::function<void(Tdbform&)>& beforeCheck = {});

private:
    int m_storedUsefilter = 0;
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

// "--devtype N" among `args`, else the settings' value; nullopt when N is not a number.
std::optional<int> devtype_option(const QStringList& args, int settingsValue);

// The analysis of a stored signal for `patient` (as the storage calls it); the analysis
// result and what made it implausible are left in `code` and `implausible`.
std::function<void(TParm&)> measurement_analysis(const TPatient& patient, const QDate& today,
                                                 const TOptionData& options, int& code, std::string& implausible);

// JSON text of a string (quotes, backslashes and control characters escaped).
QString json_string(const QString& s);

}
