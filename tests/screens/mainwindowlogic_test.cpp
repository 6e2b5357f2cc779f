// The main window's actions and the patient card's saving on a private database server.
#include "core/textfile.h"
#include "screens/mainwindowlogic.h"
#include "screens/patientcardstore.h"
#include "support/dbtest.h"

#include <gtest/gtest.h>

using namespace tv;

namespace {

// The fixture's helpers write rows with plain SQL, so the tests can set up states the store would
// never create itself, such as a stale num_m.
class MainWindowActions : public test::ReadyDbTest {
protected:
    void addPatient(const QString& id, const QString& name, int num_m = 0)
    {
        // num_m is stored as given and is not counted from admeas, which lets a test plant a wrong
        // count.
        raw(QStringLiteral("INSERT INTO adpatient SET id=?, namp=?, num_m=?"), {id, name, num_m});
    }
    void addMeasurement(const QString& idm, const QString& id, const QString& date, const QString& time, int pdk)
    {
        raw(QStringLiteral("INSERT INTO admeas SET id_m=?, id=?, d_m=?, time=?, p_dk=?"), {idm, id, date, time, pdk});
    }
    // Returns the query's single value as an int; it serves both COUNT(*) and single-column reads.
    int count(const QString& sql, const QVariantList& values = {}) { return rawValue(sql, values).toInt(); }
    QStringList fileLines(const QString& name) { return read_text_lines(folder.filePath(name)); }

    // Both are handed to MainWindowLogic by reference, so the tests read the selection and filter
    // state it leaves behind.
    Selections sel;
    TFilterLists filters;
};

}

// Each toggle rewrites the files: "pb" holds the count first and then the ids in order. "mb" holds
// only a zero count, even though m9 was added before the toggles.
TEST_F(MainWindowActions, SpaceTogglesAndSavesBothSelectionFiles)
{
    MainWindowLogic logic(*db, options, sel, filters);
    sel.measurements.add(QStringLiteral("m9"));
    EXPECT_TRUE(logic.toggleSelection(QStringLiteral("p1")));
    EXPECT_TRUE(logic.toggleSelection(QStringLiteral("p2")));
    EXPECT_EQ(fileLines(QStringLiteral("pb")), (QStringList{"2", "p1", "p2"}));
    EXPECT_EQ(fileLines(QStringLiteral("mb")), QStringList{"0"});
    // Toggling an id that is already selected removes it; the count line drops to 1 and p2 keeps
    // its place.
    EXPECT_TRUE(logic.toggleSelection(QStringLiteral("p1")));
    EXPECT_EQ(fileLines(QStringLiteral("pb")), (QStringList{"1", "p2"}));
    // The placeholder row is never acted upon.
    EXPECT_FALSE(logic.toggleSelection(QStringLiteral("0")));
    // An empty id is refused just like the placeholder, and the selection is left unchanged.
    EXPECT_FALSE(logic.toggleSelection(QString()));
    EXPECT_EQ(sel.patients.ids(), QStringList{"p2"});
}

// a holds two measurements and b one. After the move, all three belong to b, b's num_m is
// recounted to 3, a is deleted, and the mark is cleared.
TEST_F(MainWindowActions, MoveMeasurementsDeletesTheMarkedPatient)
{
    addPatient(QStringLiteral("a"), QStringLiteral("Marked"), 2);
    addPatient(QStringLiteral("b"), QStringLiteral("Current"), 1);
    addMeasurement(QStringLiteral("m1"), QStringLiteral("a"), QStringLiteral("2024-01-01"), QStringLiteral("10:00"), 1);
    addMeasurement(QStringLiteral("m2"), QStringLiteral("a"), QStringLiteral("2024-01-02"), QStringLiteral("10:00"), 2);
    addMeasurement(QStringLiteral("m3"), QStringLiteral("b"), QStringLiteral("2024-01-03"), QStringLiteral("10:00"), 3);
    MainWindowLogic logic(*db, options, sel, filters);
    // Without a mark there is nothing to move, so the call fails and the database stays as it is.
    EXPECT_FALSE(logic.moveMeasurements(QStringLiteral("b"))); // nothing marked yet
    logic.mark(QStringLiteral("a"), QStringLiteral("Marked"));
    // The marked patient gets no popup menu while the mark stands.
    EXPECT_FALSE(logic.popupAllowed(QStringLiteral("a")));
    EXPECT_EQ(logic.moveCaption(QStringLiteral("Current")), QStringLiteral("Move measurements from Marked to Current"));
    ASSERT_TRUE(logic.moveMeasurements(QStringLiteral("b")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM adpatient WHERE id='a'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM admeas WHERE id='b'")), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT num_m FROM adpatient WHERE id='b'")), 3);
    EXPECT_FALSE(logic.hasMark());
}

// Deleting a removes its measurement and its selection entry. The placeholder "0" is refused and
// stays as the only patient row.
TEST_F(MainWindowActions, DeleteRemovesPatientAndMeasurementsButNeverThePlaceholder)
{
    addPatient(QStringLiteral("0"), QStringLiteral("ghost"));
    addPatient(QStringLiteral("a"), QStringLiteral("Gone"), 1);
    addMeasurement(QStringLiteral("m1"), QStringLiteral("a"), QStringLiteral("2024-01-01"), QStringLiteral("10:00"), 1);
    MainWindowLogic logic(*db, options, sel, filters);
    sel.patients.add(QStringLiteral("a"));
    EXPECT_TRUE(logic.deletePatient(QStringLiteral("a")));
    EXPECT_FALSE(logic.deletePatient(QStringLiteral("0")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM adpatient")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM admeas")), 0);
    EXPECT_TRUE(sel.patients.isEmpty());
}

// clearSelectionAndTakeRepair clears the selection on every call. It returns true only when repair
// is armed and at least two patients are selected. Every call uses the arming up, even one that
// fails.
TEST_F(MainWindowActions, RepairRunsOnlyWhenArmedWithSeveralSelected)
{
    addPatient(QStringLiteral("a"), QStringLiteral("A"), 0);
    addPatient(QStringLiteral("b"), QStringLiteral("B"), 0);
    addPatient(QStringLiteral("c"), QStringLiteral("C"), 7);
    // a: two measurements with the same date, time and diastolic index; b: none; c: none (count is stale)
    addMeasurement(QStringLiteral("m1"), QStringLiteral("a"), QStringLiteral("2024-01-01"), QStringLiteral("10:00"), 70);
    addMeasurement(QStringLiteral("m2"), QStringLiteral("a"), QStringLiteral("2024-01-01"), QStringLiteral("10:00"), 70);
    addMeasurement(QStringLiteral("m3"), QStringLiteral("a"), QStringLiteral("2024-01-02"), QStringLiteral("10:00"), 70);
    MainWindowLogic logic(*db, options, sel, filters);

    sel.patients.add(QStringLiteral("a"));
    sel.patients.add(QStringLiteral("b"));
    EXPECT_FALSE(logic.clearSelectionAndTakeRepair()); // not armed
    EXPECT_TRUE(sel.patients.isEmpty());
    logic.armRepair();
    sel.patients.add(QStringLiteral("a"));
    EXPECT_FALSE(logic.clearSelectionAndTakeRepair()); // one entry only; the arming is used up
    EXPECT_FALSE(logic.repairArmed());
    logic.armRepair();
    sel.patients.add(QStringLiteral("a"));
    sel.patients.add(QStringLiteral("b"));
    ASSERT_TRUE(logic.clearSelectionAndTakeRepair());

    // The recount sets num_m from the rows in admeas: a gets 3, and c's stale 7 becomes 0.
    logic.recountMeasurements();
    EXPECT_EQ(count(QStringLiteral("SELECT num_m FROM adpatient WHERE id='a'")), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT num_m FROM adpatient WHERE id='c'")), 0);
    // b and c have no measurements, so two patients are deleted. m1 and m2 share date, time and
    // p_dk, so one of them is dropped. That leaves one patient with two measurements.
    const auto counts = logic.deleteEmptyPatientsAndDuplicates();
    EXPECT_EQ(counts.patientsDeleted, 2);
    EXPECT_EQ(counts.measurementsDeleted, 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM adpatient")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM admeas")), 2);
}

// The first request for a column replaces the list's own order with that column ascending.
// ordered() puts "SELECT *" in front of the source and keeps its bound values.
TEST_F(MainWindowActions, SortToggleAndFilters)
{
    MainWindowLogic logic(*db, options, sel, filters);
    ListStatement list;
    list.source = BoundSql{QStringLiteral(" FROM adpatient as p WHERE p.namp LIKE ?"), {QStringLiteral("%a%")}};
    list.order = QStringLiteral(" ORDER BY p.control>0 desc, p.namp");
    const BoundSql first = logic.sortedStatement(list, QStringLiteral("b_date")).ordered();
    EXPECT_EQ(first.sql, QStringLiteral("SELECT * FROM adpatient as p WHERE p.namp LIKE ? ORDER BY b_date"));
    EXPECT_EQ(first.values, list.source.values);
    // The logic remembers the last column: asking for b_date again turns it to desc, while a
    // different column starts ascending again.
    EXPECT_EQ(logic.sortedStatement(list, QStringLiteral("b_date")).order, QStringLiteral(" ORDER BY b_date desc"));
    EXPECT_EQ(logic.sortedStatement(list, QStringLiteral("namp")).order, QStringLiteral(" ORDER BY namp"));

    // The category filter replaces the patient filters with one entry holding the category text,
    // which puts a filter in force.
    logic.useCategoryFilter(QStringLiteral("VIP"));
    ASSERT_EQ(filters.patients.size(), 1);
    EXPECT_EQ(filters.patients.first(), (TXFilter{0, 9, 4, QStringLiteral("VIP")}));
    EXPECT_TRUE(logic.filterInForce());
    filters.measurements.append(TXFilter{0, 0, 0, QStringLiteral("140")});
    // useNoFilter ends the filter state even though a measurement filter was appended to the
    // shared lists just before.
    logic.useNoFilter();
    EXPECT_FALSE(logic.filterInForce());
}

TEST_F(MainWindowActions, UsbrFlipIsSavedAndShowsTheNote)
{
    MainWindowLogic logic(*db, options, sel, filters);
    // devtype is set after the logic is built. The logic changes this same options object, as the
    // usbr checks show, so the value is read when the flip happens.
    options.devtype = 1;
    EXPECT_FALSE(logic.bluetoothNoteShown());
    logic.flipUsbr();
    EXPECT_EQ(options.usbr, 1);
    EXPECT_TRUE(logic.bluetoothNoteShown());
    // Each flip saves the settings, so the "config" file appears in the data folder.
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("config"))));
    logic.flipUsbr();
    EXPECT_EQ(options.usbr, 0);
}

namespace {

// Valid card carrying several optional values (category, a critical limit, a self-control period),
// so a save can be checked for keeping them.
PatientCard valid_card()
{
    PatientCard card;
    card.patient.namp = QStringLiteral("Petrova A.A.");
    card.patient.ncart = QStringLiteral("N-17");
    card.patient.b_date = QDate(1985, 3, 4);
    card.patient.sex = card_sex_letter(false);
    card.patient.height = 165;
    card.patient.weight = 60;
    card.patient.catfld = QStringLiteral("VIP");
    card.patient.c_sad_hi = 180;
    card.cdays = 14;
    return card;
}

}

TEST_F(MainWindowActions, CardSavesNewPatientAndFollowsBodyChanges)
{
    PatientCardStore store(*db);
    PatientCard card = valid_card();
    const TPatient before = card.patient;
    // The card is new, so its own patient is passed as the earlier state; the save still records a
    // history entry.
    ASSERT_EQ(store.save(card, before, QDate(2024, 1, 10)), PatientCardStore::SaveResult::saved);
    const QString id = card.patient.id;
    // A new patient gets a 30-character id, written back into the card that was passed in.
    ASSERT_EQ(id.size(), 30);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT namp FROM adpatient WHERE id=?"), {id}).toString(), QStringLiteral("Petrova A.A."));
    EXPECT_EQ(count(QStringLiteral("SELECT cdays FROM adpatient WHERE id=?"), {id}), 14);
    EXPECT_EQ(count(QStringLiteral("SELECT c_sad_hi FROM adpatient WHERE id=?"), {id}), 180);
    EXPECT_EQ(store.history(id).size(), 1);

    // Saving without a body change adds nothing; a change adds the day's entry, once per day.
    PatientCard loaded;
    ASSERT_TRUE(store.load(id, loaded));
    EXPECT_EQ(loaded.cdays, 14);
    TPatient unchanged = loaded.patient;
    loaded.patient.notes = QStringLiteral("after surgery");
    // Only the notes change, so the save adds no history entry.
    ASSERT_EQ(store.save(loaded, unchanged, QDate(2024, 2, 1)), PatientCardStore::SaveResult::saved);
    EXPECT_EQ(store.history(id).size(), 1);
    TPatient prior = loaded.patient;
    // Two weight changes on the same day leave a single entry for that day, holding the later
    // weight of 64; the total becomes 2 with the first entry.
    loaded.patient.weight = 63;
    ASSERT_EQ(store.save(loaded, prior, QDate(2024, 3, 1)), PatientCardStore::SaveResult::saved);
    prior = loaded.patient;
    loaded.patient.weight = 64;
    ASSERT_EQ(store.save(loaded, prior, QDate(2024, 3, 1)), PatientCardStore::SaveResult::saved);
    const QList<HwEntry> history = store.history(id);
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history.last().date, QDate(2024, 3, 1));
    EXPECT_EQ(history.last().weight, 64);

    // History entries are deleted by patient and date; the entry of the first save goes.
    EXPECT_TRUE(store.deleteEntry(id, QDate(2024, 1, 10)));
    EXPECT_EQ(store.history(id).size(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM adpatient")), 1); // updates never add rows
}

// Two fields are wrong, so save must report both problems and write nothing.
TEST_F(MainWindowActions, InvalidCardIsNotSaved)
{
    PatientCardStore store(*db);
    PatientCard card = valid_card();
    card.patient.b_date = QDate(2030, 1, 1);
    card.patient.height = 0;
    QStringList problems;
    EXPECT_EQ(store.save(card, card.patient, QDate(2024, 1, 10), &problems), PatientCardStore::SaveResult::invalid);
    EXPECT_EQ(problems.size(), 2);
    // The id keeps its "0" value, so a refused card is never given an id.
    EXPECT_EQ(card.patient.id, QStringLiteral("0"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM adpatient")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM hwhist")), 0);
}

TEST_F(MainWindowActions, DictionariesKeepEachEntryOnce)
{
    // Entries are written to a file under the folder's system directory and read back in order,
    // non-ASCII text included.
    ASSERT_TRUE(PatientCardStore::write_dictionary(options.programFolder, QStringLiteral("cbcat"),
                                                   {QStringLiteral("VIP"), QStringLiteral("Диспансер")}));
    // Written by hand with CRLF line ends, a blank line and a repeated entry; reading keeps one
    // "Cardiology".
    write_text_file(folder.filePath(QStringLiteral("system/cbdiv")), QStringLiteral("Cardiology\r\n\r\nCardiology\r\n"));
    EXPECT_EQ(PatientCardStore::read_dictionary(options.programFolder, QStringLiteral("cbcat")),
              (QStringList{"VIP", "Диспансер"}));
    EXPECT_EQ(PatientCardStore::read_dictionary(options.programFolder, QStringLiteral("cbdiv")), QStringList{"Cardiology"});
    // A dictionary with no file reads as an empty list.
    EXPECT_TRUE(PatientCardStore::read_dictionary(options.programFolder, QStringLiteral("cbque")).isEmpty());
}

TEST_F(MainWindowActions, ServerWorkstationActionsOnTheClickedPatient)
{
    raw(QStringLiteral("INSERT INTO adpatient SET id='a', namp='A', control=2, cdate='2024-05-01 00:00:00', cdays=10"));
    MainWindowLogic logic(*db, options, sel, filters);
    const QDate today(2024, 5, 10);
    // With today 2024-05-10, a control date of 2024-05-08 00:00 is due and 2024-05-09 12:00 is
    // not. An invalid date is never due.
    EXPECT_TRUE(MainWindowLogic::self_control_due(QDateTime(QDate(2024, 5, 8), QTime(0, 0)), today));
    EXPECT_FALSE(MainWindowLogic::self_control_due(QDateTime(QDate(2024, 5, 9), QTime(12, 0)), today));
    EXPECT_FALSE(MainWindowLogic::self_control_due(QDateTime(), today));
    EXPECT_TRUE(MainWindowLogic::critical_flag_set(2));
    EXPECT_FALSE(MainWindowLogic::critical_flag_set(0));

    ASSERT_TRUE(logic.clearCriticalLevel(QStringLiteral("a")));
    // The next date is today plus the given days at midnight: 2024-05-10 plus 10 gives 2024-05-20
    // 00:00:00.
    ASSERT_TRUE(logic.setNextControlDate(QStringLiteral("a"), 10, today));
    EXPECT_EQ(count(QStringLiteral("SELECT control FROM adpatient WHERE id='a'")), 0);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT CAST(cdate AS CHAR) FROM adpatient WHERE id='a'")).toString(),
              QStringLiteral("2024-05-20 00:00:00"));
    EXPECT_FALSE(logic.clearCriticalLevel(QStringLiteral("0")));

    // Minutes become milliseconds; 0 falls back to two minutes.
    EXPECT_EQ(MainWindowLogic::refresh_interval_ms(5), 5 * 60000);
    EXPECT_EQ(MainWindowLogic::refresh_interval_ms(0), 2 * 60000);
}
