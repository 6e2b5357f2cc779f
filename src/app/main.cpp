/*
 * Entry point. It answers --version without creating a GUI, and otherwise runs the workstation's
 * start-up and then the event loop.
 */
#include "app/workstation.h"
#include "core/quitonsignal.h"
#include "core/version.h"

#include <QApplication>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("tavrin %s\n", tv::version());
            return 0;
        }
    }
    QApplication app(argc, argv);
    tv::quit_on_termination_signals();
    tv::Workstation workstation(QApplication::arguments());
    const int status = workstation.start();
    // A status of 0 or more ends the program without entering the event loop, and -1 means the
    // main window is up.
    if (status >= 0)
        return status;
    const int loopStatus = app.exec();
    workstation.shutdown();
    return tv::termination_requested() ? tv::termination_exit_status() : loopStatus;
}
