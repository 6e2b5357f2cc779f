#pragma once

// The data-analysis window without the window: the measurement list of the current patient
// (or of every selected patient), the measurement selection, sorting, the marked parameter
// columns, deletion, daily averaging, and the statistics array every report, graph and
// distribution starts from.

#include "analysis/tmmax.h"
#include "analysis/tstatarray.h"
#include "core/tparm.h"
#include "core/tpatient.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

namespace tv {

class OscillogramAnalysis;
struct TOptionData;
struct WorkstationSession;
class Tdbform;

// One row of the list: the measurement, its patient's key and name.
struct AnalysisRow {
    TParm parm;
    int measno = 0;
    QString patientId;
    QString patientName;
};

class DataAnalysisLogic {
public:
    DataAnalysisLogic(Tdbform& db, TOptionData& options, WorkstationSession& session,
                      QDate today = QDate::currentDate());

    // Opening the window: the column marks are reset, any filled array forgotten and the
    // list loaded. False when the list could not be read; an empty list closes the window.
    bool open();
    // Reads the list again in the current order and mode.
    bool reload();

    // The row's oscillogram: its samples read and analysed for its patient; `recorded` keeps
    // the series as read, `analysed` as the analysis cut them. False for a daily average or
    // when the samples cannot be read or analysed.
    bool analyseRow(int i, OscillogramAnalysis& analysis, TParm& analysed, TParm& recorded) const;

    // Two or more selected patients are analysed together; otherwise the session's patient.
    bool severalPatients() const;
    int count() const { return static_cast<int>(m_rows.size()); }
    const AnalysisRow& row(int i) const { return m_rows.at(i); }
    const QList<AnalysisRow>& rows() const { return m_rows; }
    // The patient record of a row (the session's patient unless several are analysed).
    const TPatient& patientOf(int i) const;
    // "Age" of the top panel: the whole part of (measurement date - birth date) / 365.25.
    int ageAt(int i) const;

    // The grid's parameter columns: those the normative set shows, "FS" and "BA " removed
    // when the mean age of the list is 0.
    QList<int> shownParameters() const;
    int meanAge() const; // of the listed measurements

    // Space / right button: toggles the row's measurement in the selection and saves "mb".
    void toggleSelection(int i);
    // The right-button drag selects (never unselects) what it passes.
    void selectRow(int i);
    bool isSelected(int i) const;
    void clearSelection();
    int selectedCount() const;

    // A title click: ascending first, then flipping on each click of the same field.
    bool sortBy(const QString& field);

    // A double click on a parameter column: marks it or takes the mark away; at most three.
    void toggleMark(int parameter);
    const QList<int>& marks() const { return m_marks; }

    // Ctrl+D after "Confirm deleting" (not in daily-average mode): the row's measurement is
    // deleted, the list re-read and the patient's counters marked for recount. Returns the
    // row to show next, or -1 when nothing was deleted.
    int deleteMeasurement(int i);
    bool countersStale() const { return m_countersStale; }

    // "Average " checked or unchecked: the window is stored in the settings, the day tags
    // written, the selection emptied, the list re-read. False when a statement failed.
    bool setDailyAverage(bool on, const QTime& start, const QTime& end);
    bool dailyAverage() const;
    // "Back": daily averaging left and the settings saved.
    void leave();

    // Buttons disabled by the mode.
    bool protocolEnabled() const;    // "Protocol", "Statistic protocol"
    bool dynamicEnabled() const;     // "Dynamic protocol"
    bool graphsEnabled() const;      // "Graphs"
    // "Dynamic protocol" with fewer than two selected and more than 13 listed asks for a
    // selection first: the message, or empty.
    QString dynamicRefusal() const;

    // The statistics array of the selected (two or more) or all listed measurements, filled
    // on first use after any change of the list. Never fails on an empty list.
    const TStatArray& statistics();
    // The ranges the array was judged with and the mean age of its measurements (filling the
    // array first when it is not).
    const TMMax& statisticsSet()
    {
        statistics();
        return m_statSet;
    }
    int statisticsMeanAge()
    {
        statistics();
        return m_statAge;
    }

    // The measurements the statistics use (selected when two or more, else all), in list order.
    QList<TParm> usedMeasurements() const;
    // The session's normative set as loaded (empty rows when it cannot be read).
    TMMax loadedSet() const;

private:
    bool readList();
    void forgetStatistics() { m_statFilled = false; }
    std::vector<StatSource> sources() const;

    Tdbform& m_db;
    TOptionData& m_opt;
    WorkstationSession& m_session;
    QDate m_today;
    QList<AnalysisRow> m_rows;
    QHash<QString, TPatient> m_patients; // several-patient analysis: each row's patient
    QList<int> m_marks;
    QString m_sortField;
    bool m_sortDescending = false;
    bool m_countersStale = false;
    bool m_statFilled = false;
    TStatArray m_stat;
    TMMax m_statSet;
    int m_statAge = 0;
};

} // namespace tv
