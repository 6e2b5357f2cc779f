#pragma once

#include "db/boundsql.h"
#include "db/tbmarks.h"
#include "db/txfilter.h"

#include <QDate>
#include <QDateTime>
#include <QString>

namespace tv {

struct TOptionData;
class SecretStore;
class Tdbform;

// What the main window's actions do to the selections, the filters, the settings and the
// database, without the window. The window forwards keys, clicks and answers here and
// refreshes its list afterwards.
class MainWindowLogic {
public:
    MainWindowLogic(Tdbform& db, TOptionData& options, Selections& selections, TFilterLists& filters,
                    SecretStore* secrets = nullptr);

    // A row whose id is "0" (or empty) is a placeholder and never acted upon.
    static bool is_real_patient(const QString& id);

    // Space / right button: toggles the patient's membership of the patient selection and
    // saves "pb"; the measurement selection is emptied and "mb" saved. False for a placeholder.
    bool toggleSelection(const QString& id);
    // "Clear selection": the patient selection emptied and saved.
    void clearSelection();

    // Sorting by a title click: the list statement with its order replaced by the field and
    // the toggle, which then flips (ascending first, then descending).
    ListStatement sortedStatement(const ListStatement& list, const QString& field);
    const QString& sortToggle() const { return m_sortToggle; }

    // The popup's "Mark": remembers the patient. The move item needs a mark and another patient.
    void mark(const QString& id, const QString& name);
    bool hasMark() const { return !m_markedId.isEmpty(); }
    const QString& markedId() const { return m_markedId; }
    const QString& markedName() const { return m_markedName; }
    bool popupAllowed(const QString& currentId) const { return is_real_patient(currentId) && currentId != m_markedId; }
    // "Move measurements from <marked> to <current>".
    QString moveCaption(const QString& currentName) const;
    static QString moveQuestion(); // "Are you sure?"
    // After the question: the marked patient is deleted and its measurements move to the
    // current one. The mark is used up. False when a statement failed or nothing was marked.
    bool moveMeasurements(const QString& currentId);

    // Ctrl+Alt+D: the patient and its measurements are deleted, without a question.
    bool deletePatient(const QString& id);

    // "Analysis": disarms the repair; with one patient selected or none both selections are
    // emptied and saved, and the current patient is analysed. True when two or more selected
    // patients are analysed together.
    bool startAnalysis();

    // Ctrl+R arms the repair actions of "Clear selection" for one use; "Analysis" disarms.
    void armRepair() { m_repairArmed = true; }
    void disarmRepair() { m_repairArmed = false; }
    bool repairArmed() const { return m_repairArmed; }
    // "Clear selection" with the arming consumed: true when the repair is to run (armed and
    // the selection held more than one entry). The selection is cleared either way.
    bool clearSelectionAndTakeRepair();
    // The repair steps: recount every patient's measurements; then, after "Confirm
    // deleting", delete patients without measurements and the duplicates of measurements
    // with the same date, time and diastolic index. Errors are ignored; counts are returned.
    void recountMeasurements();
    struct RepairCounts {
        int patientsDeleted = 0;
        int measurementsDeleted = 0;
    };
    RepairCounts deleteEmptyPatientsAndDuplicates(); // counts of rows deleted

    // "Use filter" of the category panel: the patient filter becomes the single condition
    // "Category contains <text>". "Use no filter": both filters cleared.
    void useCategoryFilter(const QString& category);
    void useNoFilter();
    bool filterInForce() const { return m_filters.hasRows(); }

    // Server-workstation mode (`autorecount` = 1): a click on a patient enables
    // "Self-control period " when its control date has passed and "Critical level " when it
    // has a critical flag.
    static bool self_control_due(const QDateTime& cdate, const QDate& today);
    static bool critical_flag_set(int control) { return control > 0; }
    // "Critical level ": clears the patient's critical flag.
    bool clearCriticalLevel(const QString& id);
    // "Self-control period ": the next control date becomes today plus `cdays` days (at midnight).
    bool setNextControlDate(const QString& id, int cdays, const QDate& today);

    // The refresh interval: `autorefreshv` minutes, 2 when that is less than one.
    static int refresh_interval_ms(int autorefreshv);

    // Ctrl+U: flips `usbr` and saves the settings.
    void flipUsbr();
    // The red Bluetooth note over "Measurement".
    bool bluetoothNoteShown() const;
    // Exit: forgets the network password unless it is to be kept, saves the settings.
    void prepareExit();

private:
    void saveSelections();

    Tdbform& m_db;
    TOptionData& m_opt;
    Selections& m_sel;
    TFilterLists& m_filters;
    SecretStore* m_secrets;
    QString m_sortToggle;
    QString m_markedId;
    QString m_markedName;
    bool m_repairArmed = false;
};

}
