#pragma once

#include "screens/dataanalysislogic.h"
#include "screens/rightdragtracker.h"

#include <QMap>
#include <QWidget>

#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QTimeEdit;

namespace tv {

class MainWindow;
class OscillogramView;
struct TOptionData;
struct WorkstationSession;
class Tdbform;

// "Data Analysis": the measurements of the current patient (or of every selected patient)
// with the patient panel, the oscillogram of the current row, daily averaging and the
// buttons of every evaluation. The rules are DataAnalysisLogic's.
class DataAnalysisWindow : public QWidget {
    Q_OBJECT
public:
    DataAnalysisWindow(Tdbform& db, TOptionData& options, WorkstationSession& session, QWidget* parent = nullptr);
    ~DataAnalysisWindow() override;

    // Loads the list; false when there is nothing to show (the window is then not shown).
    bool open();

    DataAnalysisLogic& logic() { return m_logic; }
    QTableWidget* grid() const { return m_grid; }
    // "protocol", "averaged", "statistic", "dynamic", "graphs", "diagrams", "distribution",
    // "schemes", "excel", "clearSelection", "back".
    QPushButton* button(const QString& name) const;
    QCheckBox* averageBox() const { return m_average; }
    OscillogramView* oscillogram() const { return m_osc; }
    int currentRow() const;

    // Actions, callable by tests.
    void toggleCurrent();               // Space and the right button
    void deleteCurrent();               // Ctrl+D, asks "Confirm deleting"
    void setDailyAverage(bool on);      // "Average "
    void printStatistics();             // "Statistic protocol"
    void printDiagrams();               // "Diagrams"
    void openGraphs();                  // "Graphs"
    void openDistribution();            // "Distribution"
    // "Send to MS Excel": the spreadsheet export (not built yet; the button is disabled).
    void sendToExcel();

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillGrid();
    void refreshRow();
    void refreshSelectionColours();
    void refreshButtons();
    void showOscillogram(int row);
    QPushButton* addButton(const QString& name, const char* caption);

    DataAnalysisLogic m_logic;
    Tdbform& m_db;
    TOptionData& m_opt;
    WorkstationSession& m_session;
    QLabel* m_patient = nullptr;
    QLabel* m_details = nullptr;
    QLabel* m_conditions = nullptr;
    QTableWidget* m_grid = nullptr;
    OscillogramView* m_osc = nullptr;
    QTimeEdit* m_from = nullptr;
    QTimeEdit* m_till = nullptr;
    QCheckBox* m_average = nullptr;
    QMap<QString, QPushButton*> m_buttons;
    QList<int> m_columns; // parameter of each grid column after the fixed ones
    int m_fixedColumns = 0;
    RightDragTracker m_drag;
};

} // namespace tv
