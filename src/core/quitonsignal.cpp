#include "core/quitonsignal.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace tv {

namespace {

int g_pipe[2] = {-1, -1};
int g_signal = 0;

// Only async-signal-safe work here: the signal's number into the pipe.
void on_signal(int sig)
{
    const char byte = static_cast<char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[0], &byte, 1);
}

}

void quit_on_termination_signals()
{
    if (g_pipe[0] >= 0 || !QCoreApplication::instance())
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_pipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte = 0;
        if (::read(g_pipe[1], &byte, 1) == 1)
            g_signal = static_cast<unsigned char>(byte);
        // exit(), unlike quit(), leaves every running loop, a modal window's included, and
        // makes the loops started while unwinding return at once.
        QCoreApplication::exit(termination_exit_status());
    });
    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}

bool termination_requested()
{
    return g_signal != 0;
}

int termination_exit_status()
{
    return 128 + g_signal;
}

}
