#pragma once

#include <QApplication>
#include <QInputDevice>
#include <QSqlDatabase>

namespace tv::test {

// The SQL connection registry and the input-device list are made before any application
// object, so they are destroyed after it: an application destroyed at exit runs the SQL
// module's clean-up and deletes the pointing devices of the synthetic mouse events, and
// both need their registry.
inline const bool kRegistriesFirst = (QSqlDatabase::connectionNames(), QInputDevice::devices(), true);

// The one widget application of the ui tests; an instance made earlier is reused. Call it
// before anything that would make a plain core application (the database fixtures do).
inline QApplication& ui_application()
{
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *existing;
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication instance(argc, argv);
    return instance;
}

}
