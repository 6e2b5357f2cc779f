// tavrin-admin: administration of the workstation's database from the command line.
#include "admincontext.h"

#include "core/datafolder.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

using namespace tv::admin;

namespace {
int usage()
{
    QTextStream err(stderr);
    err << "usage: tavrin-admin [--home DIR] COMMAND [ARGS]\ncommands:\n";
    for (const Command& c : commands())
        err << "  " << c.usage << '\n';
    return 2;
}
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // mid(1) drops the program path, so args holds only what the user typed.
    QStringList args = app.arguments().mid(1);
    const QString home = tv::home_argument(args);
    // Drop "--home DIR" / "--home=DIR" so that the subcommand sees only its own arguments.
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--home") && i + 1 < args.size()) {
            args.remove(i, 2);
            break;
        }
        if (args[i].startsWith(QLatin1String("--home="))) {
            args.remove(i);
            break;
        }
    }
    if (args.isEmpty())
        return usage();
    const QString name = args.takeFirst();
    // An unknown command name falls through to usage, exit 2. The data folder is resolved only
    // once a command matches, from --home or else the executable's folder.
    for (const Command& c : commands()) {
        if (c.name != name)
            continue;
        const QString folder = tv::resolve_data_folder(home, QFileInfo(app.applicationFilePath()).absolutePath());
        AdminContext ctx(folder);
        return c.run(ctx, args);
    }
    return usage();
}
