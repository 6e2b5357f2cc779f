#pragma once

#include "analysis/indexpatient.h"
#include "analysis/oscillogramanalysis.h"
#include "analysis/parametertable.h"
#include "core/tparm.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <array>
#include <functional>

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
    std::array<QString, kParameterCount> deviations; // "Normal", "Deviation: +p %", ... or empty when not judged
    QString bpGrade;
    QString hemodynamicType;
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
    // The conditions and conclusion lists (system/cbcond, system/cbmedz); an empty
    // conditions file is created when it is missing.
    void loadListFiles();
    const QStringList& conditionsList() const { return m_conditions; }
    const QStringList& conclusionsList() const { return m_conclusions; }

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

private:
    bool readList();
    bool loadRow(int n, TParm& parm, SignalScale& scale, int& lperiod);
    // Analyses `parm` as new (its points cleared): true with the automatic result in it.
    int analyseAutomatic(TParm& parm, OscillogramAnalysis& analysis, QString* why = nullptr);
    IndexInputs inputsFor(const TParm& parm, int* age, int* months = nullptr) const;
    bool writeRecord(TParm& parm, const SignalScale& scale);
    void judge();

    Tdbform& m_db;
    TOptionData& m_opt;
    WorkstationSession& m_session;
    QDate m_today;
    QList<QVariantMap> m_rows;
    int m_current = 0;
    int m_resultCode = 0;
    bool m_changedMark = false;
    TParm m_record;
    TParm m_signal;
    SignalScale m_scale;
    AutomaticPoints m_auto;
    OscillogramAnalysis m_analysis;
    ReviewView m_view;
    QStringList m_conditions, m_conclusions;
};

}
