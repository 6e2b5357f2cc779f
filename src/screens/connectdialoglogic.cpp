/*
 * Carries out the connect dialog's actions on the shared options record and database form. Every
 * edit goes into m_opt first. saveSettings then hands a copy to the save callback, without the
 * password unless it is to be kept. connectAgain checks the server through an asynchronous probe
 * guarded by m_busy and reports the result only through attemptFinished. The two switches change
 * the connection in memory, and only the switch to the local database saves.
 */
#include "screens/connectdialoglogic.h"

#include "core/optiondata.h"
#include "core/translation.h"
#include "db/connectionprobe.h"
#include "db/localcopy.h"
#include "db/privateserver.h"
#include "db/tdbform.h"

namespace tv {

ConnectDialogLogic::ConnectDialogLogic(Tdbform& db, TOptionData& options, QString awpCode,
                                       std::function<void(const TOptionData&)> save, std::function<void()> reload)
    : m_db(db)
    , m_opt(options)
    , m_awp(std::move(awpCode))
    , m_save(std::move(save))
    , m_reload(std::move(reload))
{
}

QString ConnectDialogLogic::maskedPassword()
{
    return QStringLiteral("******");
}

QString ConnectDialogLogic::failureMessage()
{
    return translate("Check the parameters and network");
}

ConnectDialogLogic::Edits ConnectDialogLogic::initialEdits() const
{
    // When the password is saved the edit shows only the mask; connectAgain treats an unchanged
    // mask as keeping the stored password.
    return {m_opt.Server, m_opt.User, m_opt.Dbname, m_opt.savepwd == 1 ? maskedPassword() : QString()};
}

bool ConnectDialogLogic::savePassword() const
{
    return m_opt.savepwd == 1;
}

void ConnectDialogLogic::setSavePassword(bool on)
{
    m_opt.savepwd = on ? 1 : 0;
    saveSettings();
}

void ConnectDialogLogic::saveSettings()
{
    // Without a save callback the changes stay in the in-memory record only.
    if (!m_save)
        return;
    // Without "Save password" the password lives in memory for this run only.
    TOptionData saved = m_opt;
    if (saved.savepwd != 1)
        saved.Pass.clear();
    m_save(saved);
}

void ConnectDialogLogic::connectAgain(const Edits& edits)
{
    // m_busy is cleared only in the probe's callback, so clicks while a probe runs are dropped.
    if (m_busy)
        return;
    m_opt.Server = edits.server.trimmed();
    m_opt.User = edits.user.trimmed();
    m_opt.Dbname = edits.database.trimmed();
    if (edits.password != maskedPassword())
        m_opt.Pass = edits.password;
    // The settings are saved before the probe, so new values are kept even when the attempt fails.
    saveSettings();
    m_busy = true;
    probe_connection_async({m_opt.Server, m_opt.Dbname, m_opt.User, m_opt.Pass}, this,
                           [this](bool answered, const QString&) {
                               // The server answered: the check on the working connection is quick.
                               bool connected = false;
                               try {
                                   // Only a server that answered and a check_database result of 0
                                   // count as connected; any exception counts as a failure.
                                   connected = answered && m_db.check_database() == 0;
                               } catch (...) {
                                   connected = false;
                               }
                               // Busy is cleared before the signal, so a handler may start another
                               // attempt at once.
                               m_busy = false;
                               emit attemptFinished(connected);
                           });
}

void ConnectDialogLogic::switchToLocal()
{
    // The file is read first so that the network-off flags below overwrite what it held before
    // saving.
    if (m_reload)
        m_reload();
    m_opt.networking = 0;
    m_opt.autorefresh = 0;
    m_opt.autorecount = 0;
    m_opt.urgentfilter = 0;
    m_opt.useawp = 0;
    saveSettings();
    m_db.check_database();
}

void ConnectDialogLogic::switchToTemporaryLocalCopy()
{
    // There is no saveSettings here, so the settings file keeps the network values and only this
    // run's record changes.
    m_opt.tempLocalCopy = true;
    m_opt.Dbname = local_copy_name(m_awp);
    // The local server as the local connection reaches it (the private server's socket
    // when the settings leave it to the program).
    m_opt.Server = local_server_setting(m_opt);
    m_opt.User = m_opt.User_l;
    m_opt.Pass = m_opt.Pass_l;
    // Made on first use, as the download would have made it.
    if (!m_opt.Dbname.isEmpty())
        m_db.create_database(m_opt.Dbname);
    m_db.check_database();
}

}
