#include "screens/reviewlogic.h"

#include "analysis/arith.h"
#include "analysis/hemodynamicindices.h"
#include "analysis/measurementanalysis.h"
#include "analysis/normativeassessment.h"
#include "analysis/normativesetfile.h"
#include "analysis/normativesetfolder.h"
#include "analysis/parametervalues.h"
#include "analysis/pulsecontour.h"
#include "core/optiondata.h"
#include "core/textfile.h"
#include "core/version.h"
#include "db/measurementliststatement.h"
#include "db/measurementstore.h"
#include "db/tdbform.h"
#include "screens/workstationsession.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cmath>
#include <cstdlib>

namespace tv {

namespace {

// A point further than this from the automatic one counts as corrected by hand.
constexpr int kCorrectedSamples = 10;
// The first year of life is analysed on shorter records.
constexpr int kInfantMinPoints = 500;

const QString kRestingSet = QStringLiteral("В покое");

// A fresh recording needs this many samples to be analysed at all.
constexpr int kMinimumFreshSamples = 1000;
// Longer recordings mean the cuff was inflated too slowly.
constexpr int kLongRecording = 6900;
// A cuff that holds more than this before inflating was not emptied or fits too tightly.
constexpr int kStartPressureLimit = 3;

// Mean cuff pressure of samples 10, 11 and 12 (integer division, as the device shows it).
int start_pressure_of(const std::vector<SamplePair>& pairs)
{
    if (pairs.size() < 13)
        return 0;
    return (pairs[10].press + pairs[11].press + pairs[12].press) / 3;
}

// The quality check of a fresh recording: true (with the advice panel's lines and marks)
// when the measurement should be repeated.
bool quality_fails(const TParm& analysed, const FreshMeasurement& fresh, const TOptionData& options,
                   OpenFreshResult& r)
{
    r.startPressure = start_pressure_of(fresh.pairs);
    if (options.osccorr == 1) {
        // Points out of the order their pressures must keep: the recording is suspect.
        const int a = Round(analysed.p_d * 1.06 + 14);
        const int b = Round(analysed.p_sy * 0.99 * 0.95 - 6);
        if (a >= analysed.p_m || analysed.p_m >= analysed.p_si || analysed.p_si >= b) {
            r.advice = {QStringLiteral("The oscillogram seems to be incorrectly recorded."),
                        QStringLiteral("Please check the area between two red markers"),
                        QStringLiteral("and repeat the measurement after 2 minutes")};
            r.adviceMarks[2] = true;
            r.navigation = false;
            return true;
        }
    }
    const int samples = static_cast<int>(fresh.pairs.size());
    if (std::abs(r.startPressure) <= kStartPressureLimit && fresh.endFlag && samples <= kLongRecording)
        return false;
    // Each later advice replaces the earlier one: the last problem found is the one shown.
    if (std::abs(r.startPressure) > kStartPressureLimit)
        r.advice = {QStringLiteral("Loosen the cuff and repeat the measurement."),
                    QStringLiteral("In case of this message repeating"), QStringLiteral("contact your dealer")};
    if (!fresh.endFlag) {
        r.advice = {QStringLiteral("Increase stop pressure by 40 mm"),
                    QStringLiteral("and repeat the measurement after 2 minutes"), QString()};
        r.adviceMarks[2] = true;
    }
    if (samples > kLongRecording) {
        r.advice = {QStringLiteral("Increase the compression speed -"),
                    QStringLiteral("measurement time should fit 30-60 sec."),
                    QStringLiteral("If getting no result, follow the adjustment steps")};
        r.adviceMarks[1] = true;
    }
    return true;
}

// Hundredths of a second per sample of the recording minus one, from the packet times.
double time_correction(const TParm& parm, std::size_t samples)
{
    if (samples == 0)
        return parm.timecorr;
    const double span = parm.timeend - parm.timestart;
    return (span - std::floor(span)) * 8640000.0 / static_cast<double>(samples) - 1.0;
}

QString minmax_folder(const TOptionData& options)
{
    return options.programFolder + QStringLiteral("system/minmax");
}

}  // namespace

PatientBody patient_body(const TPatient& p)
{
    PatientBody b;
    b.birthDate = day_number(p.b_date);
    b.sex = p.sex.toStdString();
    b.weight = p.weight;
    b.height = p.height;
    for (const HwEntry& e : p.hw_history)
        b.history.push_back({day_number(e.date), e.height, e.weight});
    return b;
}

int analyse_for_patient(TParm& parm, const TPatient& patient, const QDate& today, const TOptionData& options,
                        OscillogramAnalysis& analysis, QString* why)
{
    const PatientBody body = patient_body(patient);
    int months = 0;
    const int age = AgeAt(body, parm.d_m, &months);
    const IndexInputs in = IndexInputs::FromPatient(body, parm.d_m, day_number(today), patient.age);
    OscillogramSettings settings;
    if (age == 0 && body.birthDate > 0 && months >= 1 && months <= 12)
        settings.MinPoints = kInfantMinPoints;
    settings.osccorr = options.osccorr;
    settings.osccorr2 = options.osccorr2;
    parm.pat_weight = in.weight;
    parm.pat_height = in.height;
    const MeasurementComputation c =
        AnalyzeMeasurement(analysis, parm.osc_series, parm.press_series, parm, settings, age, in);
    if (why)
        *why = QString::fromStdString(c.implausible);
    if (c.code == AnalysisCode::Ok && c.indices.completed) {
        parm.sw_version = QString::fromLatin1(version());
        return 0;
    }
    return c.code != 0 ? c.code : AnalysisCode::Failed;
}

ReviewLogic::ReviewLogic(Tdbform& db, TOptionData& options, WorkstationSession& session, QDate today)
    : m_db(db), m_opt(options), m_session(session), m_today(today)
{
}

bool ReviewLogic::readList()
{
    m_rows.clear();
    m_session.measurements.clear();
    const std::unique_ptr<QSqlQuery> q = m_db.open_result(build_review_list_statement(m_opt, m_session.patient.id));
    if (!q)
        return false;
    while (q->next()) {
        const QSqlRecord rec = q->record();
        QVariantMap row;
        for (int i = 0; i < rec.count(); ++i)
            row.insert(rec.fieldName(i), q->value(i));
        m_rows.append(row);
    }
    // The version column is not part of the list: it is looked up once for all rows.
    const QHash<QString, QString> versions = measurement_versions(m_db, m_session.patient.id);
    int lperiod = m_scale.lperiod;
    for (QVariantMap& row : m_rows) {
        row.insert(QStringLiteral("sw_version"), versions.value(row.value(QStringLiteral("id_m")).toString()));
        TParm parm;
        parm_from_row(parm, row, {}, lperiod);
        parm.id_m = row.value(QStringLiteral("id_m")).toString();
        m_session.measurements.append(parm);
    }
    return true;
}

bool ReviewLogic::openPatient()
{
    m_current = 0;
    if (!readList())
        return false;
    m_current = count();
    if (m_current > 0)
        showCurrent();
    return true;
}

OpenFreshResult ReviewLogic::openFresh(FreshMeasurement fresh, const std::function<void(const TParm&)>& handOver)
{
    using Outcome = OpenFreshResult::Outcome;
    OpenFreshResult r;
    m_rows.clear();
    m_current = 0;
    m_changedMark = false;
    const TPatient& patient = m_session.patient;
    const bool anonymous = patient.id.isEmpty() || patient.id == QLatin1String("0");
    if (anonymous && (m_opt.hide_unreg_meas == 1 || fresh.paspMode)) {
        // The settings hide measurements without a patient; say so rather than vanish.
        r.outcome = Outcome::hidden;
        r.close = true;
        if (!fresh.monitoring)
            r.messages << QStringLiteral("No patient is registered: the measurement is neither shown nor stored");
        return r;
    }

    TParm& record = fresh.record;
    record.store_dt = true;
    record.p_dk = record.p_mk = record.p_sik = record.p_syk = 0;
    record.mdata = pack_mdata(fresh.pairs);
    decode_series(record);
    TParm analysed = record;
    if (static_cast<int>(fresh.pairs.size()) < kMinimumFreshSamples) {
        r.analysisCode = AnalysisCode::TooShort;
    } else {
        OscillogramAnalysis analysis;
        r.analysisCode = analyse_for_patient(analysed, patient, m_today, m_opt, analysis);
    }
    r.resultCode = r.analysisCode;
    if (r.analysisCode != 0) {
        r.adviceMarks[0] = r.adviceMarks[2] = true;
        if (r.analysisCode == AnalysisCode::Failed && !fresh.monitoring)
            r.messages << QStringLiteral("a. failed");
    }

    if (!fresh.monitoring) {
        const bool poor = m_opt.osccorr2 == 1 && quality_fails(analysed, fresh, m_opt, r);
        if (poor || r.resultCode != 0) {
            if (r.analysisCode == AnalysisCode::BadWindow)
                r.messages << QStringLiteral("Short measurement");
            else if (r.analysisCode == AnalysisCode::OutOfOrder)
                r.messages << QStringLiteral("Measurement time is too small");
            r.resultCode = -4;
            if (anonymous)
                r.messages << general_error_text(r.resultCode);
            // A failed analysis leaves nothing to look at; a poor but analysed one is shown
            // with its advice.
            r.close = r.analysisCode != 0 && m_opt.osccorr2 == 1;
            r.outcome = Outcome::notStored;
            showFresh(record, anonymous);
            m_resultCode = r.resultCode;
            return r;
        }
    }

    if (!anonymous && r.resultCode == 0) {
        record.timecorr = time_correction(record, fresh.pairs.size());
        NewMeasurementContext nc;
        nc.patient = &m_session.patient;
        nc.scale = fresh.scale;
        nc.steps = m_session.patientValues.roundingSteps;
        nc.critical_react = m_opt.critical_react;
        nc.central_awp = m_opt.centralawp == 1;
        nc.monitoring = fresh.monitoring;
        nc.dataFolder = m_opt.programFolder;
        nc.id_m = fresh.idM;
        nc.analyse = [this](TParm& p) {
            OscillogramAnalysis analysis;
            analyse_for_patient(p, m_session.patient, m_today, m_opt, analysis);
        };
        TParm stored = record;
        const StoreResult s = store_new_measurement(m_db, stored, fresh.pairs, nc);
        r.messages << s.messages;
        if (s.stored) {
            r.outcome = Outcome::stored;
            m_scale = fresh.scale;
            readList();
            m_current = count();
            for (int n = 1; n <= count(); ++n)
                if (m_rows.at(n - 1).value(QStringLiteral("id_m")).toString() == s.id_m)
                    m_current = n;
            showCurrent();
        } else {
            // Nothing is lost: the pending store sends it at the next connection.
            r.outcome = Outcome::kept;
            r.pendingPath = s.pendingPath;
            if (!fresh.monitoring)
                r.messages << (s.pendingPath.isEmpty()
                                   ? QStringLiteral("The measurement could not be kept either: record it again")
                                   : QStringLiteral("The measurement is kept in ") + s.pendingPath);
            readList();
            showFresh(record, false);
        }
    } else {
        r.outcome = anonymous ? Outcome::anonymous : Outcome::notStored;
        showFresh(record, anonymous);
    }
    if (anonymous)
        r.patientName = not_registered();

    if (fresh.monitoring) {
        // The run takes the result and carries on; a failed cycle is only closed.
        if (r.resultCode >= 0 && handOver) {
            handOver(m_record);
            r.handedOver = true;
        }
        r.close = true;
    }
    return r;
}

QString ReviewLogic::general_error_text(int code)
{
    if (code == -4)
        return QStringLiteral("Recommended measure time is about 30 seconds. Decrease compression speed and repeat "
                              "the measurement");
    return QStringLiteral("The measurement could not be analysed (code %1): repeat the measurement").arg(code);
}

void ReviewLogic::showFresh(const TParm& record, bool anonymous)
{
    m_current = 0;
    m_freshUnlisted = true;
    m_record = record;
    m_record.id_m.clear();
    present();
    if (anonymous)
        m_view.cardIncomplete = false;  // there is no card to complete
}

void ReviewLogic::loadListFiles()
{
    const QString system = m_opt.programFolder + QStringLiteral("system/");
    QDir().mkpath(system);
    m_conclusions = read_text_lines(system + QStringLiteral("cbmedz"));
    if (!QFileInfo::exists(system + QStringLiteral("cbcond")))
        write_text_file(system + QStringLiteral("cbcond"), QString());
    m_conditions = read_text_lines(system + QStringLiteral("cbcond"));
}

bool ReviewLogic::moveTo(int n)
{
    if (n < 1 || n > count())
        return false;
    m_current = n;
    m_changedMark = false;  // moving on drops an unsaved change without asking
    showCurrent();
    return true;
}

bool ReviewLogic::loadRow(int n, TParm& parm, SignalScale& scale, int& lperiod)
{
    const QVariantMap& row = m_rows.at(n - 1);
    parm = TParm{};
    const TPatient& patient = m_session.patient;
    if (!parm_from_row(parm, row, RowPatient{patient.weight, patient.height}, lperiod))
        return false;
    parm.id_m = row.value(QStringLiteral("id_m")).toString();
    scale.lperiod = lperiod;
    return read_measurement_signal(m_db, parm, patient.id, parm.id_m, true, scale);
}

IndexInputs ReviewLogic::inputsFor(const TParm& parm, int* age, int* months) const
{
    const PatientBody body = patient_body(m_session.patient);
    int m = 0;
    const int a = AgeAt(body, parm.d_m, &m);
    if (age)
        *age = a;
    if (months)
        *months = m;
    return IndexInputs::FromPatient(body, parm.d_m, day_number(m_today), m_session.patient.age);
}

int ReviewLogic::analyseAutomatic(TParm& parm, OscillogramAnalysis& analysis, QString* why)
{
    // Cleared points make the analysis place all four itself.
    parm.p_dk = parm.p_mk = parm.p_sik = parm.p_syk = 0;
    parm.store_dt = false;
    return analyse_for_patient(parm, m_session.patient, m_today, m_opt, analysis, why);
}

bool ReviewLogic::showCurrent()
{
    m_view = ReviewView{};
    m_auto = AutomaticPoints{};
    m_resultCode = 0;
    m_freshUnlisted = false;
    if (m_current < 1 || m_current > count())
        return false;
    int lperiod = m_scale.lperiod;
    if (!loadRow(m_current, m_record, m_scale, lperiod)) {
        m_resultCode = -1;
        return false;
    }
    present();
    return true;
}

void ReviewLogic::present()
{
    m_view = ReviewView{};
    m_auto = AutomaticPoints{};
    int age = 0, months = 0;
    const IndexInputs in = inputsFor(m_record, &age, &months);
    m_view.ageYears = age;
    m_view.ageMonths = months;
    m_view.weight = in.weight;
    m_view.height = in.height;
    m_record.pat_weight = in.weight;
    m_record.pat_height = in.height;

    // The automatic analysis on a copy; the stored (possibly corrected) points then win.
    m_signal = m_record;
    m_analysis = OscillogramAnalysis{};
    m_resultCode = analyseAutomatic(m_signal, m_analysis);
    if (m_resultCode == 0) {
        m_auto = {true, m_signal.p_dk, m_signal.p_mk, m_signal.p_sik, m_signal.p_syk, m_signal.m_p};
        const bool neverAnalysed = m_record.p_dk == 0 && m_record.p_mk == 0 && m_record.p_sik == 0 && m_record.p_syk == 0;
        if (neverAnalysed) {
            const QString stored = m_record.sw_version;
            static_cast<MeasurementValues&>(m_record) = m_signal;
            m_record.sw_version = stored;
        } else {
            const int storedRate = m_record.m_p;
            try {
                PulseContour(m_analysis, m_signal.osc_series, m_record);
                ComputeIndices(m_record, age, in);
            } catch (const AnalysisError&) {
                m_resultCode = AnalysisCode::Failed;
            }
            m_record.m_p = storedRate;
        }
    }
    // The version is that of the stored results, whatever this showing computed.
    m_view.version = m_record.sw_version;

    if (m_auto.valid) {
        const std::array<int, 4> stored{m_record.p_dk, m_record.p_mk, m_record.p_sik, m_record.p_syk};
        const std::array<int, 4> automatic{m_auto.p_dk, m_auto.p_mk, m_auto.p_sik, m_auto.p_syk};
        for (std::size_t i = 0; i < 4; ++i) {
            m_view.corrected[i] = std::abs(stored[i] - automatic[i]) > kCorrectedSamples;
            if (m_view.corrected[i])
                m_changedMark = true;
        }
        m_view.manualDiastolic = m_view.corrected[0];
        m_view.manualSystolic = m_view.corrected[3];
        m_view.manualRate = m_record.m_p != m_auto.m_p;
    }
    m_view.critical = m_record.critical != 0;
    const TPatient& p = m_session.patient;
    m_view.cardIncomplete = !(IsSexKnown(p.sex.toStdString()) && p.b_date.isValid() && p.height > 0 && p.weight > 0);
    m_view.pediatric = m_opt.pediatric == 1 && age >= 1 && age <= 17;
    judge();
}

void ReviewLogic::judge()
{
    QString name = m_session.normativeSet.isEmpty() ? m_opt.minmaxfile : m_session.normativeSet;
    m_view.normativeSetName = m_view.pediatric ? name + QStringLiteral(" (pediatria)") : name;
    m_view.bpGrade = QString::fromStdString(BpGrade(m_record.maxk, m_record.mink));
    const NormativeSetFolder folder(minmax_folder(m_opt).toStdString(), kRestingSet.toStdString());
    TMMax set;
    if (LoadNormativeSet(set, folder.rangesFile(name.toStdString()), folder.factoryFile()) != 0)
        return;
    int age = 0;
    const IndexInputs in = inputsFor(m_record, &age);
    TParm judged = m_record;
    AdaptSetToPatient(set, judged, in);
    AdaptResistanceRanges(set, judged.mo, judged.si);
    const ParameterValues values = ParameterValuesOf(judged);
    for (int i = 0; i < kParameterCount; ++i) {
        const TMMaxRow* row = set.row(i);
        if (row && row->Shown == 1)
            m_view.deviations[static_cast<std::size_t>(i)] =
                QString::fromStdString(DeviationText(set, i, values[static_cast<std::size_t>(i)], row->Max, row->Min));
    }
    m_view.hemodynamicType =
        QString::fromStdString(HemodynamicType(set, judged.si, values[kSVR], judged.mo));
}

bool ReviewLogic::writeRecord(TParm& parm, const SignalScale& scale)
{
    return write_measurement(m_db, parm, m_session.patient.id, parm.id_m, scale, m_session.patientValues.roundingSteps);
}

bool ReviewLogic::deleteCurrent()
{
    if (m_current < 1 || m_current > count())
        return false;
    const bool wasLast = m_current == count();
    const QString idM = m_rows.at(m_current - 1).value(QStringLiteral("id_m")).toString();
    if (!delete_measurement(m_db, m_session.patient.id, idM))
        return false;
    m_session.selections.measurements.clear();
    save_selection(m_session.selections.measurements, m_opt.programFolder, kMeasurementSelectionFile);
    readList();
    // The row after the deleted one moves into its place; after the last, the new last.
    m_current = wasLast ? count() : std::min(m_current, count());
    m_changedMark = false;
    if (m_current > 0)
        showCurrent();
    else {
        m_record = TParm{};
        m_view = ReviewView{};
        m_auto = AutomaticPoints{};
    }
    return true;
}

bool ReviewLogic::recomputeCurrent()
{
    if (m_current < 1 || m_current > count() || m_session.measurements.at(m_current - 1).prz_k)
        return false;
    TParm parm;
    SignalScale scale = m_scale;
    int lperiod = scale.lperiod;
    if (!loadRow(m_current, parm, scale, lperiod))
        return false;
    OscillogramAnalysis analysis;
    if (analyseAutomatic(parm, analysis) != 0 || !writeRecord(parm, scale))
        return false;
    readList();
    m_changedMark = true;
    showCurrent();
    return true;
}

QString ReviewLogic::recompute_failure(int n)
{
    return QStringLiteral("Проверьте корректность или удалите измерение № ") + QString::number(n);
}

QList<RecomputedRow> ReviewLogic::recomputeAll(const std::function<bool(int, int)>& progress)
{
    QList<RecomputedRow> report;
    const int remembered = m_current;
    const int total = count();
    for (int n = 1; n <= total; ++n) {
        RecomputedRow r;
        r.number = n;
        const TParm& listed = m_session.measurements.at(n - 1);
        r.idM = listed.id_m;
        r.oldSbp = r.newSbp = listed.maxk;
        r.oldDbp = r.newDbp = listed.mink;
        r.oldHr = r.newHr = listed.m_p;
        r.oldVersion = r.newVersion = listed.sw_version;
        if (listed.prz_k) {
            r.outcome = RecomputedRow::Outcome::skippedCorrected;
        } else {
            TParm parm;
            SignalScale scale;
            int lperiod = m_scale.lperiod;
            OscillogramAnalysis analysis;
            QString why;
            if (!loadRow(n, parm, scale, lperiod)) {
                r.newCode = -1;
            } else {
                r.newCode = analyseAutomatic(parm, analysis, &why);
            }
            // One UPDATE per row: a stop between rows leaves each row whole.
            if (r.newCode == 0 && writeRecord(parm, scale)
                && set_measurement_number(m_db, m_session.patient.id, parm.id_m, n)) {
                r.outcome = RecomputedRow::Outcome::recomputed;
                r.newSbp = parm.maxk;
                r.newDbp = parm.mink;
                r.newHr = parm.m_p;
                r.newVersion = parm.sw_version;
            } else {
                r.outcome = RecomputedRow::Outcome::failed;
                r.message = recompute_failure(n);
                if (!why.isEmpty())
                    r.message += QStringLiteral(" (") + why + QLatin1Char(')');
            }
        }
        report.append(r);
        if (progress && !progress(n, total))
            break;
    }
    readList();
    m_changedMark = false;
    m_current = std::min(remembered, count());
    if (m_current > 0)
        showCurrent();
    return report;
}

bool ReviewLogic::updatePatientSummary()
{
    // Sent every time: the patient row keeps no copy here to compare with, and the
    // statement leaves a row that already agrees as it was.
    TPatient& p = m_session.patient;
    const QString lastTime = count() > 0 ? m_session.measurements.last().time : QString();
    QDate lastDate;
    if (count() > 0)
        lastDate = date_of_day_number(m_session.measurements.last().d_m);
    if (!update_patient_summary(m_db, p.id, count(), lastTime, lastDate))
        return false;
    p.num_m = count();
    return true;
}

}
