#include "admincontext.h"

#include "db/localserver.h"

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
    server = start_local_server(options, &serverError);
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
