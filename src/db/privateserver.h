#pragma once

#include <QString>
#include <QStringList>

namespace tv {

struct TOptionData;

// Where and how a private database server of this user runs.
struct PrivateServerConfig {
    QString dataDir;    // the server's data directory (created on first start)
    QString exportDir;  // the only folder the server may write exports to
    int port = 3306;    // TCP port on 127.0.0.1
    QStringList extraServerArgs; // e.g. smaller logs for test servers
};

// A MariaDB server private to this user, run from the installed server programs, listening
// on loopback only and authenticating its administrator by the operating-system account
// (socket authentication), so no built-in password exists. Several processes may share
// one: each registers itself, and the last one to release it shuts it down.
class PrivateServer {
public:
    enum class Status { AlreadyAnswering, Started, Reused, NotInstalled, Failed };

    explicit PrivateServer(PrivateServerConfig config);
    ~PrivateServer(); // releases the server (see release())
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    // The configuration for the data folder of `options`: data directory system/mysql,
    // export folder system/arc, the port of `Server_l`.
    static PrivateServerConfig config_for(const TOptionData& options);

    // Makes a fresh data directory `dataDir` (which must not be in use) with the server's
    // system tables and socket authentication for this operating-system account.
    static bool initialise_data_directory(const QString& dataDir, const QStringList& extraArgs, QString* error);

    // True when mariadbd and mariadb-install-db are installed.
    static bool installed();

    // Makes sure a server answers on 127.0.0.1:port. When something else answers already,
    // nothing is started. Otherwise the private server of dataDir is reused when it runs,
    // or initialised (first time) and started. Safe against a second process doing the same.
    Status ensure_running(QString* error = nullptr);

    // Creates (or resets) the account `user` with `password`, allowed from loopback, with
    // every privilege. Only possible on the private server this object runs or reuses.
    bool create_account(const QString& user, const QString& password, QString* error = nullptr);

    // Drops this process's claim; shuts the server down when no other live process holds it.
    void release();
    // Leaves the server running when this object goes away (test fixture set-up).
    void keepRunning() { m_keep = true; }
    // Shuts the server down whoever uses it.
    bool stop();

    QString socketPath() const;
    QString pidFilePath() const;
    qint64 serverPid() const; // 0 when no live server of dataDir runs
    const PrivateServerConfig& config() const { return m_cfg; }
    bool ownsServer() const { return m_registered; }

private:
    bool initialise(QString* error);
    bool start(QString* error);
    bool wait_ready(qint64 pid, int timeoutMs);
    Status lock_and_start(QString* error);
    bool server_may_be_ours() const;
    QString registrationPath() const;
    void register_self();
    void unregister_self();
    QString usersDir() const;
    QString lockPath() const;

    PrivateServerConfig m_cfg;
    bool m_registered = false;
    bool m_keep = false;
};

}
