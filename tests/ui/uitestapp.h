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
    static QApplication instance(argc, argv);
    return instance;
}

}
