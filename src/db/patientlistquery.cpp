/*
 * Holds the main window's patient list. Each open rebuilds the statement from the settings,
 * filters and workstation code, then opens a result set of its own through Tdbform. The selection
 * condition and measurement join are rebuilt separately after the filter window, and the selected
 * patients' details are read then on the temp work query. installHooks gives the database check
 * closures that capture this object, so it must outlive every use of those hooks.
 */
#include "db/patientlistquery.h"

#include "core/optiondata.h"
#include "db/filterfile.h"

#include <QHash>
#include <algorithm>
#include <QSqlResult>

namespace tv {

PatientListQuery::PatientListQuery(TOptionData& options, TFilterLists& filters, Selections& selections)
    : m_opt(options)
    , m_filters(filters)
    , m_selections(selections)
{
}

PatientListQuery::~PatientListQuery() = default;

const PatientListStatement& PatientListQuery::build(const QDate& today)
{
    m_statement = build_patient_list_statement(m_opt, m_awpCode, m_filters, today);
    return m_statement;
}

bool PatientListQuery::open(Tdbform& db, const QDate& today)
{
    // The old result set is released before the statement is rebuilt and run; if the run fails,
    // the list stays closed.
    close();
    build(today);
    return run(db, m_statement.list.ordered());
}

bool PatientListQuery::openPage(Tdbform& db, int offset, int count, const QDate& today)
{
    close();
    build(today);
    return run(db, m_statement.list.page(offset, count));
}

bool PatientListQuery::run(Tdbform& db, const BoundSql& st)
{
    // A result set of its own: the work queries keep running while the list is read.
    m_rows = db.open_result(st);
    return m_rows != nullptr;
}

void PatientListQuery::close()
{
    m_rows.reset();
}

void PatientListQuery::rebuild_selection_condition(Tdbform& db)
{
    m_selection = build_selection_condition(m_selections.patients);
    m_statement.join = measurement_join(m_filters.measurements);
    m_selectedPatients = {};
    const TBmarks& sel = m_selections.patients;
    if (sel.isEmpty())
        return;

    // One placeholder per selected id: three selected patients give "IN (?,?,?)" with their ids
    // bound in the selection's order.
    QString sql = QStringLiteral("SELECT id, b_date, weight, height, sex FROM `adpatient` WHERE id IN (");
    QVariantList ids;
    for (qsizetype i = 0; i < sel.size(); ++i) {
        sql += i ? QStringLiteral(",?") : QStringLiteral("?");
        ids << sel.at(i);
    }
    sql += QLatin1Char(')');
    QHash<QString, SelectedPatient> found;
    // If the query fails, found stays empty, so every selected id below counts as missing and the
    // table is marked incomplete.
    if (db.run_sql(sql, true, ids)) {
        QSqlQuery& q = db.query(WorkQuery::temp);
        while (q.next()) {
            SelectedPatient p;
            p.id = q.value(0).toString();
            p.b_date = q.value(1).toDate();
            p.weight = q.value(2).toDouble();
            p.height = q.value(3).toInt();
            p.sex = q.value(4).toString().trimmed();
            found.insert(p.id, p);
        }
    }
    // Rows follow the selection's order, not the server's. An id the server did not return is left
    // out but marks the table incomplete; a found row lacking a detail is kept and also marks it.
    for (const QString& id : sel.ids()) {
        const auto it = found.constFind(id);
        if (it == found.constEnd()) {
            m_selectedPatients.incomplete = true;
            continue;
        }
        const SelectedPatient& p = *it;
        if (!p.b_date.isValid() || p.weight <= 0 || p.height <= 0 || p.sex.isEmpty())
            m_selectedPatients.incomplete = true;
        m_selectedPatients.rows.append(p);
    }
}

void PatientListQuery::clear_join()
{
    m_statement.join = {};
}

bool PatientListQuery::load_saved_filter()
{
    return load_filter(filter_file_path(m_opt.programFolder, m_opt.filterfile), m_filters);
}

bool PatientListQuery::load_selections()
{
    // The && skips the measurement file once the patient file fails, and both selections are then
    // cleared anyway.
    const bool ok = load_selection(m_selections.patients, m_opt.programFolder, kPatientSelectionFile)
        && load_selection(m_selections.measurements, m_opt.programFolder, kMeasurementSelectionFile);
    if (!ok) {
        m_selections.patients.clear();
        m_selections.measurements.clear();
    }
    return ok;
}

void PatientListQuery::installHooks(CheckHooks& hooks, Tdbform& db)
{
    hooks.clearSelections = [this] {
        // The open list belongs to the connection the check is about to drop.
        close();
        m_selections.patients.clear();
        m_selections.measurements.clear();
    };
    hooks.loadFilter = [this] { load_saved_filter(); };
    // db is captured by reference, so the Tdbform must stay alive for as long as this hook can be
    // called.
    hooks.openPatientList = [this, &db] {
        open(db);
        load_selections();
    };
    hooks.closeLists = [this] { close(); };
}

bool PatientListQuery::after_filter_window(Tdbform& db)
{
    if (m_opt.usefilter == 1)
        save_filter(filter_file_path(m_opt.programFolder, m_opt.filterfile), m_filters);
    // Without filter rows only the join is cleared; the selection condition and the selected
    // patients' table keep their last values.
    if (m_filters.hasRows())
        rebuild_selection_condition(db);
    else
        clear_join();
    db.check_database();
    return m_opt.dailyave != 1;
}

}
