// tavrin-admin as an administrator runs it.
#include "core/optiondata.h"
#include "db/serveraddress.h"
#include "admintool.h"
#include "support/dbtest.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <csignal>

namespace tv::test {
namespace {

// Fixture whose helpers save the settings into the data folder and run the tool's check command as
// its own process. The exit code of the last check is kept beside the parsed output.
class Admin : public DbTest {
protected:
    void writeSettings()
    {
        // With createdb set to 1, the next run of the tool creates the database. The first test
        // shows the tool saves the flag back as 0 afterwards, so each call here asks for creation
        // again.
        options.createdb = 1;
        ASSERT_TRUE(save_settings(options));
    }
    // Parses standard output as one JSON object. If the output is not an object, the failure
    // message carries both streams and an empty object comes back, so later value lookups give
    // defaults.
    QJsonObject check()
    {
        const AdminRun r = admin(folder.path(), {QStringLiteral("check")});
        // The exit code is stored in a member because the returned object holds only what was
        // printed.
        lastExit = r.exitCode;
        const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8());
        EXPECT_TRUE(doc.isObject()) << r.out.toStdString() << r.err.toStdString();
        return doc.object();
    }
    // Stays -1 until check() has run once.
    int lastExit = -1;
};

TEST_F(Admin, CheckCreatesOnceAndReportsEveryStatement)
{
    writeSettings();
    const QJsonObject first = check();
    EXPECT_EQ(lastExit, 0);
    EXPECT_EQ(first.value(QStringLiteral("connected")).toBool(), true);
    EXPECT_EQ(first.value(QStringLiteral("database")).toString(), dbName);
    // More than ten statements are expected. The first must create the database named dbName, and
    // the last must create the hwhist table.
    const QJsonArray statements = first.value(QStringLiteral("statements")).toArray();
    ASSERT_GT(statements.size(), 10);
    EXPECT_TRUE(statements.at(0).toString().startsWith(QStringLiteral("CREATE DATABASE `") + dbName));
    // left(36) takes exactly the 36 characters of the expected prefix: 27 for "CREATE TABLE IF NOT
    // EXISTS ", 8 for the quoted table name and 1 trailing space.
    EXPECT_EQ(statements.last().toString().left(36), QStringLiteral("CREATE TABLE IF NOT EXISTS `hwhist` "));

    // The settings are read back from the data folder to see what the tool saved after creating
    // the database.
    TOptionData saved;
    load_settings(saved, folder.path());
    EXPECT_EQ(saved.createdb, 0);

    // The second run starts with createdb already 0, as the tool saved it.
    const QJsonObject second = check();
    EXPECT_EQ(lastExit, 0);
    // On the second run no statement may create the database or add a column (" ADD "), because
    // both exist already.
    for (const QJsonValue& s : second.value(QStringLiteral("statements")).toArray()) {
        EXPECT_FALSE(s.toString().startsWith(QLatin1String("CREATE DATABASE")));
        EXPECT_FALSE(s.toString().contains(QLatin1String(" ADD ")));
    }
}

TEST_F(Admin, CheckWithoutServerReportsNotConnected)
{
    options.networking = 1; // the network server is never started by the program
    // The test expects nothing to answer on port 1 of the loopback address. The check must then
    // exit 1 and report that it is not connected.
    options.Server = QStringLiteral("127.0.0.1:1");
    writeSettings();
    const QJsonObject r = check();
    EXPECT_EQ(lastExit, 1);
    EXPECT_EQ(r.value(QStringLiteral("connected")).toBool(), false);
}

TEST_F(Admin, AddPatientStoresTheCardAndPrintsItsId)
{
    writeSettings();
    // The name mixes Cyrillic letters and single quotes, so it must reach the database unchanged
    // through any quoting.
    const AdminRun r = admin(folder.path(), {QStringLiteral("add-patient"), QStringLiteral("--name"),
                                        QStringLiteral("Петрова 'Анна'"), QStringLiteral("--birth"),
                                        QStringLiteral("1975-04-30"), QStringLiteral("--sex"), QStringLiteral("F"),
                                        QStringLiteral("--height"), QStringLiteral("165"), QStringLiteral("--weight"),
                                        QStringLiteral("58.5")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The tool prints only the new patient's id, a 30-character string.
    const QString id = r.out.trimmed();
    ASSERT_EQ(id.size(), 30);
    QSqlQuery q = raw(QStringLiteral("SELECT namp, CAST(b_date AS CHAR), sex, height, weight FROM adpatient WHERE id = ?"),
                      {id});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("Петрова 'Анна'"));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("1975-04-30"));
    // The sex given as F is read back as W.
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("W"));
    EXPECT_EQ(q.value(3).toInt(), 165);
    EXPECT_EQ(q.value(4).toDouble(), 58.5);

    // Each set must exit 2: the name is left out, the birth date is dotted rather than ISO, the
    // sex is Q, or the command is unknown.
    const QStringList bad[] = {
        {QStringLiteral("add-patient"), QStringLiteral("--birth"), QStringLiteral("1975-04-30")},
        {QStringLiteral("add-patient"), QStringLiteral("--name"), QStringLiteral("X"), QStringLiteral("--birth"),
         QStringLiteral("30.04.1975"), QStringLiteral("--sex"), QStringLiteral("M"), QStringLiteral("--height"),
         QStringLiteral("170"), QStringLiteral("--weight"), QStringLiteral("70")},
        {QStringLiteral("add-patient"), QStringLiteral("--name"), QStringLiteral("X"), QStringLiteral("--birth"),
         QStringLiteral("1975-04-30"), QStringLiteral("--sex"), QStringLiteral("Q"), QStringLiteral("--height"),
         QStringLiteral("170"), QStringLiteral("--weight"), QStringLiteral("70")},
        {QStringLiteral("no-such-command")},
    };
    for (const QStringList& args : bad)
        EXPECT_EQ(admin(folder.path(), args).exitCode, 2) << args.join(QLatin1Char(' ')).toStdString();

    // Values no patient has are refused with the reason, never stored as NULL or cut.
    const struct {
        const char* option;
        QString value;
        const char* message;
    } impossible[] = {
        {"--weight", QStringLiteral("nan"), "--weight must be kilograms, not nan"},
        {"--weight", QStringLiteral("inf"), "--weight must be kilograms, not inf"},
        {"--weight", QStringLiteral("1e308"), "Weight must be between"},
        {"--height", QStringLiteral("2147483647"), "Height must be between"},
        {"--birth", QDate::currentDate().addDays(1).toString(Qt::ISODate), "in the future"},
        {"--birth", QStringLiteral("9999-12-31"), "in the future"},
        {"--name", QString(51, QLatin1Char('N')), "Name is longer than 50 characters"},
    };
    // Each case starts from a valid argument list and overwrites only the value that follows the
    // named option: indexOf finds the option, and +1 is its value.
    for (const auto& c : impossible) {
        QStringList args{QStringLiteral("add-patient"), QStringLiteral("--name"), QStringLiteral("X"), QStringLiteral("--birth"),
                         QStringLiteral("1975-04-30"), QStringLiteral("--sex"), QStringLiteral("M"), QStringLiteral("--height"),
                         QStringLiteral("170"), QStringLiteral("--weight"), QStringLiteral("70")};
        args[args.indexOf(QLatin1String(c.option)) + 1] = c.value;
        const AdminRun r = admin(folder.path(), args);
        EXPECT_EQ(r.exitCode, 2) << c.option << ' ' << c.value.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.message))) << r.err.toStdString();
    }
    // Only the patient stored at the start of the test is in the table, so none of the refused
    // runs wrote a row.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM adpatient")).toInt(), 1);
}

// Two administrators at once on a fresh data folder whose local server does not run yet:
// one private server is started, both use it, and it is gone when both have finished.
TEST_F(Admin, StartsThePrivateServerOnceForTwoInstancesAndStopsIt)
{
    // The built-in settings: the data folder's own server, on its socket.
    options.Server_l = TOptionData{}.Server_l;
    // The user and password go back to the built-in values too, so the only password the tool can
    // save later is one it makes itself.
    options.User_l = TOptionData{}.User_l;
    options.Pass_l = TOptionData{}.Pass_l;
    // The database name is given explicitly rather than left to the fixture's own.
    options.Dbname_l = QStringLiteral("tavrin");
    writeSettings();
    // Both processes are started before either is waited on, so they overlap while no server runs
    // yet.
    const auto a = start_admin(folder.path(), {QStringLiteral("check")});
    const auto b = start_admin(folder.path(), {QStringLiteral("check")});
    const AdminRun ra = finish(*a);
    const AdminRun rb = finish(*b);
    EXPECT_EQ(ra.exitCode, 0) << ra.out.toStdString() << ra.err.toStdString();
    EXPECT_EQ(rb.exitCode, 0) << rb.out.toStdString() << rb.err.toStdString();
    // The tool must leave system/mysql/mysql in the data folder.
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("system/mysql/mysql"))));
    // One server start only: its log shows a single "ready" line.
    QFile log(folder.filePath(QStringLiteral("system/mysql/mysqld.err")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll().count("ready for connections"), 1);
    QFile pidFile(folder.filePath(QStringLiteral("system/mysql/mysqld.pid")));
    // The pid file may be gone, and then nothing is checked. With signal 0, kill only tests
    // whether a process with that pid still exists.
    if (pidFile.open(QIODevice::ReadOnly)) {
        const qint64 pid = pidFile.readAll().trimmed().toLongLong();
        EXPECT_FALSE(pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0) << "the private server still runs";
    }
    // Both used the one password made at the first start, not the built-in one.
    TOptionData saved;
    // The settings are read back from options.programFolder, where the tool saves them.
    load_settings(saved, options.programFolder);
    EXPECT_NE(saved.Pass_l, TOptionData{}.Pass_l);
}

}
}
