#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

namespace tv {

// One running workstation per user and data folder. The first start listens on a local
// socket; a later start finds it, asks it to show, restore and raise its main window, and
// then ends. A socket left behind by a crashed run is recognised (nobody answers) and taken over.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& dataFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when another instance answered and was asked to raise its window.
    bool activateRunningInstance(int timeoutMs = 2000);
    // Starts listening; false when the socket cannot be created.
    bool listen();

    QString serverName() const { return m_name; }

signals:
    void activationRequested();

private:
    void onNewConnection();

    QString m_name;
    std::unique_ptr<QLocalServer> m_server;
};

}
