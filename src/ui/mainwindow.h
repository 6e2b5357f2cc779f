#pragma once

#include "db/boundsql.h"
#include "ui/measurementflow.h"

#include <QColor>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace tv {

struct CheckHooks;
struct TOptionData;
struct WorkstationSession;
class ActionColumn;
class DatabasePanel;
class DeviceConsoleStrip;
class DevicePanel;
class FirstStartOffer;
class FilterStrip;
class MainWindowLogic;
class PatientGrid;
class PatientListCursor;
class PatientListModel;
class PatientListQuery;
class ReviewWindow;
class SecretStore;
class ServerAwpPanel;
class Tdbform;

// The workstation's home window, captioned "ORTEN - TAVRIN": the patient list with its
// filter strip, search and selection, and the buttons that start every activity. The rules
// live in MainWindowLogic and the list rules; this window forwards events and shows state.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(WorkstationSession& session, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Connects the window to the database form and the settings, and opens the list.
    void attach(Tdbform& db, TOptionData& options, SecretStore* secrets, const QString& awpCode);
    // The steps of the database check that belong to the list and this window.
    void installCheckHooks(CheckHooks& hooks);

    // The lead's start-up line of the database state; replaced by the status line once a
    // database form is attached.
    void setDatabaseStatus(const QString& status);
    QString databaseStatus() const;
    void setDataFolder(const QString& folder);
    // The first command-line argument "file" arms the watch for a measurement request:
    // half a second later startFromFile() runs. The request file is looked for in
    // `executableFolder` first (see FileRegistration).
    void setFileWatchArmed(bool armed);
    bool fileWatchArmed() const { return m_fileWatchArmed; }
    void setExecutableFolder(const QString& folder) { m_executableFolder = folder; }
    // Reads "reg_in.ini", finds or adds its patient, puts the cursor on it, relabels the exit
    // button "Finish" and starts a measurement as "Measurement" does.
    void startFromFile();

    // "Measurement": a live measurement of the current patient, stored for review when it
    // succeeds (see run_measurement).
    void startMeasurement();
    const MeasurementOutcome& lastMeasurement() const { return m_lastMeasurement; }
    // A device for this run only (the demo's simulator); the settings keep their port.
    void setMeasurementPort(const MeasurementPort& port) { m_measurementPort = port; }
    // The demonstration's simulated device for this run: its port, and "DEMO" in the title.
    void setDemo(const MeasurementPort& port);
    bool demoRunning() const { return m_demoRunning; }

    // The offer over an empty database's list (add the first patient, try the demo, connect to
    // the network database); shown while the database holds no patient.
    FirstStartOffer* firstStartOffer() const { return m_firstStart; }
    // "Try the demo": asks for the simulated device (demoRequested), then adds a demonstration
    // patient and puts the cursor on it, ready for "Measurement".
    void tryDemo();

    // A second start asked for this window: show it, restore it and bring it forward.
    void bringToFront();

    // Reopens the list on the current filters (keeping the current patient when it is still there).
    void reloadList();

    PatientGrid* grid() const { return m_grid; }
    PatientListModel* model() const { return m_model; }
    MainWindowLogic* logic() const { return m_logic.get(); }
    QLineEdit* nameSearch() const { return m_searchName; }
    QLineEdit* dateSearch() const { return m_searchDate; }
    QString totalText() const;
    // A button of the right-hand column (see ActionColumn), "clearSelection" or "excel".
    QPushButton* button(const QString& name) const;
    bool categoryPanelShown() const;
    QString currentId() const;
    // True while a cursor move waits for the list's keys (see PatientListCursor).
    bool cursorPending() const;

    // Actions (buttons and keys), callable by tests.
    void toggleSelectionAt(int row);
    void clearSelection();
    void sortByColumn(int column);
    void openCard(const QString& id);
    // "Results", Enter and a double click on a patient: the review window on the current
    // patient's measurements ("Please add a card" with an empty list). Returns the window,
    // or null when none was opened; a second call while it is open does nothing.
    ReviewWindow* openResults();
    ReviewWindow* reviewWindow() const;
    void openFilterWindow();
    void toggleCategoryPanel();
    void useCategoryFilter();
    void useNoFilter();
    void showDatabasePanel(bool show);
    // The tiny button under the grid: the title row's colour from a colour dialog, its
    // number shown in a message. Kept for this session only.
    void chooseTitleColour();
    void setTitleRowColour(const QColor& colour);
    QColor titleRowColour() const { return m_titleColour; }
    // "Screenshots" (a documentation aid, hidden until Ctrl+Alt+S): pictures of every window
    // (see window_pictures()), each opened and closed in turn, into "pics" in the data
    // folder. Returns the files written.
    QStringList takeScreenshots();
    // Puts the cursor on the first patient once the list's keys are in, then runs `then`.
    void showFirstPatient(const std::function<void()>& then);

    // What the windows opened from here work on (null before attach()).
    Tdbform* database() const { return m_db; }
    TOptionData* options() const { return m_opt; }
    SecretStore* secrets() const { return m_secrets; }
    WorkstationSession& session() const { return m_session; }
    bool hasDatabasePanel() const { return m_databasePanel != nullptr; }

    // "Device": opens the device panel when the device answers. Ctrl+X shows or hides the
    // device's console strip.
    void openDevicePanel();
    void toggleDeviceConsole();
    // The panel and the strip shown as they are before the device answers (pictures).
    void showDevicePanelPage(bool show);
    DevicePanel* devicePanel() const { return m_devicePanel; }
    DeviceConsoleStrip* deviceConsole() const { return m_deviceConsole; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

signals:
    // The demo's simulated device is wanted; the receiver starts it and calls setDemo.
    void demoRequested();

private:
    void buildFirstStartOffer();
    void refreshFirstStartOffer();

    QWidget* buildLeft(QWidget* parent);
    QWidget* buildCategoryPanel(QWidget* parent);
    void buildServerPanel();
    void buildDevicePanel(Tdbform& db, TOptionData& options);
    // The button column, or the server panel where it stands in for it.
    QWidget* homeSidePage() const;
    void openManual(bool general);
    void refreshCounts();
    void refreshButtons();
    void fillCategoryPanel();
    void showPopup(const QPoint& globalPos);
    void deleteCurrentPatient();
    void onRefreshTimer();
    void searchByName(const QString& text);
    void searchByDate(const QString& text);

    WorkstationSession& m_session;
    Tdbform* m_db = nullptr;
    TOptionData* m_opt = nullptr;
    SecretStore* m_secrets = nullptr;
    std::unique_ptr<PatientListQuery> m_query;
    std::unique_ptr<MainWindowLogic> m_logic;
    PatientListModel* m_model = nullptr;
    QString m_sortOrder; // " ORDER BY ..." of the last title click; empty for the list's own order

    QLabel* m_status;
    QLabel* m_dataFolder;
    QLabel* m_clock;
    QLabel* m_lastRefreshed;
    QLineEdit* m_total;
    FilterStrip* m_filterStrip;
    PatientGrid* m_grid;
    QWidget* m_categoryPanel;
    QLineEdit* m_catDiagnosis;
    QLineEdit* m_catCategory;
    QLineEdit* m_catNotes;
    QComboBox* m_catCombo;
    QLineEdit* m_searchName;
    QLineEdit* m_searchDate;
    QStackedWidget* m_side;
    DatabasePanel* m_databasePanel = nullptr;
    DevicePanel* m_devicePanel = nullptr;
    DeviceConsoleStrip* m_deviceConsole = nullptr;
    ServerAwpPanel* m_serverPanel = nullptr;
    QLabel* m_emptyHint = nullptr;
    FirstStartOffer* m_firstStart = nullptr;
    bool m_demoRunning = false;
    int m_remainingMs = 0;
    ActionColumn* m_actions = nullptr;
    QMap<QString, QPushButton*> m_extraButtons;
    QTimer* m_refresh;
    bool m_cardOpen = false;
    bool m_fileWatchArmed = false;
    QString m_executableFolder;
    QColor m_titleColour;
    PatientListCursor* m_cursor = nullptr;
    QPointer<ReviewWindow> m_review;
    MeasurementPort m_measurementPort;
    MeasurementOutcome m_lastMeasurement;
};

}
