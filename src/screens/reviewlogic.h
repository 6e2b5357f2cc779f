#pragma once

#include "analysis/indexpatient.h"
#include "analysis/oscillogramanalysis.h"
#include "analysis/parametertable.h"
#include "core/signalcodec.h"
#include "core/tparm.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <array>
#include <functional>
#include <vector>

namespace tv {

struct TOptionData;
struct TPatient;
struct WorkstationSession;
class Tdbform;

// The patient as the analysis and the indices read him.
PatientBody patient_body(const TPatient& patient);

// Analyses a record for its patient: the oscillogram, the pulse contour and the indices with
// the patient's age, weight and height at the measurement's date (records of infants of 1 to
// 12 months may be shorter). On success the results are in `parm` with the program's version
// in `sw_version`, and 0 is returned; else the analysis code, the record's values unchanged
// and the reason of a refused implausible result in `why`.
int analyse_for_patient(TParm& parm, const TPatient& patient, const QDate& today, const TOptionData& options,
                        OscillogramAnalysis& analysis, QString* why = nullptr);

// The four points and the heart rate exactly as the last analysis placed them, kept apart
// from the record so that manual changes show.
struct AutomaticPoints {
    bool valid = false;
    int p_dk = 0, p_mk = 0, p_sik = 0, p_syk = 0;
    int m_p = 0;
};

// Values the results page shows as "*" when they carry no information: the cardiac and
// stroke index rounding to 0, compliance values not above 0, work and power below 1.
// Otherwise each is the value rounded to its step, as text.
struct StarredValues {
    QString si, ui, ca, ds, f_upref, w_upref, q_upref;
};
StarredValues starred_values(const TParm& parm, const std::array<double, 23>& roundingSteps);

// What the results page shows beside the record's own values.
struct ReviewView {
    int ageYears = 0, ageMonths = 0;   // at the measurement's date
    double weight = 0.0;               // at the measurement's date
    int height = 0;
    bool pediatric = false;            // the set names carry the pediatric suffix
    QString normativeSetName;          // the current set as shown
    QString version;                   // the program version that computed the stored results
    // Diastolic, mean, lateral, systolic: more than 10 samples from the automatic point.
    std::array<bool, 4> corrected{};
    bool manualDiastolic = false, manualSystolic = false, manualRate = false; // the "M" marks
    bool critical = false;             // "Critical "
    bool cardIncomplete = false;       // the blinking missing-card line
    bool extendedCardiac = false;      // the four extended cardiac values (setting V_ad)
    bool amplitudeShown = false;       // amp_m in the "D.O.V." box (setting abs_o)
    StarredValues starred;
    std::array<QString, kParameterCount> deviations; // "Normal", "Deviation: +p %", ... or empty when not judged
    QString bpGrade;
    QString hemodynamicType;
};

// The four characteristic points in the order the correction panel numbers them.
enum class Marker { none = 0, diastolic = 1, mean = 2, lateral = 3, systolic = 4 };

// The marker correction panel while it is open.
struct MarkerEdit {
    bool open = false;
    Marker marker = Marker::none;
    int candidate = -1;                 // sample of the pending position; -1 none
    std::array<int, 4> remembered{};    // the four positions when the panel opened
    std::array<int, 4> pressures{};     // the four boxes: p_d, p_m, p_si, p_sy
};

// The manual input panel's boxes: a value only where it was typed by hand before.
struct ManualInput {
    QString sbp, dbp, hr;
};

// One measurement of a recompute-all run, as it was and as it became.
struct RecomputedRow {
    int number = 0;            // 1-based position in the list
    QString idM;
    enum class Outcome { recomputed, skippedCorrected, failed } outcome = Outcome::failed;
    int newCode = 0;           // the analysis code of this run (0 = success; -1: samples unreadable)
    QString oldVersion, newVersion; // sw_version before and after (empty: not recorded)
    int oldSbp = 0, oldDbp = 0, oldHr = 0;
    int newSbp = 0, newDbp = 0, newHr = 0;
    QString message;           // the message shown for a failed row
};

// A measurement just taken (live, from the device memory, or without a registered patient)
// as the measurement window hands it over.
struct FreshMeasurement {
    TParm record;                   // date, time, start and end times, raw readings, sample rate
    std::vector<SamplePair> pairs;  // the recorded samples
    SignalScale scale;
    // The recording ran until the oscillation had clearly fallen from its largest amplitude:
    // twice the last 51-sample block's amplitude below the run's largest.
    bool endFlag = true;
    QString idM;                    // the device memory's key; empty gives a new one
    bool monitoring = false;        // a monitoring cycle: no quality check, no messages
    bool paspMode = false;          // patients are keyed by their passport number
};

// What opening on a fresh measurement came to, for the window to show and ask.
struct OpenFreshResult {
    enum class Outcome {
        stored,       // stored and shown as the last of the patient's list
        kept,         // the database refused it: kept in the pending store, shown unlisted
        notStored,    // the analysis or the quality check failed: shown, not stored
        anonymous,    // the anonymous patient: shown as "< Not registered >", not stored
        hidden,       // an anonymous measurement the settings hide: not stored, not shown
    };
    Outcome outcome = Outcome::notStored;
    int resultCode = 0;        // 0 good; the analysis code; -4 for a failed quality check
    int analysisCode = 0;      // the analysis's own code
    int startPressure = 0;     // "Control pressure": mean of samples 10 to 12
    QStringList advice;        // the advice panel's three lines; empty: no panel
    // 0 the analysis failed, 1 compression too slow, 2 repeat the measurement (read by
    // the measurement window).
    std::array<bool, 3> adviceMarks{};
    bool navigation = true;    // Delete, Protocol, First, Last, Prior and Next enabled
    QStringList messages;      // to show in this order
    QString pendingPath;       // where a kept measurement waits
    QString patientName;       // "< Not registered >" for the anonymous patient
    bool handedOver = false;   // a monitoring cycle's result went to the run
    bool close = false;        // the window closes without being shown
};

// The review window ("Results") without its widgets: a patient's measurements read in list
// order, one shown at a time after a fresh analysis of its stored samples, navigation,
// deletion and recomputation. Every write goes through the measurement store.
class ReviewLogic {
public:
    ReviewLogic(Tdbform& db, TOptionData& options, WorkstationSession& session,
                QDate today = QDate::currentDate());

    // Opening for the session's patient: the list is read and its last measurement shown.
    // False when the list cannot be read.
    bool openPatient();
    // Only the session patient's list into the session's measurements, nothing decoded or
    // shown (exports and report headers need the stored values alone).
    bool readList();
    // Opening right after a measurement of the session's patient: the analysis, the quality
    // check, storing (a refused store keeps the measurement in the pending store and says
    // so), the anonymous patient and the monitoring hand-over (`handOver` gets the analysed
    // record). A stored measurement is then shown in the patient's list.
    OpenFreshResult openFresh(FreshMeasurement fresh, const std::function<void(const TParm&)>& handOver = {});
    // The shown record is the fresh one and is not in the list (anonymous, failed, kept).
    bool freshUnlisted() const { return m_freshUnlisted; }
    static QString not_registered() { return QStringLiteral("< Not registered >"); }
    // What the user is told of a failed measurement of the anonymous patient.
    static QString general_error_text(int code);
    // The conditions and conclusion lists (system/cbcond, system/cbmedz); an empty
    // conditions file is created when it is missing.
    void loadListFiles();
    const QStringList& conditionsList() const { return m_conditions; }
    const QStringList& conclusionsList() const { return m_conclusions; }
    enum class TextList { conditions, conclusion };
    // The conditions (`cond`) or conclusion (`add3`) text committed by Enter or by leaving
    // its box: written, trimmed, to the shown row, then kept in its list and the list's
    // file unless an equal entry is there. Empty on success, else "Error writing".
    QString commitText(TextList which, const QString& text);
    // The Delete key in a list: the entry goes from the list (and from the file at its
    // next save).
    void deleteListEntry(TextList which, int index);
    static QString write_error() { return QStringLiteral("Error writing"); }
    // Enter in the date or the time box: the typed date (as people type dates, not after
    // today) or time ("hh:mm") becomes the shown row's. The list is read again, as its
    // order may change, and stays on the measurement. Empty on success, else "Please
    // provide valid input" or "Error writing".
    QString commitDate(const QString& typed);
    QString commitTime(const QString& typed);

    int count() const { return static_cast<int>(m_rows.size()); }
    int current() const { return m_current; }   // 1-based; 0 with an empty list
    bool first() { return moveTo(1); }
    bool prior() { return moveTo(m_current - 1); }
    bool next() { return moveTo(m_current + 1); }
    bool last() { return moveTo(count()); }
    // Shows measurement n (1-based); false when there is none such.
    bool moveTo(int n);

    // Reads, analyses, computes and judges the current row. False (with resultCode -1) when
    // its samples cannot be read; an analysis failure keeps the stored values shown.
    bool showCurrent();

    int resultCode() const { return m_resultCode; }
    const TParm& record() const { return m_record; }
    const AutomaticPoints& automatic() const { return m_auto; }
    const ReviewView& view() const { return m_view; }
    bool changedMark() const { return m_changedMark; }
    // The analysis of the shown measurement, for drawing (its series are cut as analysed).
    const OscillogramAnalysis& analysis() const { return m_analysis; }
    const TParm& analysedSignal() const { return m_signal; }

    static QString delete_question() { return QStringLiteral("Confirm deleting"); }
    // After "Confirm deleting" was answered Yes: the row goes, the rest is renumbered, the
    // measurement selection is emptied, and the neighbour (the new last when the last
    // went) is shown. False when the row could not be deleted.
    bool deleteCurrent();

    // Marker correction on the shown measurement. Not offered (false) for a record without
    // an analysis or of low pressure. The cursor of the chosen marker is at its sample.
    bool beginCorrection();
    void chooseMarker(Marker marker);
    const MarkerEdit& markerEdit() const { return m_edit; }
    // A click on the oscillogram at `seconds`: accepted only strictly between the chosen
    // point's neighbours (and inside the record); the box then shows the cuff pressure there.
    bool pick(double seconds);
    // "Use correction": the chosen point moves to the candidate, the indices follow and the
    // row is written. Any moved point asks "Save changes?" on leaving; more than 10 samples
    // shows red. False when nothing was chosen or the row could not be written.
    bool applyCorrection();
    // "Back": the points as the panel found them.
    void backCorrection();
    // "Cancel correction": the automatic points, pressures and heart rate replace the
    // corrected ones and the row is written. False when the analysis or the write fails.
    bool cancelCorrection();

    // Manual BP and HR input: the boxes as the panel opens.
    ManualInput manualInput() const;
    // "Use correction" with the typed texts (empty: not given). The systolic and diastolic
    // points move to the first samples at the pressures that give the typed values, the
    // mean and lateral ones too when both are given. A text that is not a value in range
    // stops there with "Please provide valid input" (returned); what was set stays and the
    // row is written either way. Empty when all was taken.
    QString applyManualInput(const QString& sbp, const QString& dbp, const QString& hr);
    static QString invalid_input() { return QStringLiteral("Please provide valid input"); }

    // Leaving the "Signal analysis" page: true when "Save changes?" must be asked first.
    bool saveQuestionNeeded() const { return !m_freshUnlisted && m_changedMark; }
    static QString save_question() { return QStringLiteral("Save changes?"); }
    // After the answer (Yes: `save`): the record is written on Yes; the change mark clears.
    // A fresh record only has its list refreshed. False when the write failed.
    bool leaveAnalysisPage(bool save);

    static QString critical_label() { return QStringLiteral("Critical "); }
    static QString missing_card_line()
    {
        return QStringLiteral("*Please input missing patient card data - weight, height, sex and birth date");
    }
    static QString manual_mark() { return QStringLiteral("M"); }
    static QString amplitude_label() { return QStringLiteral("D.O.V."); }

    // "Recompute this": the automatic result replaces the stored one. Refused (false) for a
    // manually corrected row and when the analysis fails (the row stays).
    bool recomputeCurrent();
    // "Recompute all": every row not manually corrected is analysed again and written with
    // its number; a row whose analysis fails stays as it was. `progress` (done, total) may
    // answer false to stop after the row in hand: nothing is left half-written.
    QList<RecomputedRow> recomputeAll(const std::function<bool(int, int)>& progress = {});
    static QString recompute_failure(int n);

    // On closing: the patient row's count, time and date follow the list when they differ.
    bool updatePatientSummary();

    // The normative sets offered (system/minmax/*.mnx without the extension, with the
    // pediatric suffix when the shown measurement's age asks for it) and the current one's
    // index (-1 when its file is missing).
    QStringList normativeSets() const;
    int currentNormativeSet() const;
    // The set at `index` becomes the current one (`minmaxfile`) and the shown measurement
    // is judged against it. False for an index out of range.
    bool chooseNormativeSet(int index);

    // The measurement selection used for averaging. The window, when it opens, puts the
    // main window's selection aside in "ztemp" and starts with an empty one (saved to
    // "mb"); closing brings it back. Once per window: a second call does nothing. Tools
    // that open a list without a window leave the selection files alone.
    void setSelectionAside();
    // Toggles the shown measurement; true when it is now selected (the lime square).
    bool toggleAverage();
    bool averaged() const;                  // the shown measurement is selected
    bool rowAveraged(int n) const;          // row n (1-based) of the results table is selected
    QString averageLabel() const;           // "Average  " and " (n)" with a selection
    void clearSelection();                  // "Clear selection": emptied and saved to "mb"
    // Closing: the patient summary (`summary`: the window was on the analysis page with the
    // list open) and the main window's selection restored from "ztemp" to "mb". During a
    // recompute-all run (from its progress callback) the run is asked to stop after the
    // row in hand and false is returned; the run then closes before it returns, and
    // closed() tells the window to go.
    bool close(bool summary);
    bool closed() const { return m_closed; }
    bool running() const { return m_running; }
    static QString kept_selection_file() { return QStringLiteral("ztemp"); }

    // "Передать данные": the shown measurement's XML as one new file in the outgoing queue
    // folder system/queue (written whole under a temporary name, then renamed; the name is
    // made of the time and the keys, reduced to letters, digits and '-'). On success the
    // message is "Put to queue at " and the time.
    struct Queued {
        bool queued = false;
        QString path;
        QString message;
    };
    Queued putToQueue(const QDateTime& now = QDateTime::currentDateTime());
    static QString queue_folder() { return QStringLiteral("system/queue"); }

private:
    // Analyses and judges m_record (its series uncut), keeping stored points over automatic ones.
    void present();
    // Shows a fresh record that is not (or not yet) in the list.
    void showFresh(const TParm& record, bool anonymous);
    bool loadRow(int n, TParm& parm, SignalScale& scale, int& lperiod);
    // Analyses `parm` as new (its points cleared): true with the automatic result in it.
    int analyseAutomatic(TParm& parm, OscillogramAnalysis& analysis, QString* why = nullptr);
    IndexInputs inputsFor(const TParm& parm, int* age, int* months = nullptr) const;
    bool writeRecord(TParm& parm, const SignalScale& scale);
    void judge();
    QString currentSetName() const;
    // The marks, texts and judgement of the shown record, without analysing again.
    void updateView();
    // The automatic points, pressures and rate replace the row's; written. Keeps the row.
    bool restoreAutomatic();
    // The indices after a correction (the auxiliary positions placed again), the row
    // written and the list refreshed on the same measurement.
    bool recomputeCorrected(bool amplitude);
    // Writes one column of the shown row and reads the list again on the same measurement.
    QString writeShownColumn(const QString& column, const QVariant& value);
    // Positions the list on the row of `idM` after it was read again.
    void findRow(const QString& idM);

    Tdbform& m_db;
    TOptionData& m_opt;
    WorkstationSession& m_session;
    QDate m_today;
    QList<QVariantMap> m_rows;
    int m_current = 0;
    int m_resultCode = 0;
    bool m_changedMark = false;
    bool m_freshUnlisted = false;
    bool m_freshAnonymous = false;
    bool m_selectionAside = false;
    bool m_running = false;        // a recompute-all run is in hand
    bool m_stopRequested = false;
    bool m_closePending = false, m_closeSummary = false, m_closed = false;
    MarkerEdit m_edit;
    TParm m_record;
    TParm m_signal;
    SignalScale m_scale;
    AutomaticPoints m_auto;
    OscillogramAnalysis m_analysis;
    ReviewView m_view;
    QStringList m_conditions, m_conclusions;
};

}
