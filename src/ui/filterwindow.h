/*
 * Declares the filtration dialog over FilterWindowLogic. The accessors expose the logic and the
 * editing widgets, and clickRow and switchTo are public so tests can drive the dialog directly.
 * The dialog keeps a reference to the caller's database, which must outlive it.
 */
#pragma once

#include "screens/filterwindowlogic.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class QTimeEdit;
class QWidget;

namespace tv {

struct TOptionData;
class Tdbform;

// The filter window ("Filtration"): edits the patient and measurement filters through
// FilterWindowLogic and shows its state.
class FilterWindow : public QDialog {
    Q_OBJECT
public:
    FilterWindow(Tdbform& db, TOptionData& options, TFilterLists& filters, QWidget* parent = nullptr);

    FilterWindowLogic& logic() { return m_logic; }
    QTableWidget* grid() const { return m_grid; }
    QComboBox* fieldCombo() const { return m_field; }
    QComboBox* operatorCombo() const { return m_oper; }
    QComboBox* connectorCombo() const { return m_connector; }
    QLineEdit* valueEdit() const { return m_value; }
    QListWidget* fileList() const { return m_files; }

    // Forwarded clicks, also used by tests.
    void clickRow(int gridRow);
    void switchTo(FilterMode mode);

private:
    void refreshGrid();
    void showWorkingRow();
    void refreshFiles();
    void saveFilter();
    void loadSelectedFilter();
    void deleteSelectedFilter();

    Tdbform& m_db;
    FilterWindowLogic m_logic;
    QWidget* m_header;
    QPushButton* m_patients;
    QPushButton* m_measurements;
    QTableWidget* m_grid;
    QComboBox* m_connector;
    QComboBox* m_field;
    QComboBox* m_oper;
    QLineEdit* m_value;
    QCheckBox* m_daily;
    QTimeEdit* m_start;
    QTimeEdit* m_end;
    QListWidget* m_files;
    // True while the window sets the combos itself. Their change handlers then skip writing to the
    // logic.
    bool m_updating = false;
};

}
