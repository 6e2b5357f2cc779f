/*
 * Gives each test a database of its own on the shared server. SetUp names that database after the
 * process id, a counter and a random number, points both the local and network settings at it, and
 * makes the form under test. It also opens a separate raw connection over the server socket. The
 * database itself only exists after createDatabase, which ReadyDbTest calls right after SetUp.
 * TearDown drops the database through the raw connection, and raw and rawValue reuse that
 * connection for statements that must bypass the form.
 */
#include "support/dbtest.h"

#include <QAtomicInt>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <unistd.h>

namespace tv::test {

namespace {
// Counts the databases made in this process, so two fixtures in one process get different names
// even if the random part repeats.
QAtomicInt g_dbCounter;

}

void DbTest::SetUp()
{
    ensure_application();
    ASSERT_TRUE(folder.isValid());
    server = test_server();
    ASSERT_NE(server, nullptr) << "no test database server: " << test_server_error().toStdString();
    // For example "t4211_0_538122": the process id keeps test programs running side by side apart,
    // and the counter keeps fixtures within one program apart.
    dbName = QStringLiteral("t%1_%2_%3")
                 .arg(::getpid())
                 .arg(g_dbCounter.fetchAndAddRelaxed(1))
                 .arg(QRandomGenerator::global()->bounded(1000000));
    options.programFolder = folder.programFolder();
    options.dictFolder = options.programFolder + QStringLiteral("DICT");
    options.networking = 0;
    options.Server_l = server->socket;
    options.Dbname_l = dbName;
    options.User_l = server->user;
    options.Pass_l = server->password;
    // The network settings name the same server, so both modes can be exercised.
    options.Server = options.Server_l;
    options.Dbname = dbName;
    options.User = server->user;
    options.Pass = server->password;
    db = std::make_unique<Tdbform>(options);

    m_rawConn = QStringLiteral("raw_") + dbName;
    // The connection name carries the database name, so each fixture registers its own raw
    // connection with Qt. No database is selected here, because the test database may not exist
    // yet.
    QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_rawConn);
    raw.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + server->socket);
    raw.setUserName(server->user);
    raw.setPassword(server->password);
    ASSERT_TRUE(raw.open()) << raw.lastError().text().toStdString();
    QSqlQuery q(raw);
    // SET SESSION changes only this raw connection; the form's own connections keep the server's
    // mode.
    q.exec(QStringLiteral("SET SESSION sql_mode = 'NO_ENGINE_SUBSTITUTION'"));
}

void DbTest::TearDown()
{
    // The form goes first, so its connections are closed before its database is dropped.
    db.reset();
    if (!m_rawConn.isEmpty()) {
        {
            QSqlDatabase raw = QSqlDatabase::database(m_rawConn, false);
            if (raw.isOpen()) {
                QSqlQuery q(raw);
                q.exec(QStringLiteral("DROP DATABASE IF EXISTS `") + dbName + QLatin1Char('`'));
            }
            raw.close();
        }
        QSqlDatabase::removeDatabase(m_rawConn);
    }
}

void DbTest::createDatabase()
{
    db->create_database(dbName);
    ASSERT_EQ(db->check_database(), 0) << db->last_connect_error().toStdString();
    ASSERT_TRUE(db->connected());
}

void ReadyDbTest::SetUp()
{
    DbTest::SetUp();
    // A failed ASSERT inside DbTest::SetUp only returns from that function, so the fatal failure
    // is checked here before going on.
    if (!HasFatalFailure())
        createDatabase();
}

QSqlQuery DbTest::raw(const QString& sql, const QVariantList& values)
{
    QSqlDatabase rawDb = QSqlDatabase::database(m_rawConn, false);
    QSqlQuery q(rawDb);
    // Statements name tables of the test database unqualified (once it exists).
    q.exec(QStringLiteral("USE `") + dbName + QLatin1Char('`'));
    bool ok;
    if (values.isEmpty()) {
        ok = q.exec(sql);
    } else {
        ok = q.prepare(sql);
        for (const QVariant& v : values)
            q.addBindValue(v);
        ok = ok && q.exec();
    }
    // EXPECT rather than ASSERT, so the query is still returned and the test goes on.
    EXPECT_TRUE(ok) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    return q;
}

QVariant DbTest::rawValue(const QString& sql, const QVariantList& values)
{
    QSqlQuery q = raw(sql, values);
    // Only the first row is read; an empty result or a failed statement gives an invalid QVariant.
    return q.next() ? q.value(0) : QVariant();
}

}
