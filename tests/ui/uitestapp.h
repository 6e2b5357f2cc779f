#pragma once

#include <QApplication>

namespace tv::test {

// The one widget application of the ui tests; an instance made earlier is reused. Call it
// before anything that would make a plain core application (the database fixtures do).
inline QApplication& ui_application()
{
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *existing;
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at exit the SQL module's globals are gone before a static application
    // object would run its clean-up routines, which then crash.
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

}
