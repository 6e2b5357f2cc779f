// The private server of a data folder, started from the installed server programs.
#include "core/optiondata.h"
#include "db/privateserver.h"
#include "support/tempdatafolder.h"
#include "support/testserver.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tv::test {
namespace {

bool alive(qint64 pid)
{
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0;
}

// Logs in through the socket as the workstation does; returns the server's error text or ""
// on success.
QString login(const QString& socket, const QString& user, const QString& password, QString* secureFilePriv = nullptr)
{
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("login_probe"));
        db.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + socket);
        db.setUserName(user);
        db.setPassword(password);
        if (!db.open()) {
            error = db.lastError().text();
            if (error.isEmpty())
                error = QStringLiteral("failed");
        } else if (secureFilePriv) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT @@secure_file_priv")) && q.next())
                *secureFilePriv = q.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("login_probe"));
    return error;
}

TEST(PrivateServer, StartsOnceIsSharedAndStopsWithItsLastUser)
{
    if (!PrivateServer::installed())
        GTEST_SKIP() << "no database server programs installed";
    ensure_application();
    TempDataFolder folder;
    TOptionData options;
    options.programFolder = folder.programFolder();
    PrivateServerConfig cfg = PrivateServer::config_for(options);
    EXPECT_EQ(cfg.dataDir, folder.filePath(QStringLiteral("system/mysql")));
    EXPECT_EQ(cfg.exportDir, folder.filePath(QStringLiteral("system/arc")));
    cfg.extraServerArgs = test_server_args();

    auto first = std::make_unique<PrivateServer>(cfg);
    QString error;
    ASSERT_EQ(first->ensure_running(&error), PrivateServer::Status::Started) << error.toStdString();
    const qint64 pid = first->serverPid();
    ASSERT_TRUE(alive(pid));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(cfg.dataDir).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u) << "the data directory is open to other users";

    // The account of the settings, with a password that needs quoting.
    const QString password = QStringLiteral("p'w\"\\x; --");
    ASSERT_TRUE(first->create_account(QStringLiteral("togu7"), password, &error)) << error.toStdString();
    QString exportDir;
    const QString socket = first->socketPath();
    EXPECT_EQ(login(socket, QStringLiteral("togu7"), password, &exportDir), QString());
    EXPECT_EQ(QDir(exportDir).canonicalPath(), QDir(cfg.exportDir).canonicalPath());
    EXPECT_NE(login(socket, QStringLiteral("togu7"), QStringLiteral("wrong")), QString());
    // The administrator is the operating-system account (socket authentication), not a password.
    if (::geteuid() != 0) {
        EXPECT_NE(login(socket, QStringLiteral("root"), QString()), QString()) << "administrator without its owner";
    }
    EXPECT_TRUE(first->can_log_in(QStringLiteral("togu7"), password));
    EXPECT_FALSE(first->can_log_in(QStringLiteral("togu7"), QStringLiteral("wrong")));

    // A second user of the same folder shares the running server.
    auto second = std::make_unique<PrivateServer>(cfg);
    ASSERT_EQ(second->ensure_running(&error), PrivateServer::Status::Reused) << error.toStdString();
    EXPECT_EQ(second->serverPid(), pid);
    first.reset();
    EXPECT_TRUE(alive(pid)) << "stopped while another user still had it";
    second.reset();
    EXPECT_FALSE(alive(pid));

    // A pid file left behind whose number now belongs to another program (here: this one).
    QFile stale(cfg.dataDir + QStringLiteral("/mysqld.pid"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(QByteArray::number(::getpid()) + '\n');
    stale.close();
    PrivateServer third(cfg);
    ASSERT_EQ(third.ensure_running(&error), PrivateServer::Status::Started) << error.toStdString();
    EXPECT_NE(third.serverPid(), ::getpid());
    // The account made before survives the restart: the data directory was kept.
    EXPECT_EQ(login(socket, QStringLiteral("togu7"), password), QString());
    third.release();
    EXPECT_EQ(third.serverPid(), 0);
}

// A private server asked to listen on a TCP port that another server holds starts nothing
// and does not take that server for its own.
TEST(PrivateServer, SomethingElseOnThePortIsLeftAlone)
{
    ensure_application();
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
    TempDataFolder folder;
    PrivateServerConfig cfg;
    cfg.dataDir = folder.filePath(QStringLiteral("system/mysql"));
    cfg.exportDir = folder.filePath(QStringLiteral("system/arc"));
    cfg.port = other.serverPort();
    PrivateServer server(cfg);
    EXPECT_EQ(server.ensure_running(), PrivateServer::Status::AlreadyAnswering);
    EXPECT_FALSE(QFile::exists(cfg.dataDir)) << "a data directory was made although nothing was started";
    EXPECT_FALSE(server.ownsServer());
}

}
}
