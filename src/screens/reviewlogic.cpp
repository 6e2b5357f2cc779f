/*
 * ReviewLogic drives the review window for the session patient. readList fills m_rows and
 * session.measurements in the same order, and m_current is a 1-based position into both, where 0
 * means no listed row. Showing a measurement (showCurrent, or showFresh for one that is not
 * listed) ends in present. present runs the automatic analysis on the copy m_signal, keeps the
 * stored points in m_record, recomputes the indices, and then builds the view through updateView
 * and judge. A correction runs beginCorrection, chooseMarker, pick and then applyCorrection or
 * backCorrection; typed values go through applyManualInput, and both end in recomputeCorrected,
 * which writes the row. recomputeAll runs over every row while close waits for it, and the
 * measurement selection file is swapped aside and restored around the window.
 */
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
#include "core/datetext.h"
#include "db/measurementliststatement.h"
#include "db/measurementstore.h"
#include "db/measurementxml.h"
#include "db/tdbform.h"
#include "screens/workstationsession.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace tv {

namespace {

// A point further than this from the automatic one counts as corrected by hand.
constexpr int kCorrectedSamples = 10;
// Typed values outside the cuff's range and a heart's rates are typing errors.
constexpr int kMaxPressure = 300;
// Typed heart rates outside 20 to 300 are refused by applyManualInput.
constexpr int kMinRate = 20;
constexpr int kMaxRate = 300;
// The first year of life is analysed on shorter records.
constexpr int kInfantMinPoints = 500;

// The subfolder name that NormativeSetFolder is opened with in judge and in the set lists.
const QString kRestingSet = QStringLiteral("В покое");
// File names under "system/" of the data folder for the conditions and conclusions text lists.
const QString kConditionsFile = QStringLiteral("cbcond");
const QString kConclusionsFile = QStringLiteral("cbmedz");

// A fresh recording needs this many samples to be analysed at all.
constexpr int kMinimumFreshSamples = 1000;
// Longer recordings mean the cuff was inflated too slowly.
constexpr int kLongRecording = 6900;
// A cuff that holds more than this before inflating was not emptied or fits too tightly.
constexpr int kStartPressureLimit = 3;

// Mean cuff pressure of samples 10, 11 and 12 (integer division, as the device shows it).
int start_pressure_of(const std::vector<SamplePair>& pairs)
{
    // With fewer than 13 samples there is no sample 12, and 0 passes the start-pressure limit.
    if (pairs.size() < 13)
        return 0;
    // Pressures 4, 5 and 6 give 15 / 3 = 5, which is over the limit of 3, so the cuff advice is
    // shown. Pressures 2, 2 and 3 give 7 / 3 = 2, which passes.
    return (pairs[10].press + pairs[11].press + pairs[12].press) / 3;
}

// The quality check of a fresh recording: true (with the advice panel's lines and marks)
// when the measurement should be repeated.
bool quality_fails(const TParm& analysed, const FreshMeasurement& fresh, const TOptionData& options,
                   OpenFreshResult& r)
{
    // Filled in even when the order check below returns early, so the caller always sees the start
    // pressure.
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
    // The recording passes only when all three hold: the start pressure is within ±3, the end flag
    // is set, and there are at most 6900 samples.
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

// The four marker positions in marker order (diastolic, mean, lateral, systolic), the same order
// as MarkerEdit::remembered.
std::array<int, 4> positions_of(const TParm& p)
{
    return {p.p_dk, p.p_mk, p.p_sik, p.p_syk};
}

// The point's position and its cuff pressure in the record, by marker (not none).
using PointField = std::int32_t MeasurementValues::*;
// Pointers to members in that same marker order, so one marker reaches both its position and its
// pressure.
constexpr std::array<PointField, 4> kPositionFields{&MeasurementValues::p_dk, &MeasurementValues::p_mk,
                                                    &MeasurementValues::p_sik, &MeasurementValues::p_syk};
constexpr std::array<PointField, 4> kPressureFields{&MeasurementValues::p_d, &MeasurementValues::p_m,
                                                    &MeasurementValues::p_si, &MeasurementValues::p_sy};

int& position_of(TParm& p, Marker m)
{
    // The marker's value minus one indexes the arrays, so Marker::none must never reach here;
    // every caller checks for it first.
    return p.*kPositionFields[static_cast<std::size_t>(m) - 1];
}

int& pressure_of(TParm& p, Marker m)
{
    return p.*kPressureFields[static_cast<std::size_t>(m) - 1];
}

// The typed value when the text is a whole number in [low, high].
std::optional<int> typed_value(const QString& text, int low, int high)
{
    bool ok = false;
    // Surrounding blanks are allowed, so " 120 " reads as 120, while "120.5" or "12a" fail toInt
    // and are refused.
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < low || v > high)
        return std::nullopt;
    return v;
}

QString stepped_text(double value, double step)
{
    if (step <= 0)
        return QString::number(value);
    // Steps of 0.1 and 0.01 give 1 and 2 decimals, and any step of 1 or more gives none. For
    // example, 12 at step 5 becomes round(2.4) * 5 = 10.
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::lround(-std::log10(step)));
    return QString::number(std::round(value / step) * step, 'f', decimals);
}

// Hundredths of a second per sample of the recording minus one, from the packet times.
double time_correction(const TParm& parm, std::size_t samples)
{
    // With no samples to divide by, the record keeps the correction it already has.
    if (samples == 0)
        return parm.timecorr;
    const double span = parm.timeend - parm.timestart;
    // If the span's fraction times 8640000 is 3000 and there are 3000 samples, the result is 3000
    // / 3000 - 1 = 0.
    return (span - std::floor(span)) * 8640000.0 / static_cast<double>(samples) - 1.0;
}

QString minmax_folder(const TOptionData& options)
{
    return options.programFolder + QStringLiteral("system/minmax");
}

}  // namespace

// Each value is turned into text at the patient's rounding step, falling back to a fixed step
// where the patient's is 0. Values that would round to nothing, or that are not positive, become
// "*".
StarredValues starred_values(const TParm& parm, const std::array<double, 23>& steps)
{
    const QString star = QStringLiteral("*");
    StarredValues v;
    const double siStep = steps[9] > 0 ? steps[9] : 0.1;
    const double uiStep = steps[11] > 0 ? steps[11] : 1.0;
    // For example, si 0.04 at step 0.1 gives round(0.4) = 0, so it shows "*", while si 2.46 gives
    // round(24.6) = 25 and shows "2.5".
    v.si = std::round(parm.si / siStep) == 0 ? star : stepped_text(parm.si, siStep);
    v.ui = std::round(parm.ui / uiStep) == 0 ? star : stepped_text(parm.ui, uiStep);
    v.ca = parm.ca > 0 ? stepped_text(parm.ca, steps[17] > 0 ? steps[17] : 0.01) : star;
    v.ds = parm.ds > 0 ? stepped_text(parm.ds, steps[8] > 0 ? steps[8] : 0.1) : star;
    // Rates below 1 are missing; the others are shown as plain numbers without step rounding.
    v.f_upref = parm.f_upref < 1 ? star : QString::number(parm.f_upref);
    v.w_upref = parm.w_upref < 1 ? star : QString::number(parm.w_upref);
    v.q_upref = parm.q_upref < 1 ? star : QString::number(parm.q_upref);
    return v;
}

// Converts the card into the analysis library's form: dates become day numbers and the sex becomes
// a standard string, with each height and weight history entry carried over.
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

// Analyses `parm` in place for the patient's age on the measurement day. It returns 0 only when
// the analysis succeeds and the indices are completed. Any other nonzero code is passed through,
// and a zero code with incomplete indices becomes Failed. `why` receives the library's
// implausibility text.
int analyse_for_patient(TParm& parm, const TPatient& patient, const QDate& today, const TOptionData& options,
                        OscillogramAnalysis& analysis, QString* why)
{
    const PatientBody body = patient_body(patient);
    int months = 0;
    const int age = AgeAt(body, parm.d_m, &months);
    const IndexInputs in = IndexInputs::FromPatient(body, parm.d_m, day_number(today), patient.age);
    OscillogramSettings settings;
    // Only a child under one year whose birth date is known and who is 1 to 12 months old gets the
    // shorter minimum record.
    if (age == 0 && body.birthDate > 0 && months >= 1 && months <= 12)
        settings.MinPoints = kInfantMinPoints;
    settings.osccorr = options.osccorr;
    settings.osccorr2 = options.osccorr2;
    // The weight and height the indices are computed with stay on the record.
    parm.pat_weight = in.weight;
    parm.pat_height = in.height;
    const MeasurementComputation c =
        AnalyzeMeasurement(analysis, parm.osc_series, parm.press_series, parm, settings, age, in);
    if (why)
        *why = QString::fromStdString(c.implausible);
    if (c.code == AnalysisCode::Ok && c.indices.completed) {
        // The version is stamped only on success, so a failed analysis leaves the stored version
        // as it was.
        parm.sw_version = QString::fromLatin1(version());
        return 0;
    }
    return c.code != 0 ? c.code : AnalysisCode::Failed;
}

// Only references are kept, so the database, options and session must outlive this object.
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
    // The column names once: a record per row would copy every value a second time.
    QStringList names;
    while (q->next()) {
        // The names are taken from the first row only; an empty result never asks for a record.
        if (names.isEmpty()) {
            const QSqlRecord rec = q->record();
            for (int i = 0; i < rec.count(); ++i)
                names << rec.fieldName(i);
        }
        QVariantMap row;
        for (int i = 0; i < names.size(); ++i)
            row.insert(names.at(i), q->value(i));
        m_rows.append(row);
    }
    // The version column is not part of the list: it is looked up once for all rows.
    const QHash<QString, QString> versions = measurement_versions(m_db, m_session.patient.id);
    // The same lperiod is passed from row to row, so each row is parsed with what the previous one
    // left.
    int lperiod = m_scale.lperiod;
    for (QVariantMap& row : m_rows) {
        row.insert(QStringLiteral("sw_version"), versions.value(row.value(QStringLiteral("id_m")).toString()));
        TParm parm;
        // The list rows are parsed without the patient's body values; loadRow parses with them
        // when a row is shown.
        parm_from_row(parm, row, {}, lperiod);
        parm.id_m = row.value(QStringLiteral("id_m")).toString();
        m_session.measurements.append(parm);
    }
    return true;
}

// Opens on the last row, the newest when the list is in that order. An empty list still succeeds
// and shows nothing.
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

// Takes one recording straight from the device. It may hide it, analyse it, check its quality,
// store it or keep it pending, and it shows the result. In monitoring mode it hands the shown
// record to `handOver` and asks for the window to close. The result's outcome tells the caller
// which path was taken.
OpenFreshResult ReviewLogic::openFresh(FreshMeasurement fresh, const std::function<void(const TParm&)>& handOver)
{
    using Outcome = OpenFreshResult::Outcome;
    OpenFreshResult r;
    m_rows.clear();
    m_current = 0;
    m_changedMark = false;
    const TPatient& patient = m_session.patient;
    // A patient id that is empty or "0" means no patient is registered.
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
    // Cleared points make the analysis place all four on the new recording.
    record.p_dk = record.p_mk = record.p_sik = record.p_syk = 0;
    record.mdata = pack_mdata(fresh.pairs);
    decode_series(record);
    // The quality check and the stored record use different copies: `analysed` holds this pass's
    // results, and `record` stays as it came from the device.
    TParm analysed = record;
    if (static_cast<int>(fresh.pairs.size()) < kMinimumFreshSamples) {
        r.analysisCode = AnalysisCode::TooShort;
    } else {
        OscillogramAnalysis analysis;
        r.analysisCode = analyse_for_patient(analysed, patient, m_today, m_opt, analysis);
    }
    r.resultCode = r.analysisCode;
    if (r.analysisCode != 0) {
        // Any analysis failure lights advice marks 0 and 2.
        r.adviceMarks[0] = r.adviceMarks[2] = true;
        if (r.analysisCode == AnalysisCode::Failed && !fresh.monitoring)
            r.messages << QStringLiteral("a. failed");
    }

    if (!fresh.monitoring) {
        // The quality check runs only when osccorr2 is 1, so only then are the start pressure and
        // advice lines filled.
        const bool poor = m_opt.osccorr2 == 1 && quality_fails(analysed, fresh, m_opt, r);
        if (poor || r.resultCode != 0) {
            if (r.analysisCode == AnalysisCode::BadWindow)
                r.messages << QStringLiteral("Short measurement");
            else if (r.analysisCode == AnalysisCode::OutOfOrder)
                r.messages << QStringLiteral("Measurement time is too small");
            // Every refused fresh measurement reports -4, whatever the analysis code was, so
            // general_error_text gives the "about 30 seconds" advice.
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

    // A monitoring cycle whose analysis failed skips the block above and ends here as not stored.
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
        // The store step analyses its own copy again through this callback, for the session
        // patient and today's date.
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
            // Falls back to the last row when the stored id is not found in the re-read list.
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
            // The list is re-read so that it still matches the database, while the unlisted record
            // is what gets shown.
            readList();
            showFresh(record, false);
        }
    } else {
        r.outcome = anonymous ? Outcome::anonymous : Outcome::notStored;
        showFresh(record, anonymous);
    }
    // The anonymous patient's name is filled in for the window title.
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

// Text for a result code: -4 has its own advice, and any other code is quoted in a general
// message.
QString ReviewLogic::general_error_text(int code)
{
    if (code == -4)
        return QStringLiteral("Recommended measure time is about 30 seconds. Decrease compression speed and repeat "
                              "the measurement");
    return QStringLiteral("The measurement could not be analysed (code %1): repeat the measurement").arg(code);
}

// Shows a record that is not a list row. m_current 0, the unlisted flag and the cleared id make
// the per-row writes (commitText, writeShownColumn, toggleAverage, putToQueue) refuse or skip it.
void ReviewLogic::showFresh(const TParm& record, bool anonymous)
{
    m_current = 0;
    m_freshUnlisted = true;
    m_freshAnonymous = anonymous;
    m_record = record;
    m_record.id_m.clear();
    present();
}

// Creates "system/" when it is missing. An empty conditions file is written when there is none, so
// later reads and writes find the file.
void ReviewLogic::loadListFiles()
{
    const QString system = m_opt.programFolder + QStringLiteral("system/");
    QDir().mkpath(system);
    m_conclusions = read_text_lines(system + kConclusionsFile);
    if (!QFileInfo::exists(system + kConditionsFile))
        write_text_file(system + kConditionsFile, QString());
    m_conditions = read_text_lines(system + kConditionsFile);
}

// Puts the text into the shown record. For a listed row it also writes the cond or add3 column and
// updates both cached lists. It adds the text to the matching list and rewrites that list's file.
// It returns an empty string on success, or the write error if the database or the file failed.
QString ReviewLogic::commitText(TextList which, const QString& typed)
{
    const bool conditions = which == TextList::conditions;
    // One line per entry in the list file: a pasted line break would split the entry.
    QString text = typed;
    // For example, "a\r\nb " becomes "a  b" once the breaks are spaces and the ends are trimmed.
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    text = text.trimmed();
    (conditions ? m_record.cond : m_record.add3) = text;
    QString result;
    if (!m_freshUnlisted && m_current >= 1 && m_current <= count()) {
        const QString column = conditions ? QStringLiteral("cond") : QStringLiteral("add3");
        if (write_assignments(m_db, {{column, text}}, m_session.patient.id, m_record.id_m)) {
            m_rows[m_current - 1].insert(column, text);
            (conditions ? m_session.measurements[m_current - 1].cond : m_session.measurements[m_current - 1].add3) = text;
        } else {
            result = write_error();
        }
    }
    QStringList& list = conditions ? m_conditions : m_conclusions;
    // Empty or duplicate texts are not added, so the list holds each entry once.
    if (!text.isEmpty() && !list.contains(text))
        list.append(text);
    // Saved on every commit, so that entries removed with Delete leave the file too.
    {
        const QString file = m_opt.programFolder + QStringLiteral("system/") + (conditions ? kConditionsFile : kConclusionsFile);
        if (!write_text_file(file, list.join(QLatin1Char('\n')) + QLatin1Char('\n')))
            result = write_error();
    }
    return result;
}

// Only the list in memory changes; the file follows at the next commitText. An index out of range
// is ignored.
void ReviewLogic::deleteListEntry(TextList which, int index)
{
    QStringList& list = which == TextList::conditions ? m_conditions : m_conclusions;
    if (index >= 0 && index < list.size())
        list.removeAt(index);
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

// Loads row n (1 to count, which the caller checks) into a fresh TParm and reads its signal into
// `scale`. `lperiod` is both input and output and is copied into the scale. It returns false if
// the row cannot be parsed or the signal cannot be read.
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

// The patient's age (and months) on the measurement day, and the index inputs for the measurement
// day and today. Either out pointer may be null.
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

// Overwrites the points and results of `parm` with a fresh automatic analysis and returns the code
// from analyse_for_patient.
int ReviewLogic::analyseAutomatic(TParm& parm, OscillogramAnalysis& analysis, QString* why)
{
    // Cleared points make the analysis place all four itself.
    parm.p_dk = parm.p_mk = parm.p_sik = parm.p_syk = 0;
    parm.store_dt = false;
    return analyse_for_patient(parm, m_session.patient, m_today, m_opt, analysis, why);
}

// State is reset before the range check, so an out-of-range m_current leaves an empty view and
// returns false. A row that cannot be loaded sets result code -1.
bool ReviewLogic::showCurrent()
{
    m_view = ReviewView{};
    m_auto = AutomaticPoints{};
    m_resultCode = 0;
    m_freshUnlisted = false;
    m_freshAnonymous = false;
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

// Builds everything shown for m_record and drops any open marker edit. m_auto and m_analysis hold
// the automatic points and the analysis state that the correction steps reuse.
void ReviewLogic::present()
{
    m_view = ReviewView{};
    m_auto = AutomaticPoints{};
    m_edit = MarkerEdit{};
    int age = 0;
    const IndexInputs in = inputsFor(m_record, &age);
    m_record.pat_weight = in.weight;
    m_record.pat_height = in.height;

    // The automatic analysis on a copy; the stored (possibly corrected) points then win.
    m_signal = m_record;
    m_analysis = OscillogramAnalysis{};
    m_resultCode = analyseAutomatic(m_signal, m_analysis);
    if (m_resultCode == 0) {
        // m_auto is valid only after a successful automatic analysis, and beginCorrection,
        // manualInput and applyManualInput depend on that.
        m_auto = {true, m_signal.p_dk, m_signal.p_mk, m_signal.p_sik, m_signal.p_syk, m_signal.m_p};
        // All four points at zero means no stored analysis, so the automatic results are taken
        // whole.
        const bool neverAnalysed = m_record.p_dk == 0 && m_record.p_mk == 0 && m_record.p_sik == 0 && m_record.p_syk == 0;
        if (neverAnalysed) {
            const QString stored = m_record.sw_version;
            // Assigns only the MeasurementValues part of the record, so the patient and row fields
            // stay. The stored version is put back because nothing has been written yet.
            static_cast<MeasurementValues&>(m_record) = m_signal;
            m_record.sw_version = stored;
        } else {
            // Otherwise the stored points stay: the contour and indices are recomputed around
            // them, and the stored rate is put back over whatever they produce.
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
    updateView();
}

// Rebuilds the view from m_record and m_auto. It can also set m_changedMark, so simply showing a
// hand-corrected row makes leaving with save write it again.
void ReviewLogic::updateView()
{
    int age = 0, months = 0;
    const IndexInputs in = inputsFor(m_record, &age, &months);
    m_view = ReviewView{};
    m_view.ageYears = age;
    m_view.ageMonths = months;
    m_view.weight = in.weight;
    m_view.height = in.height;
    // The version is that of the stored results, whatever this showing computed.
    m_view.version = m_record.sw_version;
    m_view.extendedCardiac = m_opt.V_ad == 1;
    m_view.amplitudeShown = m_opt.abs_o == 1;
    m_view.starred = starred_values(m_record, m_session.patientValues.roundingSteps);

    if (m_auto.valid) {
        const std::array<int, 4> stored{m_record.p_dk, m_record.p_mk, m_record.p_sik, m_record.p_syk};
        const std::array<int, 4> automatic{m_auto.p_dk, m_auto.p_mk, m_auto.p_sik, m_auto.p_syk};
        for (std::size_t i = 0; i < 4; ++i) {
            // For example, a stored point at 512 against an automatic one at 500 differs by 12,
            // which is over 10, so the point is marked as corrected.
            m_view.corrected[i] = std::abs(stored[i] - automatic[i]) > kCorrectedSamples;
            if (m_view.corrected[i])
                m_changedMark = true;
        }
        m_view.manualDiastolic = m_view.corrected[0];
        m_view.manualSystolic = m_view.corrected[3];
        // Any difference in rate counts as typed; there is no tolerance.
        m_view.manualRate = m_record.m_p != m_auto.m_p;
    }
    m_view.critical = m_record.critical != 0;
    const TPatient& p = m_session.patient;
    // The anonymous patient has no card to complete.
    m_view.cardIncomplete = !m_freshAnonymous
        && !(IsSexKnown(p.sex.toStdString()) && p.b_date.isValid() && p.height > 0 && p.weight > 0);
    // The pediatric set applies from age 1 to 17 only when the option is on.
    m_view.pediatric = m_opt.pediatric == 1 && age >= 1 && age <= 17;
    judge();
}

// The session's chosen set wins; otherwise the one named in the settings is used.
QString ReviewLogic::currentSetName() const
{
    return m_session.normativeSet.isEmpty() ? m_opt.minmaxfile : m_session.normativeSet;
}

// Fills the set name, the blood pressure grade, the deviation texts and the hemodynamic type. The
// set is adapted to the patient on a copy, so m_record is never changed.
void ReviewLogic::judge()
{
    const QString name = currentSetName();
    m_view.normativeSetName = m_view.pediatric ? name + QStringLiteral(" (pediatria)") : name;
    m_view.bpGrade = QString::fromStdString(BpGrade(m_record.maxk, m_record.mink));
    const NormativeSetFolder folder(minmax_folder(m_opt).toStdString(), kRestingSet.toStdString());
    TMMax set;
    // If the set cannot be loaded, the deviations and hemodynamic type stay as updateView cleared
    // them.
    if (LoadNormativeSet(set, folder.rangesFile(name.toStdString()), folder.factoryFile()) != 0)
        return;
    int age = 0;
    const IndexInputs in = inputsFor(m_record, &age);
    TParm judged = m_record;
    AdaptSetToPatient(set, judged, in);
    AdaptResistanceRanges(set, judged.mo, judged.si);
    const ParameterValues values = ParameterValuesOf(judged);
    // Only parameters whose set row has Shown equal to 1 get a deviation text.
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

// Deletes the shown row from the database, empties the measurement selection and saves it, then
// re-reads the list and shows the row that now sits in place.
bool ReviewLogic::deleteCurrent()
{
    if (m_current < 1 || m_current > count())
        return false;
    // For example, with 5 rows, deleting row 3 shows the old row 4 as the new row 3, and deleting
    // row 5 shows the new last row 4. Deleting the only row empties the view.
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

// Rows flagged as corrected by hand (prz_k in the list) are not recomputed.
bool ReviewLogic::recomputeCurrent()
{
    if (m_current < 1 || m_current > count() || m_session.measurements.at(m_current - 1).prz_k)
        return false;
    return restoreAutomatic();
}

// Reloads the row from the database, so corrections held only in memory are dropped. It analyses
// the row automatically, writes it and shows it again. Nothing is shown anew if the analysis or
// the write fails.
bool ReviewLogic::restoreAutomatic()
{
    if (m_freshUnlisted || m_current < 1 || m_current > count())
        return false;
    TParm parm;
    SignalScale scale = m_scale;
    int lperiod = scale.lperiod;
    if (!loadRow(m_current, parm, scale, lperiod))
        return false;
    OscillogramAnalysis analysis;
    if (analyseAutomatic(parm, analysis) != 0 || !writeRecord(parm, scale))
        return false;
    const QString idM = parm.id_m;
    readList();
    findRow(idM);
    // The flag stays set after the reshow, so leaving with save writes the record once more.
    m_changedMark = true;
    showCurrent();
    return true;
}

// Points m_current at the row with this id. If the id is gone, m_current is clamped into the
// shorter list instead.
void ReviewLogic::findRow(const QString& idM)
{
    for (int n = 1; n <= count(); ++n)
        if (m_rows.at(n - 1).value(QStringLiteral("id_m")).toString() == idM) {
            m_current = n;
            return;
        }
    m_current = std::min(m_current, count());
}

// Opens a marker edit only when the automatic points exist and neither the analysis nor the stored
// row reports low pressure. The current positions and pressures are remembered for backCorrection
// and for the change test.
bool ReviewLogic::beginCorrection()
{
    m_edit = MarkerEdit{};
    if (!m_auto.valid || m_analysis.LowPressure || m_record.stored_low_pressure)
        return false;
    m_edit.open = true;
    m_edit.remembered = positions_of(m_record);
    m_edit.pressures = {m_record.p_d, m_record.p_m, m_record.p_si, m_record.p_sy};
    return true;
}

void ReviewLogic::chooseMarker(Marker marker)
{
    if (!m_edit.open)
        return;
    m_edit.marker = marker;
    // The candidate starts at the marker's current position; with no marker it is -1, which
    // applyCorrection refuses.
    m_edit.candidate = marker == Marker::none ? -1 : position_of(m_record, marker);
}

// Takes a click time in seconds as the new candidate for the chosen marker. It is accepted only
// when it lies strictly between that marker's neighbours in the order diastolic < mean < lateral <
// systolic.
bool ReviewLogic::pick(double seconds)
{
    if (!m_edit.open || m_edit.marker == Marker::none || !std::isfinite(seconds))
        return false;
    // Compared as samples, so that an accepted pick can never land on a neighbour.
    const double scaled = seconds * 100.0;
    // At 100 samples a second, 12.34 s becomes sample 1234. Anything before the start or past the
    // cuff series is refused.
    if (scaled < 0 || scaled >= m_signal.press_series.Count)
        return false;
    // Rounding can lift a value just under Count up to Count, so the range is checked again below.
    const int x = Round(scaled);
    const auto [dia, mean, lat, sys] = positions_of(m_record);
    bool inside = false;
    // The outer markers have one neighbour each: diastolic is bounded only by mean, and systolic
    // only by lateral.
    switch (m_edit.marker) {
    case Marker::diastolic:
        inside = x < mean;
        break;
    case Marker::mean:
        inside = dia < x && x < lat;
        break;
    case Marker::lateral:
        inside = mean < x && x < sys;
        break;
    case Marker::systolic:
        inside = x > lat;
        break;
    case Marker::none:
        break;
    }
    if (!inside || x >= m_signal.press_series.Count)
        return false;
    m_edit.candidate = x;
    // The pressure shown for the pick is read from the cuff series at the sample.
    m_edit.pressures[static_cast<std::size_t>(m_edit.marker) - 1] = m_signal.press_series.Get(x);
    return true;
}

// Moves the chosen marker to its candidate, takes that sample's cuff pressure, and then recomputes
// and writes through recomputeCorrected. The amplitude is recomputed only when p_marks is 0.
bool ReviewLogic::applyCorrection()
{
    if (!m_edit.open || m_edit.marker == Marker::none || m_edit.candidate < 0)
        return false;
    position_of(m_record, m_edit.marker) = m_edit.candidate;
    pressure_of(m_record, m_edit.marker) = m_signal.press_series.Get(m_edit.candidate);
    // Any move at all is a change to save; only a large one shows red.
    if (positions_of(m_record) != m_edit.remembered)
        m_changedMark = true;
    // The corrected flag only ever turns on here; once set, the row is left out of
    // recomputeCurrent and recomputeAll.
    m_record.prz_k = m_record.prz_k || m_changedMark;
    m_edit = MarkerEdit{};
    return recomputeCorrected(m_opt.p_marks == 0);
}

// Puts back the four positions remembered at beginCorrection and closes the edit. After
// applyCorrection the edit is already closed, so nothing is put back.
void ReviewLogic::backCorrection()
{
    if (m_edit.open) {
        m_record.p_dk = m_edit.remembered[0];
        m_record.p_mk = m_edit.remembered[1];
        m_record.p_sik = m_edit.remembered[2];
        m_record.p_syk = m_edit.remembered[3];
    }
    m_edit = MarkerEdit{};
}

// Abandons the edit and goes back to the automatic points, which restoreAutomatic writes to the
// row.
bool ReviewLogic::cancelCorrection()
{
    m_edit = MarkerEdit{};
    return restoreAutomatic();
}

// Recomputes the indices around the current points, optionally with a new contour and amplitude.
// It keeps the rate and stamps this program's version. For a listed row it writes and re-reads the
// list while keeping the in-memory record; for a fresh one it only refreshes the view. It returns
// false on an analysis error or a failed write.
bool ReviewLogic::recomputeCorrected(bool amplitude)
{
    int age = 0;
    IndexInputs in = inputsFor(m_record, &age);
    bool placeAuxiliary = true;
    // These ask ComputeIndices to place the auxiliary points itself against the cuff series.
    in.correctionRequest = &placeAuxiliary;
    in.pressure = &m_signal.press_series;
    const int rate = m_record.m_p;  // the stored or typed rate, not the contour's
    try {
        if (amplitude) {
            PulseContour(m_analysis, m_signal.osc_series, m_record);
            const TIndex& peaks = m_analysis.Peaks;
            // The amplitude is that of the first pulse peak at or after the mean point; if there
            // is none, amp_m keeps its value.
            for (int i = 0; i < peaks.Count; ++i)
                if (peaks.Get(i) >= m_record.p_mk) {
                    m_record.amp_m = m_analysis.PulseAmplitude(m_signal.osc_series, i);
                    break;
                }
        }
        m_record.m_p = rate;
        ComputeIndices(m_record, age, in);
    } catch (const AnalysisError&) {
        m_record.m_p = rate;
        return false;
    }
    m_record.m_p = rate;
    // The values written now are this program's: the row says so.
    m_record.sw_version = QString::fromLatin1(version());
    if (m_freshUnlisted) {
        updateView();
        return true;
    }
    if (!writeRecord(m_record, m_scale))
        return false;
    const QString idM = m_record.id_m;
    readList();
    findRow(idM);
    // updateView rather than showCurrent: the record just written stays shown as it is in memory,
    // without a reload or a new analysis.
    updateView();
    return true;
}

// Fills a box only for a value that differs from the automatic one, using the same 10-sample
// tolerance as updateView. An empty box means automatic.
ManualInput ReviewLogic::manualInput() const
{
    ManualInput boxes;
    if (!m_auto.valid)
        return boxes;
    if (std::abs(m_record.p_syk - m_auto.p_syk) > kCorrectedSamples)
        boxes.sbp = QString::number(m_record.maxk);
    if (std::abs(m_record.p_dk - m_auto.p_dk) > kCorrectedSamples)
        boxes.dbp = QString::number(m_record.mink);
    if (m_record.m_p != m_auto.m_p)
        boxes.hr = QString::number(m_record.m_p);
    return boxes;
}

// Applies the typed systolic, diastolic and rate values in that order and then always recomputes.
// It returns an empty string on success, the input error for a bad text, or "Write failed".
QString ReviewLogic::applyManualInput(const QString& sbpText, const QString& dbpText, const QString& hrText)
{
    if (!m_auto.valid)
        return invalid_input();
    const TIndex& cuff = m_signal.press_series;
    QString problem;
    // Each step in turn; a bad text stops the steps after it, not the recomputation.
    [&] {
        std::optional<int> sbp, dbp;
        if (sbpText.trimmed().isEmpty()) {
            // An empty box puts the point back to the automatic one; maxk keeps its value.
            m_record.p_syk = m_auto.p_syk;
        } else if ((sbp = typed_value(sbpText, 1, kMaxPressure))) {
            m_record.maxk = *sbp;
            // Inverts the systolic formula of quality_fails: 120 gives Round(126 / 0.9405) = 134,
            // and the first cuff sample at or above that pressure becomes the point.
            m_record.p_syk = cuff.FindFirstAtLeast(Round((*sbp + 6) / 0.99 / 0.95));
        } else {
            problem = invalid_input();
            return;
        }
        m_record.p_sy = cuff.Get(m_record.p_syk);
        if (dbpText.trimmed().isEmpty()) {
            m_record.p_dk = m_auto.p_dk;
        } else if ((dbp = typed_value(dbpText, 1, kMaxPressure))) {
            m_record.mink = *dbp;
            // Inverts the diastolic formula of quality_fails: 80 gives Round(66 / 1.06) = 62.
            m_record.p_dk = cuff.FindFirstAtLeast(Round((*dbp - 14) / 1.06));
        } else {
            problem = invalid_input();
            return;
        }
        m_record.p_d = cuff.Get(m_record.p_dk);
        if (!hrText.trimmed().isEmpty()) {
            const std::optional<int> hr = typed_value(hrText, kMinRate, kMaxRate);
            if (!hr) {
                problem = invalid_input();
                return;
            }
            m_record.m_p = *hr;
        }
        // The mean and lateral points are placed only when both pressures were typed in this call.
        if (sbp && dbp) {
            // For example, 120 and 80 give Round(40 * 0.26 + 80) = 90 for the mean. With p_m at
            // 90, the lateral is Round(30 * 0.62 + 90) = 109.
            m_record.p_mk = cuff.FindFirstAtLeast(Round((m_record.maxk - m_record.mink) * 0.26 + m_record.mink));
            m_record.p_m = cuff.Get(m_record.p_mk);
            m_record.p_sik = cuff.FindFirstAtLeast(Round((m_record.maxk - m_record.p_m) * 0.62 + m_record.p_m));
            m_record.p_si = cuff.Get(m_record.p_sik);
        }
    }();
    // Marked as corrected even when a text was refused, because the steps before it have already
    // changed the record.
    m_record.prz_k = true;
    m_changedMark = true;
    // A bad input is reported ahead of a failed write.
    if (!recomputeCorrected(true) && problem.isEmpty())
        problem = QStringLiteral("Write failed");
    return problem;
}

// Closes any edit. A fresh record is never written here and only re-reads the list. A listed row
// is written only when it changed and `save` is set. The changed flag is cleared in every case, so
// a change that is not saved is dropped.
bool ReviewLogic::leaveAnalysisPage(bool save)
{
    m_edit = MarkerEdit{};
    if (m_freshUnlisted) {
        readList();
        return true;
    }
    bool written = true;
    if (m_changedMark && save && m_current >= 1) {
        // The shown values were computed by this program when the measurement was shown.
        m_record.sw_version = QString::fromLatin1(version());
        written = writeRecord(m_record, m_scale);
    }
    m_changedMark = false;
    return written;
}

// The message for a row that could not be recomputed, with its row number.
QString ReviewLogic::recompute_failure(int n)
{
    return QStringLiteral("Проверьте корректность или удалите измерение № ") + QString::number(n);
}

// Runs the automatic analysis again on every row not corrected by hand and returns one report row
// for each row visited. It stops when `progress` returns false or close asks it to. Afterwards it
// re-reads the list and either performs a close that was asked for or shows the remembered row
// again.
QList<RecomputedRow> ReviewLogic::recomputeAll(const std::function<bool(int, int)>& progress)
{
    QList<RecomputedRow> report;
    m_running = true;
    m_stopRequested = false;
    const int remembered = m_current;
    const int total = count();
    for (int n = 1; n <= total; ++n) {
        RecomputedRow r;
        r.number = n;
        const TParm& listed = m_session.measurements.at(n - 1);
        r.idM = listed.id_m;
        // The new values start equal to the old ones, so skipped and failed rows report no change.
        r.oldSbp = r.newSbp = listed.maxk;
        r.oldDbp = r.newDbp = listed.mink;
        r.oldHr = r.newHr = listed.m_p;
        r.oldVersion = r.newVersion = listed.sw_version;
        if (listed.prz_k) {
            r.outcome = RecomputedRow::Outcome::skippedCorrected;
        } else {
            TParm parm;
            SignalScale scale;
            // Each row is loaded into its own default scale and local state; the shown record,
            // m_scale and m_analysis are not touched.
            int lperiod = m_scale.lperiod;
            OscillogramAnalysis analysis;
            QString why;
            if (!loadRow(n, parm, scale, lperiod)) {
                r.newCode = -1;
            } else {
                r.newCode = analyseAutomatic(parm, analysis, &why);
            }
            // One UPDATE per row, its number included: whatever ends the run (a stop, a
            // closed window, a lost server, the program's end) leaves each row whole.
            ColumnAssignments assignments;
            if (r.newCode == 0) {
                assignments = measurement_assignments(parm, scale, m_session.patientValues.roundingSteps);
                // The row's list number is written with its results in the same statement.
                assignments.append({QStringLiteral("measno"), n});
            }
            if (r.newCode == 0 && write_assignments(m_db, assignments, m_session.patient.id, parm.id_m)) {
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
        if (m_stopRequested)
            break;
    }
    m_running = false;
    m_stopRequested = false;
    readList();
    m_changedMark = false;
    // The remembered position is clamped in case the list is now shorter.
    m_current = std::min(remembered, count());
    if (m_closePending) {
        // Asked to close during the run: closed now that every row is whole.
        m_closePending = false;
        close(m_closeSummary);
        return report;
    }
    if (m_current > 0)
        showCurrent();
    return report;
}

// Writes the measurement count and the last measurement's time and date to the patient row. With
// an empty list it writes 0, an empty time and a null date. The card's count changes only when the
// write succeeds.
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

namespace tv {

// Saves the current selection to the kept file and clears the working one, so the window starts
// with no measurements selected. It runs once until close restores the selection.
void ReviewLogic::setSelectionAside()
{
    if (m_selectionAside)
        return;
    m_selectionAside = true;
    TBmarks& selection = m_session.selections.measurements;
    save_selection(selection, m_opt.programFolder, kept_selection_file());
    selection.clear();
    save_selection(selection, m_opt.programFolder, kMeasurementSelectionFile);
}

bool ReviewLogic::toggleAverage()
{
    if (m_freshUnlisted || m_record.id_m.isEmpty())
        return false;
    TBmarks& selection = m_session.selections.measurements;
    // Removal fails only when the id is not selected, so one call selects or deselects. The return
    // value is the new state.
    if (!selection.remove(m_record.id_m))
        selection.add(m_record.id_m);
    return averaged();
}

bool ReviewLogic::averaged() const
{
    return !m_freshUnlisted && !m_record.id_m.isEmpty() && m_session.selections.measurements.contains(m_record.id_m);
}

// Whether row n (1 to count) is in the selection; an out-of-range n is not.
bool ReviewLogic::rowAveraged(int n) const
{
    return n >= 1 && n <= count()
        && m_session.selections.measurements.contains(m_rows.at(n - 1).value(QStringLiteral("id_m")).toString());
}

// Three selected measurements give "Average   (3)"; with none selected there is no count.
QString ReviewLogic::averageLabel() const
{
    const TBmarks& selection = m_session.selections.measurements;
    const QString label = QStringLiteral("Average  ");
    return selection.isEmpty() ? label : label + QStringLiteral(" (%1)").arg(selection.size());
}

void ReviewLogic::clearSelection()
{
    m_session.selections.measurements.clear();
    save_selection(m_session.selections.measurements, m_opt.programFolder, kMeasurementSelectionFile);
}

// While recomputeAll runs, this only asks it to stop and returns false; the run then closes with
// the same `summary`. Otherwise it writes the patient summary when asked (never for a fresh
// record) and restores a selection that was set aside. It returns the result of the summary write.
bool ReviewLogic::close(bool summary)
{
    if (m_running) {
        m_stopRequested = true;
        m_closePending = true;
        m_closeSummary = summary;
        return false;
    }
    m_closed = true;
    bool ok = true;
    if (summary && !m_freshUnlisted)
        ok = updatePatientSummary();
    if (m_selectionAside) {
        TBmarks& selection = m_session.selections.measurements;
        load_selection(selection, m_opt.programFolder, kept_selection_file());
        save_selection(selection, m_opt.programFolder, kMeasurementSelectionFile);
        m_selectionAside = false;
    }
    m_edit = MarkerEdit{};
    return ok;
}

// Set names in the folder's order, with the pediatric suffix when the view is pediatric. The order
// matches the indexes of currentNormativeSet and chooseNormativeSet.
QStringList ReviewLogic::normativeSets() const
{
    const NormativeSetFolder folder(minmax_folder(m_opt).toStdString(), kRestingSet.toStdString());
    QStringList names;
    for (const std::string& name : folder.names())
        names << QString::fromStdString(name) + (m_view.pediatric ? QStringLiteral(" (pediatria)") : QString());
    return names;
}

int ReviewLogic::currentNormativeSet() const
{
    const NormativeSetFolder folder(minmax_folder(m_opt).toStdString(), kRestingSet.toStdString());
    const std::vector<std::string> names = folder.names();
    // Compared without the suffix; a name not in the folder gives -1.
    const auto it = std::find(names.begin(), names.end(), currentSetName().toStdString());
    return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

// Picks set `index` of the folder, stores it in the settings and the session, and judges again
// when something is shown.
bool ReviewLogic::chooseNormativeSet(int index)
{
    const NormativeSetFolder folder(minmax_folder(m_opt).toStdString(), kRestingSet.toStdString());
    const std::vector<std::string> names = folder.names();
    if (index < 0 || index >= static_cast<int>(names.size()))
        return false;
    const QString name = QString::fromStdString(names[static_cast<std::size_t>(index)]);
    m_opt.minmaxfile = name;
    m_session.normativeSet = name;
    if (m_auto.valid || m_current > 0)
        updateView();
    return true;
}

}

namespace tv {

namespace {

// A key as part of a file name: letters, digits and '-' only, so no key can name a path.
QString file_name_part(const QString& key)
{
    // For example, "a/b.c" becomes "a_b_c", and letters outside ASCII also become '_'. The result
    // is cut to 64 characters.
    QString part;
    for (const QChar c : key)
        part += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('-') ? c : QLatin1Char('_');
    return part.left(64);
}

}  // namespace

// Writes the shown stored measurement as an XML file into the queue folder, named by the time down
// to the millisecond, the patient id and the measurement id. It returns the path and a message, or
// the reason nothing was written.
ReviewLogic::Queued ReviewLogic::putToQueue(const QDateTime& now)
{
    Queued q;
    if (m_freshUnlisted || m_current < 1 || m_record.id_m.isEmpty()) {
        q.message = QStringLiteral("No stored measurement is shown");
        return q;
    }
    const QString folder = m_opt.programFolder + queue_folder() + QLatin1Char('/');
    const QString stem = now.toString(QStringLiteral("yyyyMMdd-HHmmsszzz")) + QLatin1Char('-')
        + file_name_part(m_session.patient.id) + QLatin1Char('-') + file_name_part(m_record.id_m);
    // Never over an earlier file of the same moment: the queue is sent, not overwritten.
    QString path = folder + stem + QStringLiteral(".xml");
    // A clash tries "-2.xml", then "-3.xml", and so on, until the name is free.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder + stem + QStringLiteral("-%1.xml").arg(n);
    const QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n")
        + measurement_xml(m_record, m_session.patient.id, m_scale) + QLatin1Char('\n');
    if (!write_text_file(path, xml)) {
        q.message = write_error();
        return q;
    }
    q.queued = true;
    q.path = path;
    q.message = QStringLiteral("Put to queue at ") + date_text(now.date()) + QLatin1Char(' ')
        + now.time().toString(QStringLiteral("HH:mm:ss"));
    return q;
}

}

namespace tv {

// Writes one column of the shown listed row, then re-reads the list and shows the row again, which
// repeats its analysis. It returns an empty string on success and the write error otherwise.
QString ReviewLogic::writeShownColumn(const QString& column, const QVariant& value)
{
    if (m_freshUnlisted || m_current < 1 || m_current > count())
        return write_error();
    const QString idM = m_record.id_m;
    if (!write_assignments(m_db, {{column, value}}, m_session.patient.id, idM))
        return write_error();
    readList();
    findRow(idM);
    showCurrent();
    return {};
}

QString ReviewLogic::commitDate(const QString& typed)
{
    const QDate date = parse_typed_date(typed.trimmed(), m_today);
    // Dates later than today and texts that parse_typed_date cannot read are refused.
    if (!date.isValid() || date > m_today)
        return invalid_input();
    return writeShownColumn(QStringLiteral("d_m"), date);
}

QString ReviewLogic::commitTime(const QString& typed)
{
    // Both forms are tried, so "9:05" and "09:05" are accepted and both are stored as "09:05".
    QTime time = QTime::fromString(typed.trimmed(), QStringLiteral("H:mm"));
    if (!time.isValid())
        time = QTime::fromString(typed.trimmed(), QStringLiteral("HH:mm"));
    if (!time.isValid())
        return invalid_input();
    return writeShownColumn(QStringLiteral("time"), time.toString(QStringLiteral("hh:mm")));
}

}
