/*
 * Builds the data-analysis list from one query, either for the session's patient or for every
 * patient in the session's patient selection. It keeps per-row patient records only when several
 * patients are analysed. Sorting, selection edits, mode switches and deletions all go through
 * reload or forgetStatistics, so the cached statistics array is refilled lazily on the next
 * statistics() call. Each selection edit is saved to the selection file at once. statistics()
 * joins the listed rows, the saved selection, the normative set from loadedSet and, for one
 * patient, body and protocol adjustments.
 */
#include "screens/dataanalysislogic.h"

#include "analysis/hemodynamicindices.h"
#include "analysis/indexpatient.h"
#include "analysis/normativesetfile.h"
#include "analysis/normativesetfolder.h"
#include "analysis/oscillogramanalysis.h"
#include "analysis/parametervalues.h"
#include "core/optiondata.h"
#include "core/protocoloptions.h"
#include "core/translation.h"
#include "core/xlsworkbook.h"
#include "db/dailytags.h"
#include "db/measurementliststatement.h"
#include "db/measurementstore.h"
#include "db/patientstore.h"
#include "db/tdbform.h"
#include "screens/mainwindowlogic.h"
#include "screens/reviewlogic.h"
#include "screens/workstationsession.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <tuple>

namespace tv {

namespace {

// Second argument of the NormativeSetFolder built in loadedSet, next to the system/minmax folder.
const QString kRestingSet = QStringLiteral("В покое");

} // namespace

DataAnalysisLogic::DataAnalysisLogic(Tdbform& db, TOptionData& options, WorkstationSession& session, QDate today)
    : m_db(db), m_opt(options), m_session(session), m_today(today)
{
}

// A selection of one patient does not count: that case and an empty selection both use the
// session's patient, not the selected one.
bool DataAnalysisLogic::severalPatients() const
{
    return m_session.selections.patients.size() >= 2;
}

// Column marks and the stale-counters flag are reset only here, not in reload, so they survive
// sorting and mode switches.
bool DataAnalysisLogic::open()
{
    m_marks.clear();
    m_countersStale = false;
    return reload();
}

// Statistics are forgotten before reading, so even a failed read leaves no array built from the
// old rows.
bool DataAnalysisLogic::reload()
{
    forgetStatistics();
    return readList();
}

bool DataAnalysisLogic::readList()
{
    // Rows and patient records are cleared first, so a query that cannot be opened returns false
    // with an empty list.
    m_rows.clear();
    m_patients.clear();
    const bool several = severalPatients();
    // With several patients the id stays empty and every patient's rows come back; the selection
    // filter below keeps the wanted ones.
    const QString patientId = several ? QString() : m_session.patient.id;
    // A session patient that is_real_patient rejects gives an empty list and true, not an error.
    if (!several && !MainWindowLogic::is_real_patient(patientId))
        return true;
    const std::unique_ptr<QSqlQuery> q = m_db.open_result(
        build_analysis_list_statement(m_opt, m_session.filters.measurements, patientId, m_sortField, m_sortDescending));
    if (!q)
        return false;
    QStringList names;
    int lperiod = 0;
    while (q->next()) {
        // Column names are taken once, from the first record; a query with no rows leaves the list
        // empty and reads nothing.
        if (names.isEmpty()) {
            const QSqlRecord rec = q->record();
            for (int i = 0; i < rec.count(); ++i)
                names << rec.fieldName(i);
        }
        // Each row becomes a name-to-value map so parm_from_row can find columns by name.
        QVariantMap values;
        for (int i = 0; i < names.size(); ++i)
            values.insert(names.at(i), q->value(i));
        AnalysisRow r;
        r.patientId = values.value(QStringLiteral("id")).toString();
        // Every patient's rows come back; only the selected ones are analysed together.
        if (several && !m_session.selections.patients.contains(r.patientId))
            continue;
        r.patientName = values.value(QStringLiteral("namp")).toString();
        r.measno = values.value(QStringLiteral("measno")).toInt();
        // An averaged row lacks a few per-measurement columns; the values it has are read.
        std::ignore = parm_from_row(r.parm, values, {}, lperiod);
        // Assigned after parm_from_row, so the row's measurement id always comes from the id_m
        // column.
        r.parm.id_m = values.value(QStringLiteral("id_m")).toString();
        m_rows.append(r);
    }
    // Patient records are loaded once per distinct id, in the order the ids first appear among the
    // rows.
    if (several) {
        for (const AnalysisRow& r : std::as_const(m_rows)) {
            if (m_patients.contains(r.patientId))
                continue;
            TPatient p;
            PatientProcessValues values;
            // A patient that cannot be loaded is stored as a record holding only its id, so
            // patientOf still finds an entry for the row.
            if (!load_patient_by_id(p, r.patientId, m_db, values, m_today))
                p.id = r.patientId;
            m_patients.insert(r.patientId, p);
        }
    }
    return true;
}

const TPatient& DataAnalysisLogic::patientOf(int i) const
{
    if (severalPatients()) {
        // Any miss in the loaded records falls back to the session's patient, as does every row in
        // the one-patient case.
        const auto it = m_patients.constFind(m_rows.at(i).patientId);
        if (it != m_patients.cend())
            return *it;
    }
    return m_session.patient;
}

bool DataAnalysisLogic::analyseRow(int i, OscillogramAnalysis& analysis, TParm& analysed, TParm& recorded) const
{
    // Out-of-range rows and daily-average mode both return false before anything is read.
    if (i < 0 || i >= count() || dailyAverage())
        return false;
    const AnalysisRow& r = m_rows.at(i);
    TParm parm = r.parm;
    // The read gets a copy of the session's signal scale, so whatever it does to the scale stays
    // local.
    SignalScale scale = m_session.signalScale;
    if (!read_measurement_signal(m_db, parm, r.patientId, parm.id_m, false, scale))
        return false;
    // recorded is copied before the analysis runs, so it keeps the series exactly as read.
    recorded = parm;
    analysed = parm;
    // store_dt is cleared on the analysed copy only; recorded keeps the value read.
    analysed.store_dt = false;
    // The stored points stay as they are; only the series are cut and filtered for the picture.
    return analyse_for_patient(analysed, patientOf(i), m_today, m_opt, analysis) == 0;
}

int DataAnalysisLogic::ageAt(int i) const
{
    const TPatient& p = patientOf(i);
    if (!p.b_date.isValid())
        return 0;
    // Whole years, truncated toward zero. For example, 3652 days / 365.25 = 9.9986 gives 9, and a
    // missing birth date gives 0.
    return static_cast<int>((m_rows.at(i).parm.d_m - day_number(p.b_date)) / 365.25);
}

// Builds one StatSource per listed row, in list order. Each pairs the row's measurement with the
// record from patientOf. Weight, height and age are taken at the measurement's day number.
std::vector<StatSource> DataAnalysisLogic::sources() const
{
    std::vector<StatSource> out;
    out.reserve(static_cast<std::size_t>(m_rows.size()));
    for (int i = 0; i < count(); ++i) {
        const AnalysisRow& r = m_rows.at(i);
        const TPatient& p = patientOf(i);
        const PatientBody body = patient_body(p);
        StatSource s;
        s.values = ParameterValuesOf(r.parm);
        s.birthDate = body.birthDate;
        StatEntry& e = s.entry;
        e.conditions = r.parm.cond.toStdString();
        e.measno = r.measno;
        e.patientKey = r.patientId.toStdString();
        e.idM = r.parm.id_m.toStdString();
        e.weight = WeightAt(body, r.parm.d_m);
        e.height = HeightAt(body, r.parm.d_m);
        e.age = AgeAt(body, r.parm.d_m);
        e.time = r.parm.time.toStdString();
        e.name = r.patientName.toStdString();
        e.queue = p.quefld.toStdString();
        e.category = p.catfld.toStdString();
        e.diseaseCode = p.icdfld.toStdString();
        e.division = p.divfld.toStdString();
        e.diagnosis = p.diagnoz.toStdString();
        e.notes = p.notes.toStdString();
        e.date = r.parm.d_m;
        // The day number is turned back into a date and stored as dd.MM.yyyy text next to the
        // numeric date.
        e.dateText = date_of_day_number(r.parm.d_m).toString(QStringLiteral("dd.MM.yyyy")).toStdString();
        e.timestart = r.parm.timestart;
        e.timecorr = r.parm.timecorr;
        out.push_back(std::move(s));
    }
    return out;
}

int DataAnalysisLogic::meanAge() const
{
    // Covers every listed row, not only the selected ones, and rebuilds all sources on each call.
    return MeanAge(sources());
}

TMMax DataAnalysisLogic::loadedSet() const
{
    // A set chosen in the session wins; without one, the set named in the options is loaded.
    const QString name = m_session.normativeSet.isEmpty() ? m_opt.minmaxfile : m_session.normativeSet;
    const NormativeSetFolder folder((m_opt.programFolder + QStringLiteral("system/minmax")).toStdString(),
                                    kRestingSet.toStdString());
    TMMax set;
    LoadNormativeSet(set, folder.rangesFile(name.toStdString()), folder.factoryFile());
    // Without a set (a damaged installation) every parameter is shown and nothing judged.
    if (set.Rows.size() < static_cast<std::size_t>(kParameterCount))
        set.Rows.resize(static_cast<std::size_t>(kParameterCount));
    return set;
}

QList<int> DataAnalysisLogic::shownParameters() const
{
    const TMMax set = loadedSet();
    const bool infant = meanAge() == 0;
    QList<int> shown;
    for (int i = 0; i < kParameterCount; ++i) {
        const TMMaxRow* row = set.row(i);
        // A parameter whose row the set lacks is still shown; only an existing row with Shown
        // other than 1 hides it.
        if (row && row->Shown != 1)
            continue;
        // Functional state and biological age have no meaning below one year.
        if (infant && (i == kFS || i == kBA))
            continue;
        shown << i;
    }
    return shown;
}

void DataAnalysisLogic::toggleSelection(int i)
{
    if (i < 0 || i >= count())
        return;
    const QString& id = m_rows.at(i).parm.id_m;
    TBmarks& sel = m_session.selections.measurements;
    // remove returns false when the id was absent, and the id is then added, so one call flips the
    // row's state.
    if (!sel.remove(id))
        sel.add(id);
    // Saved on every toggle, and the statistics forgotten, since the used measurements may change.
    std::ignore = save_selection(sel, m_opt.programFolder, kMeasurementSelectionFile);
    forgetStatistics();
}

void DataAnalysisLogic::selectRow(int i)
{
    // When add returns false (already selected), the call ends without saving, so dragging over
    // selected rows writes nothing.
    if (i < 0 || i >= count() || !m_session.selections.measurements.add(m_rows.at(i).parm.id_m))
        return;
    std::ignore = save_selection(m_session.selections.measurements, m_opt.programFolder, kMeasurementSelectionFile);
    forgetStatistics();
}

bool DataAnalysisLogic::isSelected(int i) const
{
    return i >= 0 && i < count() && m_session.selections.measurements.contains(m_rows.at(i).parm.id_m);
}

int DataAnalysisLogic::selectedCount() const
{
    // Counts only selected ids present in the current list; saved ids of unlisted measurements are
    // not counted.
    int n = 0;
    for (int i = 0; i < count(); ++i)
        n += isSelected(i) ? 1 : 0;
    return n;
}

void DataAnalysisLogic::clearSelection()
{
    // Empties the whole saved selection, including ids of measurements not in the current list.
    m_session.selections.measurements.clear();
    std::ignore = save_selection(m_session.selections.measurements, m_opt.programFolder, kMeasurementSelectionFile);
    forgetStatistics();
}

bool DataAnalysisLogic::sortBy(const QString& field)
{
    // Same field flips the order; a new field starts ascending. For example, clicking A, A, B
    // gives ascending A, descending A, ascending B.
    m_sortDescending = field == m_sortField ? !m_sortDescending : false;
    m_sortField = field;
    return reload();
}

void DataAnalysisLogic::toggleMark(int parameter)
{
    if (parameter < 0 || parameter >= kParameterCount)
        return;
    // A marked parameter is unmarked; an unmarked one is added only while fewer than three are
    // marked, so a fourth mark is ignored.
    if (m_marks.removeOne(parameter))
        return;
    if (m_marks.size() < 3)
        m_marks.append(parameter);
}

int DataAnalysisLogic::deleteMeasurement(int i)
{
    if (i < 0 || i >= count() || dailyAverage())
        return -1;
    const AnalysisRow r = m_rows.at(i);
    if (!delete_measurement(m_db, r.patientId, r.parm.id_m))
        return -1;
    // Stays true until open resets it, telling the caller the patient's counters need a recount.
    m_countersStale = true;
    m_session.selections.measurements.remove(r.parm.id_m);
    std::ignore = save_selection(m_session.selections.measurements, m_opt.programFolder, kMeasurementSelectionFile);
    // Deleting index 4 of five rows leaves four and returns 3, the new last row; deleting index 2
    // of five returns 2.
    reload();
    // The row after the deleted one took its place.
    return count() == 0 ? -1 : std::min(i, count() - 1);
}

bool DataAnalysisLogic::dailyAverage() const
{
    return m_opt.dailyave == 1;
}

bool DataAnalysisLogic::setDailyAverage(bool on, const QTime& start, const QTime& end)
{
    bool ok = true;
    if (on) {
        // The averaging window is stored as hh:mm text, and the day tags are written, only when
        // switching on; switching off keeps the old times.
        m_opt.avetime1 = start.toString(QStringLiteral("hh:mm"));
        m_opt.avetime2 = end.toString(QStringLiteral("hh:mm"));
        // A failed tag write does not stop the switch: the mode is still saved and the list
        // reloaded, and false comes back at the end.
        ok = apply_daily_tags(m_db, start, end);
    }
    m_opt.dailyave = on ? 1 : 0;
    std::ignore = save_settings(m_opt);
    // Rows of one mode mean nothing in the other.
    clearSelection();
    // reload is evaluated first, so the list is re-read even when the tags failed.
    return reload() && ok;
}

void DataAnalysisLogic::leave()
{
    // Saved as off, so a later open starts without averaging.
    m_opt.dailyave = 0;
    std::ignore = save_settings(m_opt);
}

bool DataAnalysisLogic::protocolEnabled() const
{
    return !dailyAverage();
}

bool DataAnalysisLogic::dynamicEnabled() const
{
    return !dailyAverage() && !severalPatients();
}

bool DataAnalysisLogic::graphsEnabled() const
{
    return !severalPatients();
}

QString DataAnalysisLogic::dynamicRefusal() const
{
    // For example, 20 listed with one selected gives the message, while 13 listed gives none
    // whatever is selected; empty means allowed.
    return selectedCount() < 2 && count() > 13 ? QStringLiteral(TV_TR_NOOP("Please select 2 or more measurements")) : QString();
}

QList<TParm> DataAnalysisLogic::usedMeasurements() const
{
    QList<TParm> used;
    // Two or more selected rows narrow the list to them; a single selected row is ignored and
    // every row is used.
    const bool selection = selectedCount() >= 2;
    for (int i = 0; i < count(); ++i)
        if (!selection || isSelected(i))
            used.append(m_rows.at(i).parm);
    return used;
}

const TStatArray& DataAnalysisLogic::statistics()
{
    // Returns the cached array until forgetStatistics clears m_statFilled.
    if (m_statFilled)
        return m_stat;
    const std::vector<StatSource> listed = sources();
    std::vector<std::string> selected;
    // The whole saved selection is passed, including ids not in the list.
    for (const QString& id : m_session.selections.measurements.ids())
        selected.push_back(id.toStdString());
    m_stat = FillStatArray(listed, selected);
    const std::vector<StatSource> used = UsedMeasurements(listed, selected);
    // Averages only the used measurements, unlike meanAge, which covers every listed row.
    m_statAge = MeanAge(used);

    // The ranges fitted to the patient as the protocol options ask; several patients are
    // judged against the set as loaded.
    const ProtocolOptions flags = load_protocol_options(m_opt.programFolder);
    const TPatient& p = m_session.patient;
    const PatientBody body = patient_body(p);
    // Date of the last used measurement in list order; weight and height are taken at that day,
    // and an empty list gives 0.
    const double last = used.empty() ? 0 : used.back().entry.date;
    StatisticsAdjustments adjust;
    PediatricRequest pediatric;
    // With several patients or nothing used, adjust and pediatric stay default-constructed.
    if (!severalPatients() && !used.empty()) {
        adjust.actualCoSvMap = flags.on(ProtocolOptions::ActualCoSvMap);
        adjust.actualSvr = flags.on(ProtocolOptions::ActualSvr);
        adjust.bsa = BodySurfaceArea(WeightAt(body, last), HeightAt(body, last));
        adjust.mapProper = ProperMeanPressure(IsMale(body.sex), m_statAge);
        pediatric.pediatric = m_opt.pediatric;
        pediatric.minmaxDir = (m_opt.programFolder + QStringLiteral("system/minmax")).toStdString();
        pediatric.setName = (m_session.normativeSet.isEmpty() ? m_opt.minmaxfile : m_session.normativeSet).toStdString();
        pediatric.age = m_statAge;
        pediatric.male = IsMale(body.sex) ? 1 : 0;
        pediatric.height = HeightAt(body, last);
    }
    // loadedSet reads the set files again here; the set returned is kept for statisticsSet.
    m_statSet = ComputeStatisticsForPatient(m_stat, loadedSet(), adjust, pediatric, XlsWorkbook::opener());
    m_statFilled = true;
    return m_stat;
}

} // namespace tv
