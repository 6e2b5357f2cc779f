/*
 * ConnectDialogLogic is exercised against the test database server: reconnecting with typed
 * settings, keeping or dropping the password, staying responsive while a server hangs, and
 * switching to a local database or a temporary local copy. The fixture gives the logic two
 * callbacks, one that saves settings and one that reloads `options` from the program folder. It
 * also records each attemptFinished signal in `outcome`. Attempts end asynchronously, so attempt()
 * resets `outcome` to −1, starts the reconnect and spins the event loop until the signal has set
 * it. SilentServer supplies a loopback port that accepts connections but never answers.
 */
#include "screens/connectdialoglogic.h"

#include "core/optiondata.h"
#include "support/dbtest.h"

#include <QFile>
#include <QTimer>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tv;
using namespace tv::test;

namespace {

// A TCP port that accepts connections (the kernel does) but never sends the server's
// greeting: a server that hangs, so the client runs out its whole time-out.
class SilentServer {
public:
    SilentServer()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address has port 0, so bind lets the kernel choose a free port, which
        // getsockname then reads back.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // If socket, bind or listen fails, m_port stays 0, and the test asserts a positive port
        // before using it.
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(m_fd, 4) == 0) {
            socklen_t len = sizeof a;
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
            m_port = ntohs(a.sin_port);
        }
    }
    ~SilentServer() { ::close(m_fd); }
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

QString config_text(const TOptionData& o)
{
    // The config file's text is read as saved by save_settings. A file that cannot be opened reads
    // as empty.
    QFile f(o.programFolder + QStringLiteral("config"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}

class ConnectDialog : public ReadyDbTest {
protected:
    void SetUp() override
    {
        ReadyDbTest::SetUp();
        // Networking is switched on before the logic is built, so the attempts go to the network
        // server.
        options.networking = 1;
        logic = std::make_unique<ConnectDialogLogic>(
            *db, options, QStringLiteral("awp7"), [](const TOptionData& saved) { save_settings(saved); },
            [this] {
                // The folder is copied first, so the reload does not read the path from a field of
                // the options it is refilling.
                const QString folder = options.programFolder;
                load_settings(options, folder);
            });
        QObject::connect(logic.get(), &ConnectDialogLogic::attemptFinished, [this](bool ok) { outcome = ok ? 1 : 0; });
    }
    // Connect again with `edits`; the outcome once the attempt has ended.
    int attempt(const ConnectDialogLogic::Edits& edits)
    {
        outcome = -1;
        logic->connectAgain(edits);
        EXPECT_TRUE(wait_until([this] { return outcome >= 0; }));
        return outcome;
    }
    // These edits use the running test server's address, user and password and the test database
    // name.
    ConnectDialogLogic::Edits rightEdits() const { return {server->socket, server->user, dbName, server->password}; }

    std::unique_ptr<ConnectDialogLogic> logic;
    int outcome = -1;
};

TEST_F(ConnectDialog, ConnectsWithTheTypedSettingsAndKeepsThePasswordOnlyWhenAsked)
{
    options.Pass = QStringLiteral("wrong");
    options.savepwd = 0;
    // With savepwd off, the dialog starts with an empty password field even though a password is
    // in memory.
    EXPECT_TRUE(logic->initialEdits().password.isEmpty());
    EXPECT_EQ(attempt(rightEdits()), 1);
    // A successful attempt writes the typed settings back into `options`.
    EXPECT_EQ(options.Pass, server->password);
    EXPECT_EQ(options.Dbname, dbName);
    EXPECT_TRUE(db->connected());
    // Not asked to keep it: the password is in memory only.
    EXPECT_TRUE(config_text(options).contains(dbName));
    const QString passLine = QStringLiteral("\nPass=") + server->password;
    EXPECT_FALSE(config_text(options).contains(passLine));

    logic->setSavePassword(true);
    // Once saving is asked for, the field shows the mask instead of the real password.
    EXPECT_EQ(logic->initialEdits().password, ConnectDialogLogic::maskedPassword());
    // The mask leaves the password as it is.
    auto masked = rightEdits();
    masked.password = ConnectDialogLogic::maskedPassword();
    EXPECT_EQ(attempt(masked), 1);
    EXPECT_EQ(options.Pass, server->password);
    // Without a keyring (the tests have none) the file keeps it, readable by its owner only.
    EXPECT_TRUE(config_text(options).contains(passLine));
    // Only group and other read bits are tested; the owner's bits are not checked.
    EXPECT_EQ(QFile::permissions(options.programFolder + QStringLiteral("config"))
                  & (QFile::ReadGroup | QFile::ReadOther),
              QFile::Permissions());

    auto wrong = rightEdits();
    wrong.password = QStringLiteral("not it");
    EXPECT_EQ(attempt(wrong), 0);
    EXPECT_FALSE(ConnectDialogLogic::failureMessage().isEmpty());
}

TEST_F(ConnectDialog, AServerThatHangsLeavesTheDialogResponsive)
{
    SilentServer silent;
    ASSERT_GT(silent.port(), 0);
    bool tickedWhileBusy = false;
    QTimer timer;
    // The timer ticks only if the event loop keeps running during the attempt. Seeing busy() true
    // on any tick proves the attempt did not block the loop.
    QObject::connect(&timer, &QTimer::timeout, [&] { tickedWhileBusy = tickedWhileBusy || logic->busy(); });
    timer.start(50);
    auto edits = rightEdits();
    edits.server = QStringLiteral("127.0.0.1:%1").arg(silent.port());
    EXPECT_EQ(attempt(edits), 0);
    EXPECT_TRUE(tickedWhileBusy) << "the event loop stood still during the attempt";
    EXPECT_FALSE(logic->busy());
    // The typed server is kept in the options even though the attempt failed.
    EXPECT_EQ(options.Server, edits.server);
}

TEST_F(ConnectDialog, SwitchingToTheLocalDatabaseTurnsNetworkWorkOff)
{
    options.useawp = 1;
    options.autorefresh = 1;
    // Saving first puts useawp and autorefresh on in the file, so the reread below shows that
    // switchToLocal itself rewrote them.
    save_settings(options);
    logic->switchToLocal();
    EXPECT_EQ(options.networking, 0);
    EXPECT_EQ(options.useawp, 0);
    EXPECT_EQ(options.autorefresh, 0);
    TOptionData saved;
    load_settings(saved, options.programFolder);
    EXPECT_EQ(saved.networking, 0);
    EXPECT_EQ(saved.useawp, 0);
    EXPECT_TRUE(db->connected());
}

TEST_F(ConnectDialog, TheTemporaryLocalCopyIsUsedButNeverSavedAsTheNetworkDatabase)
{
    save_settings(options);
    logic->switchToTemporaryLocalCopy();
    EXPECT_TRUE(options.tempLocalCopy);
    // The copy's name is "lcopy_" followed by the name the logic was built with.
    EXPECT_EQ(options.Dbname, QStringLiteral("lcopy_awp7"));
    EXPECT_TRUE(db->connected());
    EXPECT_EQ(db->databaseName(), QStringLiteral("lcopy_awp7"));
    save_settings(options);
    TOptionData saved;
    load_settings(saved, options.programFolder);
    // Saving while on the copy still stores the network database name, not the copy's.
    EXPECT_EQ(saved.Dbname, dbName);
    // The copy database is dropped here, since nothing else in the test removes it from the shared
    // server.
    raw(QStringLiteral("DROP DATABASE IF EXISTS lcopy_awp7"));
}
