#pragma once

#include "db/patientliststatement.h"
#include "db/tbmarks.h"
#include "db/tdbform.h"
#include "db/txfilter.h"

#include <QDate>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <memory>

namespace tv {

struct TOptionData;

// What the reports need of each selected patient.
struct SelectedPatient {
    QString id;
    QDate b_date; // invalid when not recorded
    double weight = 0;
    int height = 0;
    QString sex;
};
struct SelectedPatientsTable {
    QList<SelectedPatient> rows;
    bool incomplete = false; // a selected patient lacks height, weight, birth date or sex (or is gone)
};

// The patient list of the main window: builds its statement from the settings, the filters
// and the workstation code, keeps the fragments other lists reuse (measurement join,
// message join, selection condition, unordered statement) and holds the open result set.
class PatientListQuery {
public:
    PatientListQuery(TOptionData& options, TFilterLists& filters, Selections& selections);
    ~PatientListQuery();
    PatientListQuery(const PatientListQuery&) = delete;
    PatientListQuery& operator=(const PatientListQuery&) = delete;

    // The workstation (AWP) code of the requisites.
    void setAwpCode(const QString& code) { m_awpCode = code; }
    const QString& awpCode() const { return m_awpCode; }

    // Builds the statement for the current filters and keeps its fragments.
    const PatientListStatement& build(const QDate& today = QDate::currentDate());
    // Builds and opens the list. On failure the statement goes to the SQL error log, the
    // list stays closed and false is returned.
    bool open(Tdbform& db, const QDate& today = QDate::currentDate());
    // Builds the statement and opens `count` rows of the list from row `offset` on. A grid
    // showing a long list fetches it page by page, so the whole list never has to travel
    // before its first rows appear.
    bool openPage(Tdbform& db, int offset, int count, const QDate& today = QDate::currentDate());
    void close();
    bool isOpen() const { return m_rows != nullptr; }
    // The open result set, or nullptr.
    QSqlQuery* rows() { return m_rows.get(); }

    const PatientListStatement& statement() const { return m_statement; }
    const MeasurementJoin& join() const { return m_statement.join; }
    const BoundSql& selectionCondition() const { return m_selection; }
    const SelectedPatientsTable& selectedPatients() const { return m_selectedPatients; }

    // Rebuilds the selection condition and the measurement join from the current selection
    // and measurement filter, and reads the selected patients' table.
    void rebuild_selection_condition(Tdbform& db);
    // Clears the measurement join (no filter in force).
    void clear_join();

    // Loads the filter file named by `filterfile`; on any error both lists are empty.
    bool load_saved_filter();
    // Loads "pb" and "mb"; an error in either clears both.
    bool load_selections();

    // The steps of the database check this list owns: close the list and clear the
    // selections, load the saved filter, open the list and load the selections, close the list.
    void installHooks(CheckHooks& hooks, Tdbform& db);

    // After the filter window has closed: save the filters under `filterfile` when
    // `usefilter` = 1, rebuild or clear the join fragments, run the database check (which
    // reopens the list). Returns false while daily averaging is on: the main window's
    // "Measurement" and "Results" buttons are then disabled.
    bool after_filter_window(Tdbform& db);

private:
    bool run(Tdbform& db, const BoundSql& st);

    TOptionData& m_opt;
    TFilterLists& m_filters;
    Selections& m_selections;
    QString m_awpCode;
    PatientListStatement m_statement;
    BoundSql m_selection;
    SelectedPatientsTable m_selectedPatients;
    std::unique_ptr<QSqlQuery> m_rows;
};

}
