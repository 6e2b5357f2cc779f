// Starts and stops the database server shared by the tests of one ctest run.
#include "support/testserver.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("start"))
        return tv::test::fixture_start(args[2], args[3]);
    if (args.size() == 3 && args[1] == QLatin1String("stop"))
        return tv::test::fixture_stop(args[2]);
    QTextStream(stderr) << "usage: tavrin-testdb start FOLDER INFOFILE | stop INFOFILE\n";
    return 2;
}
