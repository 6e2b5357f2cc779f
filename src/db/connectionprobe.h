#pragma once

#include "db/tdbform.h"

#include <QObject>
#include <QString>
#include <functional>

namespace tv {

// Logs in once with `settings` on a connection of its own and closes it again. Blocks for
// up to the connect time-out (5 s); callable from any thread. False with the server's
// message in `error` (never the password).
bool probe_connection(const ConnectionSettings& settings, QString* error = nullptr);

// The same on a thread of its own, so the window that asked keeps answering while a server
// that is away runs out its time-out. `done` is called on `context`'s thread (not at all
// when `context` is gone by then).
void probe_connection_async(const ConnectionSettings& settings, QObject* context,
                            std::function<void(bool ok, const QString& error)> done);

}
