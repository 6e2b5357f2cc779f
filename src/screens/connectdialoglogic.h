#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace tv {

class Tdbform;
struct TOptionData;

// What the connect dialog ("Connecting to server") does, without the dialog. Connecting
// again first logs in on a thread of its own, so the dialog keeps answering while a server
// that is away runs out its 5 s time-out; only a server that answered is then checked on
// the working connection.
class ConnectDialogLogic : public QObject {
    Q_OBJECT
public:
    struct Edits {
        QString server;
        QString user;
        QString database;
        QString password;
    };
    // `save` writes the settings it is given; `reload` reads the settings file into the record.
    ConnectDialogLogic(Tdbform& db, TOptionData& options, QString awpCode,
                       std::function<void(const TOptionData&)> save, std::function<void()> reload);

    // What the edits show on opening: the network settings, the password masked when saved.
    Edits initialEdits() const;
    static QString maskedPassword(); // "******"
    bool savePassword() const;
    // "Save password": kept in the settings at once.
    void setSavePassword(bool on);

    // "Connect again": the edits become the network settings (the password unless it is
    // still masked), the settings are saved, and the attempt starts; attemptFinished tells
    // how it ended. Ignored while an attempt runs.
    void connectAgain(const Edits& edits);
    bool busy() const { return m_busy; }
    static QString failureMessage(); // "Check the parameters and network"

    // "Switch to local database": the settings file read again, network work off, saved,
    // the local database checked. The dialog then closes with OK.
    void switchToLocal();
    // "Switch to temporary local copy": until the program ends the working connection uses
    // the local copy "lcopy_" + AWP code on the local server; the settings file keeps the
    // network values. The dialog then closes with OK.
    void switchToTemporaryLocalCopy();

signals:
    void attemptFinished(bool connected);

private:
    void saveSettings();

    Tdbform& m_db;
    TOptionData& m_opt;
    QString m_awp;
    std::function<void(const TOptionData&)> m_save;
    std::function<void()> m_reload;
    bool m_busy = false;
};

}
