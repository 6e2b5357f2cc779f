#include "app/workstation.h"
#include "app/demodevice.h"
#include "core/datafolder.h"
#include "core/quitonsignal.h"
#include "core/secretstore.h"
#include "core/singleinstance.h"
#include "core/translation.h"
#include "db/localcopy.h"
#include "db/opendatabase.h"
#include "db/pendingstore.h"
#include "db/privateserver.h"
#include "db/serverwatchdog.h"
#include "db/tdbform.h"
#include "screens/workstationsession.h"
#include "ui/connectdialog.h"
#include "ui/greetingwindow.h"
#include "ui/questionwindow.h"
#include "ui/mainwindow.h"
#include "ui/progresswindow.h"
#include "ui/splashwindow.h"
#include "ui/windowpictures.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMainWindow>
#include <QPointer>
#include <QTextStream>
#include <QTimer>
#include <QLoggingCategory>

// Quiet unless enabled (QT_LOGGING_RULES="tavrin.startup=true"); tests follow start-up by it.
Q_LOGGING_CATEGORY(startupLog, "tavrin.startup", QtWarningMsg)

namespace tv {

namespace {

// Tells the log (when tavrin.startup is on) which modal window has opened, so a test can
// act while one is up.
class ModalWindowLog : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w->isWindow() && w->isModal())
                qCInfo(startupLog) << "modal window shown:" << w->metaObject()->className();
        }
        return false;
    }
};

// Writes a picture of the first real window (the greeting or the main window, not the
// splash) to a file, once it has been drawn: the run script shows it where no display is.
class FirstWindowPicture : public QObject {
public:
    FirstWindowPicture(QString path, QObject* parent)
        : QObject(parent)
        , m_path(std::move(path))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_taken || event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        if (!w->isWindow() || !(qobject_cast<QDialog*>(w) || qobject_cast<QMainWindow*>(w)))
            return false;
        m_taken = true;
        QPointer<QWidget> window(w);
        QTimer::singleShot(500, this, [this, window] {
            if (window && window->grab().save(m_path))
                qCInfo(startupLog) << "first window picture:" << m_path;
        });
        return false;
    }

private:
    QString m_path;
    bool m_taken = false;
};

// The local copy brought in line with the network database (download, then upload), with
// the progress window showing each step.
void sync_local_copy(Tdbform& db, const QString& awpCode, ProgressWindow& window)
{
    LocalCopyProgress progress;
    progress.begin = [&window](const QString& caption, int total) {
        window.setCaption(caption);
        window.setRange(0, total);
        window.setValue(0, 0);
        window.show();
    };
    progress.step = [&window](int done) { window.setValue(0, done); };
    progress.end = [&window] { window.hide(); };
    refresh_local_copy(db, awpCode, progress);
    upload_local_copy(db, awpCode, progress);
}

QString option_value(const QStringList& arguments, const QString& name)
{
    for (int i = 0; i < arguments.size(); ++i) {
        if (arguments.at(i) == name && i + 1 < arguments.size())
            return arguments.at(i + 1);
        if (arguments.at(i).startsWith(name + QLatin1Char('=')))
            return arguments.at(i).mid(name.size() + 1);
    }
    return {};
}

}

Workstation::Workstation(QStringList arguments)
    : m_arguments(std::move(arguments))
{
}

Workstation::~Workstation()
{
    // Connections close before the private server they talk to is released.
    m_db.reset();
    m_server.reset();
}

int Workstation::start()
{
    if (startupLog().isInfoEnabled())
        qApp->installEventFilter(new ModalWindowLog(qApp));
    const QString picture = option_value(m_arguments, QStringLiteral("--first-window-picture"));
    m_picturesFolder = option_value(m_arguments, QStringLiteral("--screenshots"));
    if (!picture.isEmpty())
        qApp->installEventFilter(new FirstWindowPicture(picture, qApp));

    // The application and its title.
    QApplication::setApplicationName(QStringLiteral("Таврин"));
    QApplication::setOrganizationName(QStringLiteral("tavrin"));

    // Settings from the data folder, with the factory files copied in where missing.
    const QString exeFolder = QFileInfo(m_arguments.value(0)).absolutePath();
    m_dataFolder = resolve_data_folder(home_argument(m_arguments), exeFolder);
    const bool firstStart = !QFileInfo::exists(QDir(m_dataFolder).filePath(QStringLiteral("config")));
    install_factory_files(m_dataFolder);
    m_secrets = std::make_unique<SecretStore>(m_dataFolder);
    load_settings(m_options, m_dataFolder, m_secrets.get());
    if (firstStart)
        m_options.Language = first_start_language(QLocale::system());
    QApplication::setApplicationName(application_title(m_options.Language));

    // The interface language.
    select_language(m_options.Language);

    // One workstation per user and data folder: hand over to a running one.
    m_instance = std::make_unique<SingleInstance>(m_dataFolder);
    if (m_instance->activateRunningInstance()) {
        // A run for pictures must not pass for one: its folder would stay empty.
        if (!m_picturesFolder.isEmpty()) {
            qCWarning(startupLog) << "another workstation runs on this data folder; no pictures taken";
            return 1;
        }
        qCInfo(startupLog) << "handed over to the running instance";
        return 0;
    }
    m_instance->listen();

    // Progress window and requisites.
    m_progress = std::make_unique<ProgressWindow>();
    load_requisites(m_reqs, m_dataFolder);

    // The database: the private server, the connection and its check, then the measurements
    // left pending last time.
    QString databaseStatus;
    if (!connectDatabase(databaseStatus))
        return 0;
    // A termination signal that came while the server started or a start-up message was
    // up ends the program here; it is not carried on into the windows.
    if (termination_requested())
        return termination_exit_status();
    qCInfo(startupLog) << "database:" << databaseStatus;

    // The windows, with the splash telling what is being created.
    m_session = std::make_unique<WorkstationSession>();
    m_mainWindow = std::make_unique<MainWindow>(*m_session);
    m_mainWindow->setDatabaseStatus(databaseStatus);
    m_mainWindow->setDataFolder(m_dataFolder);
    // The list opens on the database connected above; later checks (another database, the
    // filter window) reopen it through the hooks.
    m_mainWindow->attach(*m_db, m_options, m_secrets.get(), m_reqs.armcode);
    if (m_arguments.contains(QStringLiteral("--demo")))
        startDemo();
    // The first start's "Try the demo" asks for the same device.
    QObject::connect(m_mainWindow.get(), &MainWindow::demoRequested, m_mainWindow.get(), [this] { startDemo(); });
    CheckHooks hooks;
    m_mainWindow->installCheckHooks(hooks);
    hooks.refreshLocalCopy = [this] { sync_local_copy(*m_db, m_reqs.armcode, *m_progress); };
    m_db->set_hooks(std::move(hooks));
    QObject::connect(m_instance.get(), &SingleInstance::activationRequested, m_mainWindow.get(), [this] {
        qCInfo(startupLog) << "raise requested";
        m_mainWindow->bringToFront();
    });
    SplashWindow splash;
    splash.show();
    for (const QString& step : SplashWindow::creationSteps())
        splash.setStatus(step);
    splash.showAlmostReady();

    // The greeting (not in a run for pictures, which nobody watches).
    if (m_options.show == 1 && m_picturesFolder.isEmpty()) {
        splash.hide();
        GreetingWindow greeting(true);
        greeting.exec();
        if (termination_requested())
            return termination_exit_status();
        if (!greeting.showAtStart()) {
            m_options.show = 0;
            save_settings(m_options, m_secrets.get());
        }
    }

    // Into the main window; "file" arms the watch for a measurement request.
    splash.hide();
    m_mainWindow->setExecutableFolder(QFileInfo(m_arguments.value(0)).absolutePath());
    m_mainWindow->setFileWatchArmed(m_arguments.value(1) == QLatin1String("file"));
    if (termination_requested())
        return termination_exit_status();
    m_mainWindow->show();
    qCInfo(startupLog) << "main window shown";
    if (!m_picturesFolder.isEmpty())
        QTimer::singleShot(0, m_mainWindow.get(), [this] { takePicturesAndQuit(); });
    return -1;
}

void Workstation::startDemo()
{
    // Measurements of this run go to the simulated device; the settings keep their port.
    auto demo = std::make_unique<DemoDevice>();
    QString error;
    if (!demo->start(QCoreApplication::applicationDirPath(), &error)) {
        tell(QStringLiteral("Demo: ") + error);
        return;
    }
    m_demo = std::move(demo);
    m_mainWindow->setDemo(MeasurementPort{m_demo->port()});
    qCInfo(startupLog).noquote() << "demo: simulated device on" << m_demo->port();
}

void Workstation::takePicturesAndQuit()
{
    m_mainWindow->showFirstPatient([this] {
        const WindowPicturesResult pictures = take_window_pictures(*m_mainWindow, m_picturesFolder, "PNG");
        QTextStream out(stdout);
        for (const QString& file : pictures.written)
            out << file << '\n';
        out.flush();
        for (const QString& file : pictures.failed)
            qCWarning(startupLog).noquote() << "picture not written:" << file;
        QCoreApplication::exit(pictures.failed.isEmpty() && !pictures.written.isEmpty() ? 0 : 1);
    });
}

void Workstation::shutdown()
{
    // After a termination signal the main window is still open: close it as the user would,
    // so its exit work (settings, selections) is done.
    if (m_mainWindow && m_mainWindow->isVisible())
        m_mainWindow->close();
    qCInfo(startupLog) << "shut down";
}

void Workstation::tell(const QString& text) const
{
    // A run for pictures has nobody to click a message away: it goes to the log instead.
    if (m_picturesFolder.isEmpty())
        show_message(text);
    else
        qCWarning(startupLog).noquote() << text;
}

bool Workstation::connectDatabase(QString& status)
{
    m_db = std::make_unique<Tdbform>(m_options);
    // The first check already brings the local copy in line; the windows' hooks come later.
    CheckHooks checkHooks;
    checkHooks.refreshLocalCopy = [this] { sync_local_copy(*m_db, m_reqs.armcode, *m_progress); };
    m_db->set_hooks(std::move(checkHooks));
    OpenDatabaseHooks hooks;
    hooks.showMessage = [this](const QString& text) { tell(text); };
    hooks.saveSettings = [this] { save_settings(m_options, m_secrets.get()); };
    hooks.awpCode = m_reqs.armcode;
    hooks.secrets = m_secrets.get();
    if (m_picturesFolder.isEmpty())
        hooks.connectDialog = [this] {
            ConnectDialog dialog(
                *m_db, m_options, m_reqs.armcode,
                [this](const TOptionData& saved) { save_settings(saved, m_secrets.get()); },
                [this] {
                    const QString folder = m_options.programFolder;
                    load_settings(m_options, folder, m_secrets.get());
                });
            return dialog.exec() == QDialog::Accepted;
        };
    const OpenDatabaseResult opened = open_database(*m_db, m_server, m_options, hooks);
    // Should this program be killed, its private server must not keep running for nobody.
    QString watchError;
    if (m_server && !start_server_watchdog(*m_server, 2, &watchError))
        qCWarning(startupLog) << "private database server watchdog:" << watchError;
    if (opened.quit)
        return false;
    if (!opened.connected) {
        qCWarning(startupLog) << "database not connected:" << opened.error;
        status = translate("Database not connected");
    } else {
        const QString kind = m_options.networking == 1 ? translate("Network database") : translate("Local database");
        status = kind + QStringLiteral(": ") + m_db->databaseName();
    }
    qCInfo(startupLog) << "pending measurements stored:" << opened.pendingStored << "still pending:" << opened.pendingLeft;
    // Kept measurements are the user's data: he hears how many still wait, here and in the
    // status line, until they are stored.
    if (opened.pendingLeft > 0) {
        const QString notice = pending_notice(opened.pendingLeft);
        status += QStringLiteral(" — ") + notice;
        tell(notice);
    }
    return true;
}

}
