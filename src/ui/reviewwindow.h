#pragma once

#include "screens/reviewlogic.h"

#include <QWidget>

#include <array>
#include <functional>

#include <map>
#include <memory>

class QComboBox;
class QLineEdit;
class QLabel;
class QMenu;
class QPushButton;
class QShortcut;
class QTabWidget;
class QTableWidget;
class QTimer;

namespace tv {

struct TOptionData;
struct WorkstationSession;
class CorrectionPanels;
class OscillogramView;
class PlaybackPanel;
class ReviewTextLists;
class Tdbform;

// The review window `TAVCompute`, captioned "Results": the session patient's measurements
// as a table ("Results table") and one at a time with its oscillogram and results ("Signal
// analysis"). Every rule is ReviewLogic's; this window forwards buttons and keys and shows
// what the logic holds.
class ReviewWindow : public QWidget {
    Q_OBJECT
public:
    ReviewWindow(Tdbform& db, TOptionData& options, WorkstationSession& session, QWidget* parent = nullptr);
    ~ReviewWindow() override;

    // Opens the session patient's list on its last measurement (the analysis page when
    // there is one). False when the list cannot be read.
    bool open();
    // Opens right after a measurement (show the window first: the logic's messages are shown
    // over it): analysed, checked, stored or kept as the logic decides, then shown with its
    // advice. The result tells the measurement window its advice marks and whether the
    // review closes at once (a monitoring cycle).
    OpenFreshResult openFresh(FreshMeasurement fresh, const std::function<void(const TParm&)>& handOver = {});

    ReviewLogic& logic() { return *m_logic; }
    OscillogramView* chart() const { return m_chart; }
    QTabWidget* pages() const { return m_pages; }
    QTableWidget* measurementTable() const { return m_list; }
    QTableWidget* resultTable() const { return m_results; }
    // "first", "prior", "next", "last", "delete", "recompute", "protocol", "back"; the marker
    // correction's "correct", "useCorrection", "backCorrection", "cancelCorrection"; the
    // manual input's "manual", "useManual", "backManual", "cancelManual".
    // "play" starts and stops the playback.
    QPushButton* button(const QString& name) const;
    QString positionText() const;
    QString versionText() const;
    QString pressureText() const;
    // Whether the list page is on show; false on the analysis page.
    bool onListPage() const;
    CorrectionPanels* corrections() const { return m_corrections; }
    PlaybackPanel* playback() const { return m_playback; }

    // Actions, also callable by tests.
    void showMeasurement(int n);  // 1-based, on the analysis page
    void deleteShown();           // asks "Confirm deleting"
    void recomputeShown();
    void recomputeAll();
    // "Play": plays the shown measurement's oscillation back on the strip, or stops it.
    void togglePlayback();

signals:
    void closed();
    // "Measure": the review has closed and the patient `id` is to be measured.
    void measureRequested(const QString& id);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildListPage();
    QWidget* buildAnalysisPage();
    QWidget* buildResultsPanel(QWidget* parent);
    void refresh();
    void refreshHeader();
    void refreshList();
    void refreshResults();
    void refreshChart();
    void refreshButtons();
    void onPageChanged(int page);
    void stopPlayback();
    void showChartMenu(const QPoint& at);
    QPushButton* addButton(const QString& name, const QString& caption, QWidget* parent);

    std::unique_ptr<ReviewLogic> m_logic;
    WorkstationSession& m_session;
    TOptionData& m_opt;

    QLabel* m_patient;
    QLabel* m_body;
    QLabel* m_missingCard;
    QLabel* m_critical;
    QComboBox* m_normativeSet;
    QTabWidget* m_pages;
    QTableWidget* m_list;
    OscillogramView* m_chart;
    QTableWidget* m_results;
    QLineEdit* m_date = nullptr;
    QLineEdit* m_time = nullptr;
    QLabel* m_pressure;
    QLabel* m_rate;
    QLabel* m_version;
    QLabel* m_assessment;
    QLabel* m_position;
    QLabel* m_empty;
    QMenu* m_chartMenu;
    QLabel* m_amplitude;
    CorrectionPanels* m_corrections = nullptr;
    PlaybackPanel* m_playback = nullptr;
    int m_playedNumber = 0;       // the measurement the playback started on, 0: none
    ReviewTextLists* m_texts = nullptr;
    QLabel* m_advice = nullptr;
    QString m_freshName;          // "< Not registered >" for the anonymous patient
    bool m_freshNavigation = true;
    QPushButton* m_averageSquare = nullptr;
    QLabel* m_averageLabel = nullptr;
    QTimer* m_blink;
    QShortcut* m_nextKey;
    QShortcut* m_priorKey;
    std::map<QString, QPushButton*> m_buttons;
    bool m_busy = false;          // a recompute-all is running
    bool m_closeRequested = false; // closing waits for it to stop
};

}
