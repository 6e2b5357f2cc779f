#include "db/startupdatabase.h"

#include "core/optiondata.h"
#include "db/tdbform.h"

#include <QCoreApplication>

namespace tv {

StartupDatabaseResult open_database_at_startup(Tdbform& db, TOptionData& options, const QString& awpCode,
                                               const StartupDatabaseHooks& hooks)
{
    try {
        if (options.createdb == 1) {
            // The database of the mode in use ("tavrin" unless the settings name another).
            db.create_database(options.networking == 1 ? options.Dbname : options.Dbname_l);
            options.createdb = 0;
            db.check_database();
            if (hooks.saveSettings)
                hooks.saveSettings();
        }
        if (options.networking == 1) {
            if (db.check_database() != 0 && hooks.connectDialog && !hooks.connectDialog())
                return StartupDatabaseResult::Quit;
            if (options.useawp == 1 && awpCode.isEmpty()) {
                options.networking = 0;
                if (hooks.saveSettings)
                    hooks.saveSettings();
                if (hooks.showMessage)
                    hooks.showMessage(QCoreApplication::translate("tavrin", "Please input AWP code to connect"));
                db.check_database();
            }
        } else {
            db.check_database();
        }
    } catch (...) {
        // A failure here must not stop the start-up; the main window shows the state.
    }
    return StartupDatabaseResult::Continue;
}

}
