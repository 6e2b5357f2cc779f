/*
 * Carries out the main window's actions on the database, the shared selections, the filter lists
 * and the options, without the window. Most selection changes are saved to their files at once,
 * and the empty key and "0" are never treated as patients. A repair flag is cleared by
 * startAnalysis and is read and then cleared by clearSelectionAndTakeRepair, and the sort
 * direction toggle persists between sortedStatement calls.
 */
#include "screens/mainwindowlogic.h"

#include "core/optiondata.h"
#include "core/translation.h"
#include "db/tdbform.h"

#include <QSqlQuery>
#include <cmath>
#include <tuple>

namespace tv {

MainWindowLogic::MainWindowLogic(Tdbform& db, TOptionData& options, Selections& selections, TFilterLists& filters,
                                 SecretStore* secrets)
    : m_db(db)
    , m_opt(options)
    , m_sel(selections)
    , m_filters(filters)
    , m_secrets(secrets)
{
}

bool MainWindowLogic::is_real_patient(const QString& id)
{
    // The anonymous patient "0" holds unregistered measurements, so it cannot be selected, marked,
    // deleted or given a control date.
    return !id.isEmpty() && id != QLatin1String("0");
}

void MainWindowLogic::saveSelections()
{
    save_selection(m_sel.patients, m_opt.programFolder, kPatientSelectionFile);
    save_selection(m_sel.measurements, m_opt.programFolder, kMeasurementSelectionFile);
}

bool MainWindowLogic::toggleSelection(const QString& id)
{
    if (!is_real_patient(id))
        return false;
    // remove reports whether the id was present; only an absent id is added, so each call flips
    // membership.
    if (!m_sel.patients.remove(id))
        m_sel.patients.add(id);
    // Measurements picked for other patients no longer belong to the selection.
    m_sel.measurements.clear();
    saveSelections();
    return true;
}

void MainWindowLogic::clearSelection()
{
    m_sel.patients.clear();
    saveSelections();
}

bool MainWindowLogic::startAnalysis()
{
    m_repairArmed = false;
    // Two or more patients go on to analysis; with fewer, both selections are emptied and saved
    // and false is returned.
    if (m_sel.patients.size() >= 2)
        return true;
    m_sel.patients.clear();
    m_sel.measurements.clear();
    saveSelections();
    return false;
}

ListStatement MainWindowLogic::sortedStatement(const ListStatement& list, const QString& field)
{
    // The field comes from the grid's own column table, never from typed text.
    const ListStatement st = list.orderedBy(QStringLiteral(" ORDER BY ") + field + m_sortToggle);
    // The toggle flips on every call whatever the field: the first sort is ascending, the next
    // descending, then ascending again.
    m_sortToggle = m_sortToggle.isEmpty() ? QStringLiteral(" desc") : QString();
    return st;
}

void MainWindowLogic::mark(const QString& id, const QString& name)
{
    if (!is_real_patient(id))
        return;
    m_markedId = id;
    m_markedName = name;
}

QString MainWindowLogic::moveCaption(const QString& currentName) const
{
    return QStringList{translate("Move"), translate("measurements"), translate("from ") + m_markedName,
                       translate("to"), currentName}
        .join(QLatin1Char(' '));
}

QString MainWindowLogic::moveQuestion()
{
    return translate("Are you sure?");
}

bool MainWindowLogic::moveMeasurements(const QString& currentId)
{
    // The three statements run in order even if an earlier one fails, and the result is false if
    // any failed: the marked patient's row goes, its measurements take the current id, then the
    // current patient's count is recomputed.
    if (!hasMark() || !popupAllowed(currentId))
        return false;
    bool failed = !m_db.run_sql(QStringLiteral("delete from `adpatient` where id=?"), false, {m_markedId});
    failed |= !m_db.run_sql(QStringLiteral(" update `admeas` set id=? where id=?"), false, {currentId, m_markedId});
    // The measurements now count for the current patient.
    failed |= !m_db.run_sql(QStringLiteral("update `adpatient` set num_m=(select count(*) from `admeas` where id=?) "
                                           "where id=?"),
                            false, {currentId, currentId});
    // The mark is used up once the statements have run, whether or not they succeeded.
    m_sel.patients.remove(m_markedId);
    m_markedId.clear();
    m_markedName.clear();
    return !failed;
}

bool MainWindowLogic::deletePatient(const QString& id)
{
    if (!is_real_patient(id))
        return false;
    // Measurements are deleted before the patient row; both statements run, and a failure in
    // either gives false.
    bool failed = !m_db.run_sql(QStringLiteral("DELETE FROM admeas WHERE id=?"), false, {id});
    failed |= !m_db.run_sql(QStringLiteral("DELETE FROM adpatient WHERE id=?"), false, {id});
    if (m_sel.patients.remove(id))
        saveSelections();
    return !failed;
}

bool MainWindowLogic::clearSelectionAndTakeRepair()
{
    // Read before clearSelection empties the list, since the patient count decides it.
    const bool repair = m_repairArmed && m_sel.patients.size() > 1;
    m_repairArmed = false;
    clearSelection();
    return repair;
}

void MainWindowLogic::recountMeasurements()
{
    // The grouped subquery returns no row for a patient without measurements, so num_m becomes
    // NULL there; the second update turns those into 0.
    std::ignore = m_db.run_sql(QStringLiteral("update `adpatient` p set p.num_m = (select count(m.id_m) from `admeas` m "
                                 "where m.id=p.id group by m.id)"));
    std::ignore = m_db.run_sql(QStringLiteral("update `adpatient` set num_m = 0 where num_m is null"));
}

MainWindowLogic::RepairCounts MainWindowLogic::deleteEmptyPatientsAndDuplicates()
{
    RepairCounts counts;
    // The count is taken before the delete and reported only if the delete succeeded.
    if (m_db.run_sql(QStringLiteral("select count(*) from `adpatient` where num_m=0"), true)) {
        QSqlQuery& q = m_db.query(WorkQuery::temp);
        const int empty = q.next() ? q.value(0).toInt() : 0;
        if (m_db.run_sql(QStringLiteral("delete from `adpatient` where num_m=0")))
            counts.patientsDeleted = empty;
    }
    // Each group of measurements sharing d_m, time and p_dk yields one id_m, so a group of three
    // loses one row per call; all ids are read from temp2 before the first delete runs.
    if (!m_db.run_sql(QStringLiteral("SELECT id_m,d_m,time, count(id_m) as xcnt FROM `admeas` "
                                     "group by d_m,time,p_dk having xcnt>1"),
                      true, {}, WorkQuery::temp2))
        return counts;
    QStringList duplicates;
    QSqlQuery& q = m_db.query(WorkQuery::temp2);
    while (q.next())
        duplicates << q.value(0).toString();
    for (const QString& idm : duplicates)
        if (m_db.run_sql(QStringLiteral("delete from `admeas` where id_m=?"), false, {idm}))
            ++counts.measurementsDeleted;
    return counts;
}

void MainWindowLogic::useCategoryFilter(const QString& category)
{
    // The patient list becomes a single row holding the category as its value; the measurement
    // list is left as it is.
    m_filters.patients = {TXFilter{0, 9, 4, category}};
    m_filters.workingRow = -1;
}

void MainWindowLogic::useNoFilter()
{
    m_filters.clear();
}

bool MainWindowLogic::self_control_due(const QDateTime& cdate, const QDate& today)
{
    if (!cdate.isValid() || !today.isValid())
        return false;
    // Days from today's midnight to cdate, rounded up: cdate at yesterday 00:00 gives -1 and is
    // due, while yesterday 12:00 gives -0.5, rounds up to 0 and is not.
    const double days = static_cast<double>(QDateTime(today, QTime(0, 0)).msecsTo(cdate)) / 86400000.0;
    return std::ceil(days) < 0;
}

bool MainWindowLogic::clearCriticalLevel(const QString& id)
{
    if (!is_real_patient(id))
        return false;
    return m_db.run_sql(QStringLiteral("update `adpatient` set control = 0 where id=?"), false, {id});
}

bool MainWindowLogic::setNextControlDate(const QString& id, int cdays, const QDate& today)
{
    if (!is_real_patient(id))
        return false;
    // cdays 7 stores the day a week after today at 00:00:00; a negative count gives a past date.
    const QString date = today.addDays(cdays).toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
    return m_db.run_sql(QStringLiteral("update `adpatient` set cdate = ? where id=?"), false, {date, id});
}

int MainWindowLogic::refresh_interval_ms(int autorefreshv)
{
    // Values below 1 give two minutes: 0 gives 120000 ms, 5 gives 300000 ms.
    return (autorefreshv < 1 ? 2 : autorefreshv) * 60 * 1000;
}

void MainWindowLogic::flipUsbr()
{
    // Any value other than 0 becomes 0.
    m_opt.usbr = m_opt.usbr == 0 ? 1 : 0;
    save_settings(m_opt, m_secrets);
}

bool MainWindowLogic::bluetoothNoteShown() const
{
    return m_opt.devtype == 1 && m_opt.usbr == 1;
}

void MainWindowLogic::prepareExit()
{
    // With networking on and password saving off, the password is cleared first so it is not
    // written with the settings on exit.
    if (m_opt.networking == 1 && m_opt.savepwd == 0)
        m_opt.Pass.clear();
    save_settings(m_opt, m_secrets);
}

}
