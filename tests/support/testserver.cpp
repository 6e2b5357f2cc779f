/*
 * Supplies the MariaDB server the tests connect to. test_server reuses a ctest fixture server
 * named by TAVRIN_TEST_DB while its socket file exists; otherwise it starts one private server per
 * program on first use. That server lives in a function-static object that stops it at program
 * exit. start_server is the common path for both cases: it seeds the data directory from a cached
 * template, starts the server and creates the test account with a fresh random password.
 * fixture_start writes the user, password, socket, folder and pid lines that read_info and
 * fixture_stop read back.
 */
#include "support/testserver.h"

#include "db/privateserver.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

#include <arpa/inet.h>
#include <csignal>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tv::test {

namespace {

// The account start_server creates on every test server.
const QString kTestUser = QStringLiteral("tavrin_test");
}

int free_port()
{
    // Binding to port 0 lets the kernel pick a free port, which getsockname reads back. The socket
    // is closed before returning, and 0 is returned when bind fails.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ::close(fd);
    return port;
}

namespace {

QString random_password()
{
    QString p;
    for (int i = 0; i < 20; ++i)
        p += QChar(static_cast<char16_t>('a' + QRandomGenerator::global()->bounded(26)));
    return p;
}

bool read_info(const QString& file, TestServerInfo& info, QString* folder = nullptr)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    while (!f.atEnd()) {
        // Each line is trimmed, and the value is everything after the first '=', so "password=a=b"
        // gives "a=b".
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq), value = line.mid(eq + 1);
        if (key == QLatin1String("user"))
            info.user = value;
        else if (key == QLatin1String("password"))
            info.password = value;
        else if (key == QLatin1String("socket"))
            info.socket = value;
        else if (key == QLatin1String("folder") && folder)
            *folder = value;
    }
    // Only the socket is required. Keys not handled here, such as pid, are skipped.
    return !info.socket.isEmpty();
}

bool copy_tree(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    // Owner-only access on the copied data directory.
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        // Swaps the source prefix for the destination: from "/tmp/t" and "/tmp/t/mysql/db.opt"
        // give to + "/mysql/db.opt".
        const QString dst = to + src.mid(from.size());
        if (it.fileInfo().isDir()) {
            if (!QDir().mkpath(dst))
                return false;
        } else if (!QFile::copy(src, dst)) {
            return false;
        }
    }
    return true;
}

// Making the system tables takes seconds; a pristine data directory is made once per user
// and server version in the temp folder and copied for every test server.
bool prepare_data_dir(const QString& dataDir, QString* error)
{
    const QString server = QStandardPaths::findExecutable(QStringLiteral("mariadbd"), {QStringLiteral("/usr/sbin")});
    // Twelve hex characters of a SHA-1 over the server binary's path, its modification time and
    // the server arguments. A new binary or changed arguments therefore lead to a new template
    // folder.
    const QByteArray key = QCryptographicHash::hash(
                               (server + QFileInfo(server).lastModified().toString(Qt::ISODateWithMs)
                                + test_server_args().join(QLatin1Char(' ')))
                                   .toUtf8(),
                               QCryptographicHash::Sha1)
                               .toHex()
                               .left(12);
    // The user id in the name keeps the templates of different users apart.
    const QString templ = QDir::tempPath() + QStringLiteral("/tavrin-testdb-template-%1-%2").arg(::getuid()).arg(QString::fromLatin1(key));
    QLockFile lock(templ + QStringLiteral(".lock"));
    // Waits up to five minutes while another test program builds the same template.
    if (!lock.tryLock(300000))
        return false; // fall back to a fresh install by the server itself
    // A mysql subfolder marks a template that is already initialised.
    if (!QFileInfo::exists(templ + QStringLiteral("/mysql"))
        && !PrivateServer::initialise_data_directory(templ, test_server_args(), error))
        return false;
    return copy_tree(templ, dataDir);
}

// Starts a server in `folder`; the caller decides whether it outlives the object.
std::unique_ptr<PrivateServer> start_server(const QString& folder, TestServerInfo& info, QString* error)
{
    PrivateServerConfig cfg;
    cfg.dataDir = folder + QStringLiteral("/db");
    cfg.exportDir = folder + QStringLiteral("/arc");
    cfg.extraServerArgs = test_server_args();
    // A data directory that already has its mysql folder is reused. After a failed copy, the
    // partial directory is removed so the server can install afresh.
    if (!QFileInfo::exists(cfg.dataDir + QStringLiteral("/mysql")) && !prepare_data_dir(cfg.dataDir, error))
        QDir(cfg.dataDir).removeRecursively();
    auto server = std::make_unique<PrivateServer>(cfg);
    // Any status other than Started gives nullptr, and the server object is destroyed with the
    // unique_ptr.
    if (server->ensure_running(error) != PrivateServer::Status::Started)
        return nullptr;
    info.user = kTestUser;
    info.password = random_password();
    info.socket = server->socketPath();
    if (!server->create_account(info.user, info.password, error))
        return nullptr;
    return server;
}

// The server of a test program run on its own; stopped when the program ends.
struct OwnServer {
    // The destructor body runs before the members are destroyed, so the server is stopped before
    // dir deletes its files.
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/tavrin-db-XXXXXX")};
    std::unique_ptr<PrivateServer> server;
    TestServerInfo info;
    QString error;
    ~OwnServer()
    {
        if (server)
            server->stop();
    }
};

}

QStringList test_server_args()
{
    return {QStringLiteral("--innodb-log-file-size=16M"), QStringLiteral("--innodb-buffer-pool-size=128M"),
            QStringLiteral("--innodb-flush-log-at-trx-commit=0"), QStringLiteral("--innodb-doublewrite=0"),
            QStringLiteral("--skip-log-bin"), QStringLiteral("--max-connections=200")};
}

namespace {
OwnServer& own_server()
{
    static OwnServer own;
    return own;
}
}

QString test_server_error()
{
    return own_server().error;
}

const TestServerInfo* test_server()
{
    ensure_application();
    // The environment is read once per process, and later calls reuse that answer.
    static TestServerInfo shared;
    static bool sharedChecked = false;
    if (!sharedChecked) {
        sharedChecked = true;
        const QString file = qEnvironmentVariable("TAVRIN_TEST_DB");
        if (!file.isEmpty() && read_info(file, shared)) {
            // Only when that server still runs (a fixture left over from an earlier run does not).
            if (!QFile::exists(shared.socket))
                shared.socket.clear();
        } else {
            shared.socket.clear();
        }
    }
    if (!shared.socket.isEmpty())
        return &shared;

    OwnServer& own = own_server();
    // After a failure own.server stays null, so every later call tries again and replaces error.
    if (!own.server) {
        QString error;
        own.server = start_server(own.dir.path(), own.info, &error);
        if (!own.server) {
            own.error = error;
            return nullptr;
        }
    }
    return &own.info;
}

std::unique_ptr<PrivateServer> start_test_server(const QString& folder, TestServerInfo& info, QString* error)
{
    return start_server(folder, info, error);
}

int fixture_start(const QString& folder, const QString& infoFile)
{
    fixture_stop(infoFile); // a server left over from an interrupted run
    // Starts from an empty folder, so nothing of an earlier server's data is reused.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    TestServerInfo info;
    QString error;
    auto server = start_server(folder, info, &error);
    if (!server) {
        QTextStream(stderr) << "cannot start the test database server: " << error << '\n';
        return 1;
    }
    // Keeps the server running after the unique_ptr is destroyed, for the test programs of the
    // run.
    server->keepRunning();
    QFile f(infoFile);
    // Owner-only, because the file holds the account password.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text, QFile::ReadOwner | QFile::WriteOwner)) {
        server->stop();
        return 1;
    }
    QTextStream out(&f);
    out << "user=" << info.user << "\npassword=" << info.password
        << "\nsocket=" << info.socket << "\nfolder=" << folder << "\npid=" << server->serverPid() << '\n';
    QTextStream(stdout) << "test database server on " << info.socket << '\n';
    return 0;
}

int fixture_stop(const QString& infoFile)
{
    TestServerInfo info;
    QString folder;
    // With no readable info file or no socket line, there is nothing to stop, and the call counts
    // as success.
    if (!read_info(infoFile, info, &folder))
        return 0;
    PrivateServerConfig cfg;
    cfg.dataDir = folder + QStringLiteral("/db");
    PrivateServer server(cfg);
    server.keepRunning();
    const bool stopped = server.stop();
    // The info file is removed even when stopping fails; the folder is removed only after a
    // successful stop.
    QFile::remove(infoFile);
    if (stopped)
        QDir(folder).removeRecursively();
    return stopped ? 0 : 1;
}

}
