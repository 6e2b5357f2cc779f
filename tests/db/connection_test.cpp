// The connection, the statement runner and the second connection.
#include "db/serveraddress.h"
#include "support/dbtest.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <tuple>

namespace tv::test {
namespace {

// Each row gives the setting and the host, port and validity expected back. The port falls back to
// 3306 when none is given and also when the given one is refused, so "host:0", "host:70000" and
// "host:abc" all expect 3306 with valid false. Surrounding spaces are expected to be trimmed, and
// "::1" must stay one host rather than be split at a colon.
TEST(ServerAddress, HostAndOptionalPort)
{
    const struct {
        const char* setting;
        const char* host;
        int port;
        bool valid;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1", 3306, true},
        {"db.clinic.local:3307", "db.clinic.local", 3307, true},
        {" 10.0.0.5:13306 ", "10.0.0.5", 13306, true},
        {"::1", "::1", 3306, true},
        {"host:0", "host", 3306, false},
        {"host:70000", "host", 3306, false},
        {"host:abc", "host", 3306, false},
    };
    for (const auto& c : cases) {
        // The setting is streamed after each expectation so a failing row names itself in the
        // output.
        const ServerAddress a = parse_server_address(QLatin1String(c.setting));
        EXPECT_EQ(a.host, QLatin1String(c.host)) << c.setting;
        EXPECT_EQ(a.port, c.port) << c.setting;
        EXPECT_EQ(a.valid, c.valid) << c.setting;
    }
    // Only this machine named without a port leaves the server to the program (its private
    // one); a port, another host or a socket path names a server on purpose.
    const struct {
        const char* setting;
        bool isPrivate;
    } choices[] = {{"", true},
                   {"127.0.0.1", true},
                   {"localhost", true},
                   {"::1", true},
                   {"127.0.0.1:3306", false},
                   {"localhost:3307", false},
                   {"db.clinic.local", false},
                   {"/run/clinic/mysqld.sock", false},
                   {"127.0.0.1:abc", false}};
    for (const auto& c : choices)
        EXPECT_EQ(names_private_server(QLatin1String(c.setting)), c.isPrivate) << c.setting;
    // A setting starting with a slash is expected to land whole in the socket field, not to be
    // split into host and port.
    EXPECT_EQ(parse_server_address(QStringLiteral("/run/clinic/mysqld.sock")).socket, QStringLiteral("/run/clinic/mysqld.sock"));
    EXPECT_TRUE(is_loopback_host(QStringLiteral("localhost")));
    EXPECT_TRUE(is_loopback_host(QStringLiteral("127.0.0.2")));
    EXPECT_TRUE(is_loopback_host(QStringLiteral("::1")));
    EXPECT_FALSE(is_loopback_host(QStringLiteral("10.0.0.1")));
    EXPECT_FALSE(is_loopback_host(QStringLiteral("db.clinic.local")));
}

using Connection = DbTest;

// Runs six combinations: networking off and on, each with three interface languages. Each round
// reconnects and reads four session variables with one SELECT.
TEST_F(Connection, BothModesTalkUtf8AndAcceptZeroDatesWhateverTheLanguage)
{
    createDatabase();
    for (int networking : {0, 1}) {
        for (const char* language : {"ru", "sk", "en"}) {
            options.networking = networking;
            options.Language = QLatin1String(language);
            // Disconnecting first makes ensure_connected open a new session under the options just
            // set, so each round checks its own combination.
            db->disconnect();
            ASSERT_TRUE(db->ensure_connected(true));
            ASSERT_TRUE(db->run_sql(QStringLiteral("SELECT @@character_set_connection, @@character_set_results, "
                                                     "@@sql_mode, @@tx_isolation"),
                                      true));
            // The SELECT above named no work query, and its rows are read from WorkQuery::temp, so
            // that is where run_sql left them.
            QSqlQuery& q = db->query(WorkQuery::temp);
            ASSERT_TRUE(q.next());
            EXPECT_EQ(q.value(0).toString(), QStringLiteral("utf8mb4")) << networking << language;
            EXPECT_EQ(q.value(1).toString(), QStringLiteral("utf8mb4"));
            // Only the absence of NO_ZERO_DATE is checked, so other sql_mode flags may differ
            // without failing the test.
            EXPECT_FALSE(q.value(2).toString().contains(QLatin1String("NO_ZERO_DATE")));
            EXPECT_EQ(q.value(3).toString(), QStringLiteral("READ-COMMITTED"));
        }
    }
    // The zero date of the schema's defaults is accepted when written explicitly.
    EXPECT_TRUE(db->run_sql(QStringLiteral("INSERT INTO `adpatient` SET id=?, namp=?, b_date=?, cdate=?"), false,
                              {QStringLiteral("z"), QStringLiteral("n"), QStringLiteral("0000-00-00"),
                               QStringLiteral("0000-00-00 00:00:00")}));
    // CAST to CHAR makes the server return the stored text, so the zero datetime is compared as
    // written rather than as a converted date value.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT CAST(cdate AS CHAR) FROM adpatient WHERE id='z'")).toString(),
              QStringLiteral("0000-00-00 00:00:00"));
}

// The server never cuts a value to fit: a text longer than its column or a number outside
// its column's range is refused, on the older MyISAM layout as well, and nothing is stored.
TEST_F(Connection, OverlongOrOutOfRangeValuesAreRefusedNotCut)
{
    // The engine is set before createDatabase so the tables are built on MyISAM. That engine has
    // no transactions, so there a refusal cannot be undone by a rollback.
    options.dbengine = QStringLiteral("MyISAM");
    createDatabase();
    const struct {
        const char* what;
        const char* sql;
        QVariantList values;
    } cases[] = {
        {"name of 51 characters", "INSERT INTO `adpatient` SET id='a', namp=?", {QString(51, QLatin1Char('N'))}},
        {"card number of 16 characters", "INSERT INTO `adpatient` SET id='b', namp='x', ncart=?", {QString(16, QLatin1Char('7'))}},
        {"height beyond its column", "INSERT INTO `adpatient` SET id='c', namp='x', height=?", {70000}},
        {"conditions of 256 characters", "INSERT INTO `admeas` SET id='d', id_m='m', `cond`=?", {QString(256, QLatin1Char('c'))}},
    };
    // The values sit just past where the columns are expected to end; for the name, 50 characters
    // fit (checked below) and 51 are refused.
    for (const auto& c : cases)
        EXPECT_FALSE(db->run_sql(QLatin1String(c.sql), false, c.values)) << c.what;
    // The counts are taken after all four attempts, so a partial write by any one of them would
    // show up here.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM adpatient")).toInt(), 0);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM admeas")).toInt(), 0);
    // What fits is stored as it is.
    EXPECT_TRUE(db->run_sql(QStringLiteral("INSERT INTO `adpatient` SET id='e', namp=?"), false,
                            {QString(50, QLatin1Char('N'))}));
    // LENGTH counts bytes; 'N' takes one byte in utf8mb4, so 50 bytes means all 50 characters were
    // kept.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT LENGTH(namp) FROM adpatient WHERE id='e'")).toInt(), 50);
}

// The bad statement names a column the table lacks. The insert right after it must still succeed,
// so one failure leaves the connection usable.
TEST_F(Connection, FailedStatementIsLoggedForTheOwnerAndTheSequenceGoesOn)
{
    createDatabase();
    const QString bad = QStringLiteral("SELECT no_such_column FROM `adpatient`");
    EXPECT_FALSE(db->run_sql(bad, true));
    EXPECT_TRUE(db->run_sql(QStringLiteral("INSERT INTO `adpatient` SET id=?, namp=?"), false,
                              {QStringLiteral("after"), QStringLiteral("x")}));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM adpatient WHERE id='after'")).toInt(), 1);

    // error_log() gives the log's location. The file must hold the statement, the server's message
    // and the server's error number.
    QFile log(db->error_log().path());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(bad));
    EXPECT_TRUE(text.contains(QLatin1String("no_such_column"))); // the server's message
    EXPECT_TRUE(text.contains(QLatin1String("1054")));
    // stat gives the raw mode bits. 0600 means read and write for the owner and nothing for group
    // or others.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(log.fileName()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The log is expected in the "system" subfolder of the test's data folder.
    EXPECT_EQ(QFileInfo(log).absolutePath(), folder.filePath(QStringLiteral("system")));
}

// Three work queries are kept apart. temp holds the open list of ids, temp3 holds a count run
// before the loop, and temp2 takes each UPDATE. Updates can then run without discarding the unread
// rows of the other two.
TEST_F(Connection, StatementsRunWhileAnotherResultSetIsRead)
{
    createDatabase();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(db->run_sql(QStringLiteral("INSERT INTO `adpatient` SET id=?, namp=?"), false,
                                  {QStringLiteral("p%1").arg(i), QStringLiteral("n%1").arg(i)}));
    ASSERT_TRUE(db->run_sql(QStringLiteral("SELECT id FROM `adpatient` ORDER BY id"), true, {}, WorkQuery::temp));
    ASSERT_TRUE(db->run_sql(QStringLiteral("SELECT COUNT(*) FROM `adpatient`"), true, {}, WorkQuery::temp3));
    QSqlQuery& list = db->query(WorkQuery::temp);
    int seen = 0;
    // Each row's UPDATE adds one to num_m, so three rows end with a sum of 3. A loop cut short by
    // a lost result set would leave both seen and the sum below 3.
    while (list.next()) {
        const QString id = list.value(0).toString();
        ASSERT_TRUE(db->run_sql(QStringLiteral("UPDATE `adpatient` SET num_m = num_m + 1 WHERE id = ?"), false, {id},
                                  WorkQuery::temp2));
        ++seen;
    }
    EXPECT_EQ(seen, 3);
    // The count ran before any update. Reading it only now shows the temp2 statements did not
    // replace the temp3 result.
    QSqlQuery& count = db->query(WorkQuery::temp3);
    ASSERT_TRUE(count.next());
    EXPECT_EQ(count.value(0).toInt(), 3);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT SUM(num_m) FROM adpatient")).toInt(), 3);
}

// Each case must make check_database return 1 and leave the connection closed: a port with no
// listener, a database name climbing out with "..", one carrying a backquote, and a port that is
// no number.
TEST_F(Connection, UnreachableServerOrUnsafeNameFailsTheCheck)
{
    const struct {
        QString server;
        QString database;
    } cases[] = {
        {QStringLiteral("127.0.0.1:1"), dbName},                   // nothing listens
        {options.Server_l, QStringLiteral("../mysql")},            // leaves the data directory
        {options.Server_l, QStringLiteral("tavrin`; DROP TABLE x")}, // would break out of the quotes
        {QStringLiteral("127.0.0.1:notaport"), dbName},
    };
    for (const auto& c : cases) {
        // The same db object is checked again for each case; its settings are changed on the
        // options between calls and take effect at the next check.
        options.Server_l = c.server;
        options.Dbname_l = c.database;
        EXPECT_EQ(db->check_database(), 1) << c.server.toStdString() << " " << c.database.toStdString();
        EXPECT_FALSE(db->connected());
    }
}

TEST_F(Connection, SkipConnectFlagFreezesTheConnectionAfterTheCheck)
{
    // With tempLocalCopy set, a successful check is expected to set skip_connect.
    createDatabase();
    options.tempLocalCopy = true;
    ASSERT_EQ(db->check_database(), 0);
    EXPECT_TRUE(db->skip_connect());
    // A later check returns at once and sends nothing, even with settings that cannot connect.
    options.Server_l = QStringLiteral("127.0.0.1:1");
    QStringList trace;
    // The trace collects what the connection sends, so an empty trace after the second check means
    // no network work was done.
    db->set_trace(&trace);
    EXPECT_EQ(db->check_database(), 0);
    EXPECT_TRUE(trace.isEmpty());
    // The session from the first check still answers, although the server setting now points at a
    // dead port.
    EXPECT_TRUE(db->run_sql(QStringLiteral("SELECT 1"), true));
}

// Each hook appends its own word to calls, so the list records both which hooks ran and in what
// order.
TEST_F(Connection, CheckRunsTheHooksOfTheLayersAbove)
{
    createDatabase();
    QStringList calls;
    CheckHooks hooks;
    hooks.clearSelections = [&] { calls << QStringLiteral("bookmarks"); };
    hooks.loadFilter = [&] { calls << QStringLiteral("filter"); };
    hooks.openPatientList = [&] { calls << QStringLiteral("list"); };
    hooks.refreshMainWindow = [&] { calls << QStringLiteral("window"); };
    hooks.refreshLocalCopy = [&] { calls << QStringLiteral("localcopy"); };
    hooks.closeLists = [&] { calls << QStringLiteral("close"); };
    db->set_hooks(hooks);

    ASSERT_EQ(db->check_database(), 0);
    // With default options only bookmarks, list and window run, in that order.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("bookmarks"), QStringLiteral("list"), QStringLiteral("window")}));

    calls.clear();
    // usefilter adds "filter" between bookmarks and list. With networking, useawp and local_copys
    // also set, "localcopy" comes last.
    options.usefilter = 1;
    options.useawp = 1;
    options.networking = 1;
    options.local_copys = 1;
    ASSERT_EQ(db->check_database(), 0);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("bookmarks"), QStringLiteral("filter"), QStringLiteral("list"),
                                  QStringLiteral("window"), QStringLiteral("localcopy")}));

    calls.clear();
    options.centralawp = 1; // the central workstation keeps no local copy
    ASSERT_EQ(db->check_database(), 0);
    EXPECT_FALSE(calls.contains(QStringLiteral("localcopy")));

    calls.clear();
    // close_database runs only the closeLists hook and none of the check hooks.
    db->close_database();
    EXPECT_EQ(calls, QStringList{QStringLiteral("close")});
}

TEST_F(Connection, SecondConnectionCreatesAndFindsDatabasesByExactName)
{
    const QString second = dbName + QStringLiteral("_copy");
    // The database part of the second connection is empty, so it is opened at server level, where
    // it can create and look up databases by name.
    ASSERT_TRUE(db->connect_second({options.Server_l, QString(), options.User_l, options.Pass_l}, false));
    EXPECT_FALSE(db->database_exists_second(second));
    db->create_database_second(second);
    EXPECT_TRUE(db->database_exists_second(second));
    // This name is one letter short of the one just created.
    EXPECT_FALSE(db->database_exists_second(dbName + QStringLiteral("_cop"))); // a prefix is not a match
    // Statements given WorkQuery::ex are expected to run on the second connection, since the
    // working connection is never opened in this test.
    EXPECT_TRUE(db->run_sql(QStringLiteral("SELECT COUNT(*) FROM `") + second + QStringLiteral("`.adpatient"), true,
                              {}, WorkQuery::ex));
    // The working connection is not touched by the second one.
    EXPECT_FALSE(db->isOpen());
    // std::ignore drops the result of the cleanup, so a failed DROP does not fail the test.
    std::ignore = db->run_sql(QStringLiteral("DROP DATABASE `") + second + QLatin1Char('`'), false, {}, WorkQuery::ex);
}

}
}
