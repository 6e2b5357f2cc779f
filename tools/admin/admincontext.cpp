/*
 * Holds the state every admin subcommand shares, plus the helpers they use to read their
 * arguments. The constructor loads the data folder's settings and remembers the stored filter
 * switch. open_database builds a fresh database form, lets the caller hook it, then opens it
 * through the shared opener; its settings hook writes that remembered switch back, so a change
 * made for one run is never saved. The destructor releases the form before the server. commands()
 * is the registry that file-level registrations fill.
 */
#include "admincontext.h"

#include "core/reqs.h"
#include "db/pendingstore.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QJsonArray>
#include <QTextStream>

namespace tv::admin {

AdminContext::AdminContext(const QString& dataFolder)
    : secrets(dataFolder)
{
    load_settings(options, dataFolder, &secrets);
    m_storedUsefilter = options.usefilter;
}

AdminContext::~AdminContext()
{
    // The form is released first, so its connection is gone before the server it talks to is
    // stopped.
    db.reset();
    server.reset(); // stops the private server unless another process still uses it
}

bool AdminContext::open_database(const char* command, const std::function<void(Tdbform&)>& beforeCheck)
{
    db = std::make_unique<Tdbform>(options);
    if (beforeCheck)
        beforeCheck(*db);
    TReqs reqs;
    load_requisites(reqs, options.programFolder);
    OpenDatabaseHooks hooks;
    hooks.saveSettings = [this] {
        // A switch a command sets for its own run only stays out of the file.
        TOptionData stored = options;
        stored.usefilter = m_storedUsefilter;
        save_settings(stored, &secrets);
    };
    hooks.showMessage = [command](const QString& text) { QTextStream(stderr) << command << ": " << text << '\n'; };
    hooks.awpCode = reqs.armcode;
    hooks.secrets = &secrets;
    opened = tv::open_database(*db, server, options, hooks);
    QTextStream err(stderr);
    if (opened.pendingLeft > 0)
        err << command << ": " << pending_notice(opened.pendingLeft) << '\n';
    if (!opened.connected)
        err << command << ": not connected: " << opened.error << '\n';
    return opened.connected;
}

std::vector<Command>& commands()
{
    // A function-local static is built on first use, so registrations running from other files'
    // static initialisers find it ready whatever order those files initialise in.
    static std::vector<Command> list;
    return list;
}

QString option_value(const QStringList& args, const QString& key, bool* found)
{
    const QString flag = QStringLiteral("--") + key;
    for (int i = 0; i < args.size(); ++i) {
        // The first match wins; a trailing "--key" with no value after it does not count and falls
        // through to "not found".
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
    // Serialising a one-element array and cutting off the brackets leaves just the quoted, escaped
    // string; for example, a"b becomes "a\"b" with the quotes included.
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

std::optional<int> devtype_option(const QStringList& args, int settingsValue)
{
    bool given = false;
    const QString text = option_value(args, QStringLiteral("devtype"), &given);
    if (!given)
        return settingsValue;
    bool ok = false;
    const int value = text.toInt(&ok);
    // An absent flag yields the settings value, while "--devtype x" yields nullopt rather than
    // falling back to the settings.
    return ok ? std::optional<int>(value) : std::nullopt;
}

}
