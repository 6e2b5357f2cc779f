#pragma once

#include <QString>
#include <QStringList>

namespace tv {

struct TOptionData;

// Where the local connection goes: the socket of the data folder's private server when the
// settings leave the choice to the program (see names_private_server), else `Server_l`.
QString local_server_setting(const TOptionData& options);

// Where and how a private database server of this user runs.
struct PrivateServerConfig {
    QString dataDir;    // the server's data directory (created on first start)
    QString exportDir;  // the only folder the server may write exports to
    int port = 0;       // TCP port on 127.0.0.1; 0: the Unix socket only (the private default)
    QStringList extraServerArgs; // e.g. smaller logs for test servers
};

// A MariaDB server private to this user, run from the installed server programs, listening
// on a Unix socket that only this user can reach (and on no TCP port unless asked), and
// authenticating its administrator by the operating-system account (socket authentication),
// so no built-in password exists. It is known by the pid file in its own data directory,
// never by whatever answers somewhere. Several processes may share one: each registers
// itself, and the last one to release it shuts it down.
class PrivateServer {
public:
    enum class Status { AlreadyAnswering, Started, Reused, NotInstalled, Failed };

    explicit PrivateServer(PrivateServerConfig config);
    ~PrivateServer(); // releases the server (see release())
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    // The configuration for the data folder of `options`: data directory system/mysql,
    // export folder system/arc, no TCP port.
    static PrivateServerConfig config_for(const TOptionData& options);

    // Makes a fresh data directory `dataDir` (which must not be in use) with the server's
    // system tables and socket authentication for this operating-system account.
    static bool initialise_data_directory(const QString& dataDir, const QStringList& extraArgs, QString* error);

    // True when mariadbd and mariadb-install-db are installed.
    static bool installed();

    // Makes sure the private server of dataDir runs: reused when its pid file names a live
    // server, else initialised (first time) and started. With a TCP port that something else
    // answers on, nothing is started (AlreadyAnswering) and that server is not this one.
    // Safe against a second process doing the same.
    Status ensure_running(QString* error = nullptr);

    // Creates (or resets) the account `user` with `password`, allowed from loopback, with
    // every privilege. Only possible on the private server this object runs or reuses.
    bool create_account(const QString& user, const QString& password, QString* error = nullptr);

    // True when `user` logs in with `password` through the socket.
    bool can_log_in(const QString& user, const QString& password) const;

    // Drops this process's claim; shuts the server down when no other live process holds it.
    void release();
    // Leaves the server running when this object goes away (test fixture set-up).
    void keepRunning() { m_keep = true; }
    // Shuts the server down whoever uses it.
    bool stop();

    // Inside the data directory (owner-only); a data folder too deep for a socket name gets
    // one in an owner-only folder of the temporary folder.
    QString socketPath() const;
    static QString socket_path_for(const QString& dataDir);
    QString pidFilePath() const;
    // One file per process holding the server, named "<pid>-<object>".
    QString usersDir() const;
    // Taken (QLockFile) while the server is started, reused or stopped.
    QString lockPath() const;
    qint64 serverPid() const; // 0 when no live server of dataDir runs
    const PrivateServerConfig& config() const { return m_cfg; }
    bool ownsServer() const { return m_registered; }

private:
    bool initialise(QString* error);
    bool start(QString* error);
    bool prepare_socket_folder(QString* error) const;
    bool wait_ready(qint64 pid, int timeoutMs);
    Status lock_and_start(QString* error);
    bool server_may_be_ours() const;
    QString registrationPath() const;
    void register_self();
    void unregister_self();

    PrivateServerConfig m_cfg;
    bool m_registered = false;
    bool m_keep = false;
};

}
