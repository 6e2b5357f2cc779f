#include "db/serverwatchdog.h"

#include "db/privateserver.h"

#include <QProcess>
#include <QStandardPaths>

namespace tv {

namespace {

// POSIX shell, so the watcher needs nothing of this program and outlives it. A registration
// file is named "<pid>-<object>". The lock is the one QLockFile takes: QLockFile also holds
// flock() on it and never deletes a file someone else holds by flock(), so taking flock()
// here keeps every process from starting or reusing the server while it is being stopped.
// The watcher removes the lock file before letting go, as QLockFile would wait for an empty
// one to grow stale.
const char* const kScript = R"sh(
trap '' INT HUP
users=$1 pidfile=$2 lock=$3 poll=$4 flock=$5
server() { s=$(cat "$pidfile" 2>/dev/null) && [ -n "$s" ] && kill -0 "$s" 2>/dev/null && echo "$s"; }
someone() {
  for f in "$users"/*; do
    [ -e "$f" ] || continue
    p=${f##*/}; p=${p%%-*}
    kill -0 "$p" 2>/dev/null && return 0
  done
  return 1
}
while :; do
  sleep "$poll"
  s=$(server) || exit 0
  someone && continue
  if [ -n "$flock" ]; then
    exec 9>>"$lock"
    "$flock" -n 9 || { exec 9>&-; continue; }
  fi
  if someone; then
    [ -n "$flock" ] && { rm -f "$lock"; exec 9>&-; }
    continue
  fi
  kill -TERM "$s" 2>/dev/null
  i=0
  while kill -0 "$s" 2>/dev/null && [ $i -lt 1200 ]; do sleep 0.1; i=$((i + 1)); done
  [ -n "$flock" ] && rm -f "$lock"
  exit 0
done
)sh";

}

bool start_server_watchdog(const PrivateServer& server, int pollSeconds, QString* error)
{
    const QString shell = QStringLiteral("/bin/sh");
    const QString flock = QStandardPaths::findExecutable(QStringLiteral("flock"));
    QProcess launcher;
    launcher.setProgram(shell);
    launcher.setArguments({QStringLiteral("-c"), QString::fromLatin1(kScript), QStringLiteral("tavrin-server-watchdog"),
                           server.usersDir(), server.pidFilePath(), server.lockPath(),
                           QString::number(pollSeconds), flock});
    launcher.setStandardInputFile(QProcess::nullDevice());
    launcher.setStandardOutputFile(QProcess::nullDevice());
    launcher.setStandardErrorFile(QProcess::nullDevice());
    if (!launcher.startDetached()) {
        if (error)
            *error = QStringLiteral("cannot run ") + shell;
        return false;
    }
    return true;
}

}
