#pragma once

#include <QString>

namespace tv {

class PrivateServer;

// A program killed without its shutdown (SIGKILL, a lost display) never releases its private
// database server. This starts a small watcher, detached from the program and deaf to the
// terminal's Ctrl+C and hang-up, that looks at the processes registered as the server's
// users every `pollSeconds`; once none of them lives, it stops the server under the same
// lock the processes take to start or reuse it, and ends. It ends too when the server is
// gone. It knows nothing of how clients connect: only pids, the registration folder, the
// lock file and the server's pid file.
bool start_server_watchdog(const PrivateServer& server, int pollSeconds = 2, QString* error = nullptr);

}
