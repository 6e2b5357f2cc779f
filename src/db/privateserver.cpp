#include "db/privateserver.h"

#include "core/optiondata.h"
#include "db/serveraddress.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>
#include <QElapsedTimer>

#include <cerrno>
#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace tv {

namespace {

const QStringList kSearchPaths{QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                               QStringLiteral("/usr/local/sbin"), QStringLiteral("/usr/local/bin")};

QString find_program(const QString& name)
{
    QString p = QStandardPaths::findExecutable(name);
    if (p.isEmpty())
        p = QStandardPaths::findExecutable(name, kSearchPaths);
    return p;
}

bool running_as_root()
{
    return ::geteuid() == 0;
}

QString os_user_name()
{
    if (running_as_root())
        return QStringLiteral("root");
    const passwd* pw = ::getpwuid(::geteuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
}

bool process_alive(qint64 pid)
{
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

// A pid file can outlive its server, and the number can be reused by another program:
// only a live database server counts.
bool is_server_process(qint64 pid)
{
    if (!process_alive(pid))
        return false;
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return true; // no /proc: trust the pid
    const QByteArray name = comm.readAll().trimmed();
    return name.startsWith("mariadbd") || name.startsWith("mysqld");
}

}

QString local_server_setting(const TOptionData& options)
{
    if (!names_private_server(options.Server_l) || options.programFolder.isEmpty())
        return options.Server_l;
    return PrivateServer::socket_path_for(PrivateServer::config_for(options).dataDir);
}

PrivateServer::PrivateServer(PrivateServerConfig config)
    : m_cfg(std::move(config))
{
    m_cfg.dataDir = QDir::cleanPath(QDir(m_cfg.dataDir).absolutePath());
}

PrivateServer::~PrivateServer()
{
    if (!m_keep)
        release();
}

PrivateServerConfig PrivateServer::config_for(const TOptionData& options)
{
    PrivateServerConfig c;
    const QDir folder(options.programFolder);
    c.dataDir = folder.filePath(QStringLiteral("system/mysql"));
    c.exportDir = folder.filePath(QStringLiteral("system/arc"));
    return c;
}

bool PrivateServer::installed()
{
    return !find_program(QStringLiteral("mariadbd")).isEmpty()
        && !find_program(QStringLiteral("mariadb-install-db")).isEmpty();
}

QString PrivateServer::socketPath() const
{
    return socket_path_for(m_cfg.dataDir);
}

QString PrivateServer::socket_path_for(const QString& dataDirectory)
{
    const QString dataDir = QDir::cleanPath(QDir(dataDirectory).absolutePath());
    const QString inside = dataDir + QStringLiteral("/mysqld.sock");
    // A socket path is limited to about 100 bytes.
    if (inside.toLocal8Bit().size() < 100)
        return inside;
    const QByteArray hash = QCryptographicHash::hash(dataDir.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QDir::tempPath() + QStringLiteral("/tavrin-%1/").arg(::geteuid()) + QString::fromLatin1(hash)
        + QStringLiteral(".sock");
}

QString PrivateServer::pidFilePath() const
{
    return m_cfg.dataDir + QStringLiteral("/mysqld.pid");
}

// Kept beside the data directory: every folder inside it would be taken for a database.
QString PrivateServer::usersDir() const
{
    return m_cfg.dataDir + QStringLiteral("-users");
}

QString PrivateServer::lockPath() const
{
    return m_cfg.dataDir + QStringLiteral(".lock");
}

qint64 PrivateServer::serverPid() const
{
    QFile f(pidFilePath());
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const qint64 pid = f.readAll().trimmed().toLongLong();
    return is_server_process(pid) ? pid : 0;
}

bool PrivateServer::initialise(QString* error)
{
    return initialise_data_directory(m_cfg.dataDir, m_cfg.extraServerArgs, error);
}

bool PrivateServer::initialise_data_directory(const QString& dataDir, const QStringList& extraArgs, QString* error)
{
    const QString installer = find_program(QStringLiteral("mariadb-install-db"));
    // Built in a side folder and moved into place at the end, so an interrupted first start
    // never leaves a half-made data directory behind.
    const QString work = dataDir + QStringLiteral(".init");
    QDir(work).removeRecursively();
    if (!QDir().mkpath(work)) {
        if (error)
            *error = QStringLiteral("cannot create ") + work;
        return false;
    }
    QFile::setPermissions(work, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QStringList args{QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + work,
                     QStringLiteral("--auth-root-authentication-method=socket"), QStringLiteral("--skip-test-db")};
    if (running_as_root())
        args << QStringLiteral("--user=root");
    else
        args << QStringLiteral("--auth-root-socket-user=") + os_user_name();
    args += extraArgs;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Its own temporary folder: bootstraps running side by side must not meet in /tmp.
    const QString tmp = dataDir + QStringLiteral(".tmp");
    QDir().mkpath(tmp);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmp);
    p.setProcessEnvironment(env);
    p.start(installer, args);
    const bool finished = p.waitForFinished(180000);
    QDir(tmp).removeRecursively();
    if (!finished || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("mariadb-install-db failed: ") + QString::fromLocal8Bit(p.readAll()).right(2000);
        QDir(work).removeRecursively();
        return false;
    }
    QDir(dataDir).removeRecursively();
    if (!QDir().rename(work, dataDir)) {
        if (error)
            *error = QStringLiteral("cannot move the new data directory into place");
        return false;
    }
    return true;
}

bool PrivateServer::wait_ready(qint64 pid, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (pid > 0 && !process_alive(pid))
            return false;
        // The pid file may appear after the socket opens; later steps find the server by it.
        if (serverPid() > 0 && socket_answers(socketPath(), 200)
            && (m_cfg.port == 0 || server_answers(QStringLiteral("127.0.0.1"), m_cfg.port, 200)))
            return true;
        QThread::msleep(30);
    }
    return false;
}

bool PrivateServer::prepare_socket_folder(QString* error) const
{
    const QString folder = QFileInfo(socketPath()).absolutePath();
    if (folder == m_cfg.dataDir)
        return true;
    // The shared temporary folder: the socket's own folder must be ours and closed to others,
    // or another user could put a server of his in its place.
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    struct stat st {};
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()
        || (st.st_mode & 0077) != 0) {
        if (error)
            *error = QStringLiteral("the socket folder is not this user's own: ") + folder;
        return false;
    }
    return true;
}

bool PrivateServer::start(QString* error)
{
    const QString server = find_program(QStringLiteral("mariadbd"));
    QDir().mkpath(m_cfg.exportDir);
    // Data folders of older installations may have a data directory others can read.
    QFile::setPermissions(m_cfg.dataDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!prepare_socket_folder(error))
        return false;
    QFile::remove(pidFilePath()); // stale: no live server holds it (checked by the caller)
    // A temporary folder of its own: a server starting up deletes the temporary tables it
    // finds in its folder, and in a shared /tmp those belong to the other servers running.
    const QString tmp = m_cfg.dataDir + QStringLiteral(".tmp");
    QDir().mkpath(tmp);
    QFile::setPermissions(tmp, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QStringList args{QStringLiteral("--no-defaults")};
    if (running_as_root())
        args << QStringLiteral("--user=root");
    args << QStringLiteral("--datadir=") + m_cfg.dataDir << QStringLiteral("--socket=") + socketPath();
    if (m_cfg.port > 0)
        args << QStringLiteral("--port=%1").arg(m_cfg.port) << QStringLiteral("--bind-address=127.0.0.1");
    else
        args << QStringLiteral("--skip-networking");
    args << QStringLiteral("--pid-file=") + pidFilePath()
         << QStringLiteral("--log-error=") + m_cfg.dataDir + QStringLiteral("/mysqld.err")
         << QStringLiteral("--secure-file-priv=") + QDir(m_cfg.exportDir).absolutePath()
         << QStringLiteral("--skip-name-resolve") << QStringLiteral("--tmpdir=") + tmp
         // The server's default of 128 MB holds no more than the measurement table of a few
         // tens of thousands of measurements; a measurement filter of the patient list reads
         // that whole table, so a smaller pool sends every filtered list to the disk. The
         // pool only takes memory as it fills. (Later arguments override this one.)
         << QStringLiteral("--innodb-buffer-pool-size=512M");
    args += m_cfg.extraServerArgs;
    qint64 pid = 0;
    QProcess launcher;
    launcher.setProgram(server);
    launcher.setArguments(args);
    launcher.setWorkingDirectory(m_cfg.dataDir);
    // Its messages go to its own log; the rest would land on the caller's terminal.
    launcher.setStandardOutputFile(QProcess::nullDevice());
    launcher.setStandardErrorFile(QProcess::nullDevice());
    if (!launcher.startDetached(&pid)) {
        if (error)
            *error = QStringLiteral("cannot run ") + server;
        return false;
    }
    if (!wait_ready(pid, 60000)) {
        if (error) {
            QFile log(m_cfg.dataDir + QStringLiteral("/mysqld.err"));
            log.open(QIODevice::ReadOnly);
            *error = QStringLiteral("the private server did not come up: ") + QString::fromLocal8Bit(log.readAll()).right(2000);
        }
        if (process_alive(pid))
            ::kill(static_cast<pid_t>(pid), SIGTERM);
        return false;
    }
    // The server makes its socket open to everyone; only its owner may connect.
    QFile::setPermissions(socketPath(), QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

// One file per user object, named "<pid>-<object>", so that a process that crashed leaves a
// file whose pid is dead and two objects of one process count twice.
QString PrivateServer::registrationPath() const
{
    return usersDir() + QStringLiteral("/%1-%2").arg(::getpid()).arg(reinterpret_cast<quintptr>(this), 0, 16);
}

void PrivateServer::register_self()
{
    QDir().mkpath(usersDir());
    QFile f(registrationPath());
    f.open(QIODevice::WriteOnly);
    m_registered = true;
}

void PrivateServer::unregister_self()
{
    QFile::remove(registrationPath());
    m_registered = false;
}

PrivateServer::Status PrivateServer::ensure_running(QString* error)
{
    QDir().mkpath(QFileInfo(m_cfg.dataDir).absolutePath());
    // Registered before waiting for the lock: a process that finishes meanwhile must see
    // that someone is about to use the server and leave it running.
    if (!m_registered && server_may_be_ours())
        register_self();
    const Status st = lock_and_start(error);
    if (st != Status::Started && st != Status::Reused && m_registered)
        unregister_self();
    return st;
}

bool PrivateServer::server_may_be_ours() const
{
    return installed() || serverPid() > 0;
}

PrivateServer::Status PrivateServer::lock_and_start(QString* error)
{
    QLockFile lock(lockPath());
    if (!lock.tryLock(180000)) {
        if (error)
            *error = QStringLiteral("the private server is locked by another process");
        return Status::Failed;
    }
    if (const qint64 pid = serverPid(); pid > 0) {
        // Another instance started it (maybe still starting): wait for it and share it.
        if (!wait_ready(pid, 60000)) {
            if (error)
                *error = QStringLiteral("the running private server does not answer");
            return Status::Failed;
        }
        if (!m_registered)
            register_self();
        return Status::Reused;
    }
    // Whatever answers on a TCP port is someone else's server, never taken for this one.
    if (m_cfg.port > 0 && server_answers(QStringLiteral("127.0.0.1"), m_cfg.port, 500))
        return Status::AlreadyAnswering;
    if (!installed())
        return Status::NotInstalled;
    if (!QFileInfo::exists(m_cfg.dataDir + QStringLiteral("/mysql")) && !initialise(error))
        return Status::Failed;
    if (!start(error))
        return Status::Failed;
    if (!m_registered)
        register_self();
    return Status::Started;
}

bool PrivateServer::create_account(const QString& user, const QString& password, QString* error)
{
    if (serverPid() == 0) {
        if (error)
            *error = QStringLiteral("the private server does not run");
        return false;
    }
    bool ok = true;
    const QString conn = QStringLiteral("tavrin_private_admin_%1").arg(reinterpret_cast<quintptr>(this));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), conn);
        db.setUserName(os_user_name());
        db.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + socketPath());
        if (!db.open()) {
            if (error)
                *error = db.lastError().text();
            ok = false;
        } else {
            QSqlQuery q(db);
            // Names and password reach the server as bound values and are quoted by the
            // server itself; account statements take no placeholders of their own.
            auto bind = [&](const char* sql, const QString& v) {
                return q.prepare(QLatin1String(sql)) && (q.addBindValue(v), q.exec());
            };
            ok = bind("SET @tv_user = ?", user) && bind("SET @tv_pass = ?", password);
            for (const char* host : {"127.0.0.1", "localhost"}) {
                const QString h = QLatin1String(host);
                ok = ok
                    && q.exec(QStringLiteral("EXECUTE IMMEDIATE CONCAT('CREATE OR REPLACE USER ', QUOTE(@tv_user), "
                                             "'@''%1'' IDENTIFIED BY ', QUOTE(@tv_pass))")
                                  .arg(h))
                    && q.exec(QStringLiteral("EXECUTE IMMEDIATE CONCAT('GRANT ALL PRIVILEGES ON *.* TO ', "
                                             "QUOTE(@tv_user), '@''%1''')")
                                  .arg(h));
            }
            if (!ok && error)
                *error = q.lastError().text();
            q.exec(QStringLiteral("SET @tv_pass = NULL"));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
    return ok;
}

bool PrivateServer::can_log_in(const QString& user, const QString& password) const
{
    bool ok = false;
    const QString conn = QStringLiteral("tavrin_private_probe_%1").arg(reinterpret_cast<quintptr>(this));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), conn);
        db.setUserName(user);
        db.setPassword(password);
        db.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + socketPath());
        ok = db.open();
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
    return ok;
}

void PrivateServer::release()
{
    if (!m_registered)
        return;
    QLockFile lock(lockPath());
    const bool locked = lock.tryLock(180000);
    unregister_self();
    if (!locked)
        return;
    QDir users(usersDir());
    bool othersAlive = false;
    for (const QString& name : users.entryList(QDir::Files)) {
        if (process_alive(name.section(QLatin1Char('-'), 0, 0).toLongLong()))
            othersAlive = true;
        else
            QFile::remove(users.filePath(name));
    }
    if (!othersAlive)
        stop();
}

bool PrivateServer::stop()
{
    const qint64 pid = serverPid();
    if (pid == 0)
        return true;
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    QElapsedTimer t;
    t.start();
    while (process_alive(pid) && t.elapsed() < 120000)
        QThread::msleep(30);
    return !process_alive(pid);
}

}
