// check: create the database when the settings ask for it, bring it to the current layout
// and report every statement sent as JSON.
#include "admincontext.h"

#include <QTextStream>

namespace tv::admin {

namespace {
int run_check(AdminContext& ctx, const QStringList&)
{
    QStringList statements;
    const bool connected = ctx.open_database("check", [&](Tdbform& db) { db.set_trace(&statements); });
    ctx.db->set_trace(nullptr);
    QString json = QStringLiteral("{\"connected\":") + (connected ? QStringLiteral("true") : QStringLiteral("false"))
        + QStringLiteral(",\"database\":") + json_string(ctx.db->databaseName()) + QStringLiteral(",\"statements\":[");
    for (int i = 0; i < statements.size(); ++i)
        json += (i ? QStringLiteral(",") : QString()) + json_string(statements[i]);
    json += QStringLiteral("]}");
    QTextStream(stdout) << json << '\n';
    return connected ? 0 : 1;
}

const CommandRegistration reg({QStringLiteral("check"), QStringLiteral("check"), run_check});
}

}
