#include "db/localserver.h"

#include "core/optiondata.h"
#include "db/privateserver.h"
#include "db/serveraddress.h"

namespace tv {

std::unique_ptr<PrivateServer> start_local_server(const TOptionData& options, QString* error)
{
    const ServerAddress local = parse_server_address(options.Server_l);
    if (options.networking == 1 || !local.valid || !is_loopback_host(local.host) || !PrivateServer::installed())
        return nullptr;
    // Also when the port answers: a private server started by another process is shared
    // (and kept running until its last user ends); anything else on the port is left alone.
    auto server = std::make_unique<PrivateServer>(PrivateServer::config_for(options));
    const PrivateServer::Status status = server->ensure_running(error);
    if (status != PrivateServer::Status::Started && status != PrivateServer::Status::Reused)
        return nullptr;
    if (!server->create_account(options.User_l, options.Pass_l, error))
        return nullptr;
    return server;
}

}
