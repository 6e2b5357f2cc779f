#include "admincontext.h"

#include "db/serveraddress.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QJsonArray>

namespace tv::admin {

AdminContext::AdminContext(const QString& dataFolder)
{
    load_settings(options, dataFolder);
}

AdminContext::~AdminContext()
{
    db.reset();
    server.reset(); // stops the private server unless another process still uses it
}

void AdminContext::start_private_server()
{
    const ServerAddress local = parse_server_address(options.Server_l);
    if (options.networking == 1 || !local.valid || !is_loopback_host(local.host))
        return;
    // Also when the port answers: a private server started by another process is shared
    // (and kept running until its last user ends); anything else on the port is left alone.
    auto s = std::make_unique<PrivateServer>(PrivateServer::config_for(options));
    const PrivateServer::Status st = s->ensure_running(&serverError);
    if (st == PrivateServer::Status::Started || st == PrivateServer::Status::Reused) {
        if (!s->create_account(options.User_l, options.Pass_l, &serverError))
            return;
        server = std::move(s);
    }
}

std::vector<Command>& commands()
{
    static std::vector<Command> list;
    return list;
}

QString option_value(const QStringList& args, const QString& key, bool* found)
{
    const QString flag = QStringLiteral("--") + key;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == flag && i + 1 < args.size()) {
            if (found)
                *found = true;
            return args[i + 1];
        }
        if (args[i].startsWith(flag + QLatin1Char('='))) {
            if (found)
                *found = true;
            return args[i].mid(flag.size() + 1);
        }
    }
    if (found)
        *found = false;
    return {};
}

QString json_string(const QString& s)
{
    const QJsonArray a{QJsonValue(s)};
    const QByteArray text = QJsonDocument(a).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

}
