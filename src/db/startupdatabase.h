#pragma once

#include <QString>
#include <functional>

namespace tv {

class Tdbform;
struct TOptionData;

// What the start-up's database step needs from the layers above it.
struct StartupDatabaseHooks {
    // The connect dialog, shown modally after a failed network check; false = cancelled.
    // Without it, start-up goes on unconnected.
    std::function<bool()> connectDialog;
    std::function<void(const QString&)> showMessage;
    std::function<void()> saveSettings;
};

enum class StartupDatabaseResult { Continue, Quit };

// The database step of the start-up: the one-shot creation, the network check with the
// connect dialog, the fall-back to the local server when the AWP code is missing.
StartupDatabaseResult open_database_at_startup(Tdbform& db, TOptionData& options, const QString& awpCode,
                                               const StartupDatabaseHooks& hooks);

}
