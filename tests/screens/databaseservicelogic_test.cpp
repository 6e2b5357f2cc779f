// The database window's logic on a database of the test's own: the check with the
// statements it sent, the recount of the counters and the SQL error log.
#include "screens/databaseservicelogic.h"
#include "support/dbtest.h"

#include <QFile>

namespace tv {
namespace {

// Adds nothing to ReadyDbTest; the tests use its open database db, its dbName and its raw and
// rawValue helpers.
class DatabaseService : public test::ReadyDbTest {};

// Dropping recomm before the logic exists gives the check a column to add. The test passes only if
// the sent statements mention it and the column is back afterwards.
TEST_F(DatabaseService, CheckUpgradesAnOlderTableAndListsWhatItSent)
{
    // An older layout: a column the program adds on its check.
    raw(QStringLiteral("ALTER TABLE `admeas` DROP COLUMN `recomm`"));
    // These accessors are read before any check runs, so they must report on the connection the
    // fixture already opened.
    DatabaseServiceLogic logic(*db);
    EXPECT_TRUE(logic.connected());
    EXPECT_EQ(logic.database(), dbName);
    EXPECT_TRUE(logic.stateText().contains(dbName));
    EXPECT_FALSE(logic.serverVersion().isEmpty());

    ASSERT_TRUE(logic.checkAndUpgrade());
    // Joining with newlines lets one contains search every statement, and the whole list is
    // printed if the search fails.
    const QString sent = logic.statementsSent().join(QLatin1Char('\n'));
    EXPECT_TRUE(sent.contains(QStringLiteral("recomm"))) << sent.toStdString();
    EXPECT_EQ(raw(QStringLiteral("SHOW COLUMNS FROM `admeas` LIKE 'recomm'")).size(), 1);
}

TEST_F(DatabaseService, RecountSetsEachPatientsCountFromItsMeasurements)
{
    // num_m starts at 7, which two measurement rows can't give, so reading 2 afterwards shows the
    // recount wrote the count instead of keeping the old value.
    raw(QStringLiteral("INSERT INTO `adpatient` SET id='P1', namp='Counted', num_m=7"));
    for (const char* idm : {"M1", "M2"})
        raw(QStringLiteral("INSERT INTO `admeas` SET id_m=?, id='P1', d_m='2024-03-01'"), {QLatin1String(idm)});
    DatabaseServiceLogic logic(*db);
    ASSERT_TRUE(logic.recount());
    EXPECT_EQ(rawValue(QStringLiteral("SELECT num_m FROM `adpatient` WHERE id='P1'")).toInt(), 2);
}

TEST_F(DatabaseService, ErrorLogShowsTheFailedStatementAndClears)
{
    DatabaseServiceLogic logic(*db);
    EXPECT_TRUE(logic.errorLogText().isEmpty());
    // The bad statement goes through db, not through the logic, and the logic is still expected to
    // find it in the error log.
    EXPECT_FALSE(db->run_sql(QStringLiteral("SELECT no_such_column FROM `adpatient`")));
    EXPECT_TRUE(logic.errorLogText().contains(QStringLiteral("no_such_column")));
    // Clearing must delete the file at errorLogPath, and the text then reads as empty with no file
    // behind it.
    ASSERT_TRUE(logic.clearErrorLog());
    EXPECT_FALSE(QFile::exists(logic.errorLogPath()));
    EXPECT_TRUE(logic.errorLogText().isEmpty());
}

TEST_F(DatabaseService, WithoutAConnectionTheStateSaysWhy)
{
    // The server option points at a port the test expects to be closed, and the fixture's
    // connection is dropped. The logic therefore starts unconnected, and any reconnect it tries
    // fails.
    options.Server_l = QStringLiteral("127.0.0.1:1");
    db->disconnect();
    DatabaseServiceLogic logic(*db);
    EXPECT_FALSE(logic.checkAndUpgrade());
    EXPECT_FALSE(logic.connected());
    EXPECT_TRUE(logic.serverVersion().isEmpty());
    // Without a connection the recount fails as well. Only the opening words of the state text are
    // checked, and the whole text is printed on failure.
    EXPECT_FALSE(logic.recount());
    EXPECT_TRUE(logic.stateText().startsWith(QStringLiteral("Database not "))) << logic.stateText().toStdString();
}

}
}
