// check: create the database when the settings ask for it, bring it to the current layout
// and report every statement sent as JSON.
#include "admincontext.h"

#include <QTextStream>

namespace tv::admin {

namespace {
int run_check(AdminContext& ctx, const QStringList&)
{
    ctx.start_private_server();
    ctx.db = std::make_unique<Tdbform>(ctx.options);
    QStringList statements;
    ctx.db->setTrace(&statements);
    if (ctx.options.createdb == 1) {
        ctx.db->create_database(ctx.options.networking == 1 ? ctx.options.Dbname : ctx.options.Dbname_l);
        if (ctx.db->isOpen()) {
            ctx.options.createdb = 0;
            save_settings(ctx.options);
        }
    }
    const bool connected = ctx.db->check_database() == 0;
    ctx.db->setTrace(nullptr);
    QString json = QStringLiteral("{\"connected\":") + (connected ? QStringLiteral("true") : QStringLiteral("false"))
        + QStringLiteral(",\"database\":") + json_string(ctx.db->databaseName()) + QStringLiteral(",\"statements\":[");
    for (int i = 0; i < statements.size(); ++i)
        json += (i ? QStringLiteral(",") : QString()) + json_string(statements[i]);
    json += QStringLiteral("]}");
    QTextStream(stdout) << json << '\n';
    if (!connected) {
        QTextStream err(stderr);
        err << "not connected: " << ctx.db->lastConnectError() << '\n';
        if (!ctx.serverError.isEmpty())
            err << "private server: " << ctx.serverError << '\n';
    }
    return connected ? 0 : 1;
}

const CommandRegistration reg({QStringLiteral("check"), QStringLiteral("check"), run_check});
}

}
