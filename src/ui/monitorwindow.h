#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace tv {

class MonitorAlertWindow;
class MonitorTrendView;
class MonitorWindowLogic;
class SecretStore;
class Tdbform;
struct TOptionData;

// The monitoring window: the channel grid, the current channel's results table and trends,
// the buttons, the clock and "Paused". Every rule is the logic's; this forwards and shows.
class MonitorWindow : public QWidget
{
    Q_OBJECT

public:
    // A window of its own with its run on the workstation's serial ports. "Settings" opens
    // the set-up window (the run is stopped first).
    MonitorWindow(Tdbform& db, TOptionData& options, SecretStore* secrets, QWidget* parent = nullptr);
    ~MonitorWindow() override;

    MonitorWindowLogic& logic() { return *m_logicOwned; }

    // Asks whether to resume the channels that were running; called once after showing.
    void offerResume();
    void refresh();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void refreshGrid();
    void refreshResults();
    void refreshMessages();

    void openSetup();

    Tdbform& m_db;
    TOptionData& m_opt;
    SecretStore* m_secrets;
    MonitorWindowLogic* m_logicOwned;
    MonitorWindowLogic& m_logic;
    QTimer m_timer;
    QLabel* m_clock;
    QLabel* m_paused;
    QLabel* m_pressure;
    QLabel* m_hours;
    QLabel* m_minutes;
    QPushButton* m_start;
    QPushButton* m_stop;
    QPushButton* m_setLevel;
    QTableWidget* m_grid;
    QTableWidget* m_results;
    std::array<MonitorTrendView*, 3> m_trends{};
    std::array<QComboBox*, 3> m_graphChoices{};
    QPointer<MonitorAlertWindow> m_alert;
    bool m_informationShown = false;
    bool m_closing = false;
};

} // namespace tv
