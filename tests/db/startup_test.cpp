// The database step of the start-up.
#include "db/startupdatabase.h"
#include "support/dbtest.h"

namespace tv::test {
namespace {

// Built on DbTest, so the database need not exist; the hooks count settings saves and collect the
// messages shown.
class StartupDatabase : public DbTest {
protected:
    StartupDatabaseHooks hooks()
    {
        StartupDatabaseHooks h;
        h.saveSettings = [this] { ++saves; };
        h.showMessage = [this](const QString& m) { messages << m; };
        return h;
    }
    int saves = 0;
    QStringList messages;
};

// createdb=1 makes the first call create the database and its five tables, clear the switch and
// save settings once; the second call creates nothing, saves nothing and shows no message.
TEST_F(StartupDatabase, FirstStartCreatesTheDatabaseOnceAndSavesTheSwitch)
{
    options.createdb = 1;
    QStringList trace;
    db->setTrace(&trace);
    EXPECT_EQ(open_database_at_startup(*db, options, QString(), hooks()), StartupDatabaseResult::Continue);
    EXPECT_EQ(options.createdb, 0);
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(db->connected());
    EXPECT_EQ(trace.filter(QStringLiteral("CREATE DATABASE")).size(), 1);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = ?"), {dbName})
                  .toInt(),
              5);

    trace.clear();
    EXPECT_EQ(open_database_at_startup(*db, options, QString(), hooks()), StartupDatabaseResult::Continue);
    EXPECT_TRUE(trace.filter(QStringLiteral("CREATE DATABASE")).isEmpty());
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(messages.isEmpty());
}

// Port 1 on the loopback address is unreachable. With a connect dialog that returns false the
// start-up quits; with no dialog hook it continues unconnected; with the reachable Server_l it
// connects without asking.
TEST_F(StartupDatabase, UnreachableNetworkServerOffersTheConnectDialog)
{
    createDatabase();
    options.createdb = 0;
    options.networking = 1;
    options.Server = QStringLiteral("127.0.0.1:1");
    int dialogs = 0;
    StartupDatabaseHooks h = hooks();
    h.connectDialog = [&] { ++dialogs; return false; };
    EXPECT_EQ(open_database_at_startup(*db, options, QStringLiteral("AWP1"), h), StartupDatabaseResult::Quit);
    EXPECT_EQ(dialogs, 1);

    // Until the dialog exists the start-up goes on, unconnected.
    EXPECT_EQ(open_database_at_startup(*db, options, QStringLiteral("AWP1"), hooks()), StartupDatabaseResult::Continue);
    EXPECT_FALSE(db->connected());

    // A reachable server needs no dialog.
    options.Server = options.Server_l;
    EXPECT_EQ(open_database_at_startup(*db, options, QStringLiteral("AWP1"), h), StartupDatabaseResult::Continue);
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(db->connected());
}

// With networking and useawp on but no AWP code, start-up turns networking off, saves that, shows
// one prompt and connects to the local database Dbname_l.
TEST_F(StartupDatabase, MissingAwpCodeFallsBackToTheLocalServer)
{
    createDatabase();
    options.createdb = 0;
    options.networking = 1;
    options.useawp = 1;
    options.Server = QStringLiteral("127.0.0.1:1"); // the network is not even reached
    EXPECT_EQ(open_database_at_startup(*db, options, QString(), hooks()), StartupDatabaseResult::Continue);
    EXPECT_EQ(options.networking, 0);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Please input AWP code to connect")});
    EXPECT_TRUE(db->connected());
    EXPECT_EQ(db->databaseName(), options.Dbname_l);
}

}
}
