#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QStackedWidget;
class QTableWidget;

namespace tv {

class MonitorSetupLogic;

// "Monitoring mode setup": the ten channels, the current channel's editors, the patient and
// alarm-filter panels and the log. Thin: every rule is MonitorSetupLogic's.
class MonitorSetupWindow : public QDialog
{
    Q_OBJECT

public:
    MonitorSetupWindow(MonitorSetupLogic& logic, QWidget* parent = nullptr);

protected:
    // Delete in the conditions box deletes the chosen entry.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void refreshEditors();
    void refreshPatients();
    void showAlarmPanel();
    void eraseCurrent();

    MonitorSetupLogic& m_logic;
    QTableWidget* m_grid;
    QStackedWidget* m_pages;
    QComboBox* m_port;
    QComboBox* m_type;
    QComboBox* m_interval;
    QComboBox* m_stop;
    QComboBox* m_count;
    QComboBox* m_conditions;
    QComboBox* m_norms;
    QComboBox* m_average;
    QComboBox* m_graphs;
    QComboBox* m_results;
    QComboBox* m_trends;
    QCheckBox* m_delayed;
    QLineEdit* m_search;
    QLabel* m_countdown;
    QTableWidget* m_found;
    QListWidget* m_filters;
    QTableWidget* m_preview;
    QPlainTextEdit* m_log;
    bool m_filling = false;
};

} // namespace tv
