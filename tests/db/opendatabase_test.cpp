// Opening the database as the program does: creation, check, connect dialog, private server.
#include "db/opendatabase.h"
#include "db/patientstore.h"
#include "db/privateserver.h"
#include "db/serveraddress.h"
#include "support/dbtest.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <sys/stat.h>

namespace tv::test {
namespace {

class OpenDatabase : public DbTest {
protected:
    // Each hook set counts its saves in saves and collects the messages it is shown, so a test can
    // check how many times settings were written and what the user was told.
    OpenDatabaseHooks hooks()
    {
        OpenDatabaseHooks h;
        h.saveSettings = [this] { ++saves; };
        h.showMessage = [this](const QString& m) { messages << m; };
        return h;
    }
    // The AWP code goes into the hooks on every call, and the same privateServer pointer is passed
    // each time, so a server started by one open is seen by the next.
    OpenDatabaseResult open(const QString& awpCode, OpenDatabaseHooks h)
    {
        h.awpCode = awpCode;
        return open_database(*db, privateServer, options, h);
    }
    int saves = 0;
    QStringList messages;
    std::unique_ptr<PrivateServer> privateServer; // stays empty: the settings name the test server
};

TEST_F(OpenDatabase, FirstStartCreatesTheDatabaseOnceAndSavesTheSwitch)
{
    options.createdb = 1;
    QStringList trace;
    db->set_trace(&trace);
    EXPECT_FALSE(open(QString(), hooks()).quit);
    EXPECT_EQ(options.createdb, 0);
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(db->connected());
    // The trace shows the creation statement once, and the new schema holds 5 tables.
    EXPECT_EQ(trace.filter(QStringLiteral("CREATE DATABASE")).size(), 1);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = ?"), {dbName})
                  .toInt(),
              5);

    trace.clear();
    // With createdb already cleared, a second open neither creates the database nor saves settings
    // again.
    EXPECT_FALSE(open(QString(), hooks()).quit);
    EXPECT_TRUE(trace.filter(QStringLiteral("CREATE DATABASE")).isEmpty());
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(OpenDatabase, UnreachableNetworkServerOffersTheConnectDialog)
{
    createDatabase();
    options.createdb = 0;
    options.networking = 1;
    // Port 1 on localhost is expected to refuse the connection, which makes the network server
    // unreachable.
    options.Server = QStringLiteral("127.0.0.1:1");
    int dialogs = 0;
    OpenDatabaseHooks h = hooks();
    // The dialog returns false, so the open reports quit.
    h.connectDialog = [&] { ++dialogs; return false; };
    EXPECT_TRUE(open(QStringLiteral("AWP1"), h).quit);
    EXPECT_EQ(dialogs, 1);

    // Until the dialog exists the start-up goes on, unconnected.
    EXPECT_FALSE(open(QStringLiteral("AWP1"), hooks()).quit);
    EXPECT_FALSE(db->connected());

    // A reachable server needs no dialog.
    options.Server = options.Server_l;
    // Server now names the reachable local server, so the connection succeeds and the dialog count
    // stays at 1.
    EXPECT_FALSE(open(QStringLiteral("AWP1"), h).quit);
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(db->connected());
}

TEST_F(OpenDatabase, MissingAwpCodeFallsBackToTheLocalServer)
{
    createDatabase();
    options.createdb = 0;
    options.networking = 1;
    options.useawp = 1;
    // useawp with an empty code switches networking off before the network server is tried, saves
    // that switch once, and shows one message.
    options.Server = QStringLiteral("127.0.0.1:1"); // the network is not even reached
    EXPECT_FALSE(open(QString(), hooks()).quit);
    EXPECT_EQ(options.networking, 0);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Please input AWP code to connect")});
    EXPECT_TRUE(db->connected());
    // The connection now uses the local database name.
    EXPECT_EQ(db->databaseName(), options.Dbname_l);
}

// A first start while the server is away must still create the database at the next one.
TEST_F(OpenDatabase, CreationSwitchStaysOnUntilTheDatabaseAnswers)
{
    options.createdb = 1;
    const QString reachable = options.Server_l;
    options.Server_l = QStringLiteral("127.0.0.1:1");
    const OpenDatabaseResult away = open(QString(), hooks());
    EXPECT_FALSE(away.connected);
    EXPECT_FALSE(away.error.isEmpty());
    // The switch stays on and nothing is saved, so the next start tries the creation again.
    EXPECT_EQ(options.createdb, 1);
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(privateServer, nullptr) << "a server named with its port is never started";

    options.Server_l = reachable;
    // Once the server answers, the database is created, the switch is cleared and saved once.
    EXPECT_TRUE(open(QString(), hooks()).connected);
    EXPECT_EQ(options.createdb, 0);
    EXPECT_EQ(saves, 1);
}

// The number of TCP sockets process `pid` listens on (from /proc).
int tcp_listeners(qint64 pid)
{
    QSet<QString> inodes;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    // Every open descriptor of the process that links to "socket:[inode]" adds that inode to the
    // set.
    for (const QFileInfo& fd : fds.entryInfoList(QDir::Files | QDir::System)) {
        // The link target is read from the QFileInfo first and from QFile when that gives nothing.
        const QString target = fd.symLinkTarget().isEmpty() ? QFile::symLinkTarget(fd.filePath()) : fd.symLinkTarget();
        const QString link = QString::fromLocal8Bit(QFile::encodeName(target));
        const qsizetype open = link.indexOf(QLatin1String("socket:["));
        if (open >= 0)
            inodes.insert(link.mid(open + 8).chopped(1));
    }
    int n = 0;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile f{QString::fromLatin1(table)};
        if (!f.open(QIODevice::ReadOnly))
            continue;
        f.readLine(); // titles
        while (!f.atEnd()) {
            const QStringList cols = QString::fromLatin1(f.readLine()).simplified().split(QLatin1Char(' '));
            // Column 3 is the state in hex, where 0A means listening, and column 9 is the socket
            // inode, so only listening sockets that belong to the process are counted.
            if (cols.size() > 9 && cols[3] == QLatin1String("0A") && inodes.contains(cols[9]))
                ++n;
        }
    }
    return n;
}

// Two users' data folders on one machine: each gets its own server on its own socket, with a
// password of its own, and neither sees the other's patients or listens on TCP.
TEST(PrivateDatabase, TwoDataFoldersHaveTwoServersThatSeeOnlyTheirOwnPatients)
{
    // Without installed server programs the test is skipped, not failed.
    if (!PrivateServer::installed())
        GTEST_SKIP() << "no database server programs installed";
    ensure_application();
    struct Folder {
        TempDataFolder dir;
        TOptionData options;
        std::unique_ptr<PrivateServer> server;
        std::unique_ptr<Tdbform> db;
        int saves = 0;
    } a, b;
    // Both folders go through the same checks, which require each one to start its own private
    // server.
    for (Folder* f : {&a, &b}) {
        f->options.programFolder = f->dir.programFolder();
        f->options.dictFolder = f->options.programFolder + QStringLiteral("DICT");
        ASSERT_TRUE(names_private_server(f->options.Server_l)) << "the built-in setting names the private server";
        f->db = std::make_unique<Tdbform>(f->options);
        OpenDatabaseHooks hooks;
        // Saves are counted and also written to disk, so load_settings further down can read back
        // the generated password.
        hooks.saveSettings = [f] {
            ++f->saves;
            save_settings(f->options);
        };
        hooks.serverArgs = test_server_args();
        const OpenDatabaseResult r = open_database(*f->db, f->server, f->options, hooks);
        ASSERT_TRUE(r.connected) << r.error.toStdString();
        ASSERT_NE(f->server, nullptr);
        EXPECT_NE(f->options.Pass_l, TOptionData{}.Pass_l) << "the built-in password";
        EXPECT_TRUE(f->server->socketPath().startsWith(f->options.programFolder)) << "socket outside the data folder";
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(f->server->socketPath()).constData(), &st), 0);
        // No permission bits for group or others may be set on the socket.
        EXPECT_EQ(st.st_mode & 0077, 0u) << "the socket is open to other users";
        EXPECT_EQ(tcp_listeners(f->server->serverPid()), 0) << "the private server listens on TCP";
        // The generated password was saved, and only its owner can read the settings file.
        TOptionData reread;
        load_settings(reread, f->options.programFolder);
        EXPECT_EQ(reread.Pass_l, f->options.Pass_l);
        // The config file in the data folder must not be readable by group or others.
        EXPECT_EQ(QFile::permissions(f->options.programFolder + QStringLiteral("config"))
                      & (QFile::ReadGroup | QFile::ReadOther),
                  QFile::Permissions());
    }
    // Distinct process ids show that the second folder started a server of its own.
    ASSERT_NE(a.server->serverPid(), b.server->serverPid()) << "the second folder took the first one's server";
    EXPECT_NE(a.options.Pass_l, b.options.Pass_l);

    TPatient pa, pb;
    pa.namp = QStringLiteral("Patient of A");
    pb.namp = QStringLiteral("Patient of B");
    ASSERT_TRUE(insert_patient(*a.db, pa));
    ASSERT_TRUE(insert_patient(*b.db, pb));
    for (Folder* f : {&a, &b}) {
        ASSERT_TRUE(f->db->run_sql(QStringLiteral("SELECT namp FROM adpatient"), true));
        QStringList names;
        while (f->db->query(WorkQuery::temp).next())
            names << f->db->query(WorkQuery::temp).value(0).toString();
        // Each connection lists only the patient inserted through it.
        EXPECT_EQ(names, QStringList{f == &a ? pa.namp : pb.namp});
    }
    // A's account does not open B's server.
    TOptionData foreign = a.options;
    foreign.Server_l = b.server->socketPath();
    Tdbform intruder(foreign);
    // Credentials of folder A against B's socket must fail to connect.
    EXPECT_FALSE(intruder.ensure_connected(false));

    // A second program of folder A shares A's server and its password.
    TOptionData again;
    load_settings(again, a.options.programFolder);
    Tdbform second(again);
    std::unique_ptr<PrivateServer> shared;
    // Empty hooks are passed, so any save by this open would not be counted in a.saves.
    const OpenDatabaseResult r = open_database(second, shared, again, {});
    ASSERT_TRUE(r.connected) << r.error.toStdString();
    // The same process id means this open reused A's running server instead of starting another
    // one.
    EXPECT_EQ(shared->serverPid(), a.server->serverPid());
    EXPECT_EQ(a.saves, 2); // the password and the created database, once each
    // The connections of a and b are closed here, while the servers they point at are still
    // running.
    for (Folder* f : {&a, &b})
        f->db.reset();
}

}
}
