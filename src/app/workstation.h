#pragma once

#include "core/optiondata.h"
#include "core/reqs.h"

#include <QStringList>
#include <functional>
#include <memory>

namespace tv {

class DemoDevice;
class MainWindow;
class PrivateServer;
class ProgressWindow;
class SecretStore;
class SingleInstance;
class Tdbform;
struct WorkstationSession;

// The composition root: creates the services in their fixed order (settings, translation,
// single instance, database, windows) and owns them for the whole run.
class Workstation {
public:
    explicit Workstation(QStringList arguments);
    ~Workstation();

    // Runs the start-up sequence up to the message loop. Returns -1 when the program goes
    // on into the loop, otherwise the exit status (0 after handing over to a running instance).
    int start();
    // After the message loop: what closing the main window does, if it is still open.
    void shutdown();

    MainWindow* mainWindow() const { return m_mainWindow.get(); }
    TOptionData& options() { return m_options; }
    const TReqs& requisites() const { return m_reqs; }
    const QString& dataFolder() const { return m_dataFolder; }

private:
    // Connects the database at start-up; false when the user gave up connecting and the
    // program must end.
    bool connectDatabase(QString& status);
    // `--screenshots DIR`: pictures of every window on the first patient, then the end.
    void takePicturesAndQuit();
    // Starts the demo's simulated device for this run and hands its port to the main window;
    // tells why when it cannot.
    void startDemo();
    // A message for the user: a message window, or the log in a run for pictures.
    void tell(const QString& text) const;

    QStringList m_arguments;
    QString m_dataFolder;
    QString m_picturesFolder; // `--screenshots DIR`
    TOptionData m_options;
    TReqs m_reqs;
    std::unique_ptr<SecretStore> m_secrets;
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<ProgressWindow> m_progress;
    std::unique_ptr<PrivateServer> m_server; // released after the connections below close
    std::unique_ptr<Tdbform> m_db;
    // What the windows share; made before them and released after them.
    std::unique_ptr<WorkstationSession> m_session;
    std::unique_ptr<MainWindow> m_mainWindow;
    // `--demo`: the simulated device the measurements of this run use.
    std::unique_ptr<DemoDevice> m_demo;
};

}
