#pragma once

#include <QString>
#include <memory>

namespace tv {

class PrivateServer;
struct TOptionData;

// Starts (or shares) this user's private database server when the local settings name this
// machine and the network server is not in use, and makes sure the local account exists.
// Returns nothing when no private server is wanted or it could not be started (`error` says
// why); the database check then reports the connection state as it finds it.
std::unique_ptr<PrivateServer> start_local_server(const TOptionData& options, QString* error = nullptr);

}
