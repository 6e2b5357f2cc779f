// The filter window's editing rules, its filter files and its closing on a patient list.
#include "core/optiondata.h"
#include "db/dailytags.h"
#include "db/patientlistquery.h"
#include "db/tbmarks.h"
#include "screens/filterwindowlogic.h"
#include "support/dbtest.h"
#include "support/tempdatafolder.h"

#include <QFile>
#include <gtest/gtest.h>

namespace tv::test {
namespace {

// No database here, only a temporary program folder for the filter files and options pointing at
// it. The logic edits the lists in place, so the tests read them directly.
class FilterWindow : public ::testing::Test {
protected:
    void SetUp() override { options.programFolder = dir.programFolder(); }
    TempDataFolder dir;
    TOptionData options;
    TFilterLists lists;
};

TEST_F(FilterWindow, ClickingGridRowsChoosesAndAddsRows)
{
    FilterWindowLogic w(options, lists);
    w.clickGridRow(5); // empty list: a default row, and below the end: the last row
    EXPECT_EQ(lists.patients, QList<TXFilter>{TXFilter{}});
    EXPECT_EQ(w.workingRow(), 0);
    w.setValue(QStringLiteral("first"));
    w.clickGridRow(2); // just after the last row: a new default row
    EXPECT_EQ(lists.patients.size(), 2);
    // Grid row 0 is the heading, so grid row n is list row n − 1; the new row is list row 1, shown
    // in grid row 2.
    EXPECT_EQ(w.workingGridRow(), 2);
    // A click far below the end only chooses the last row and adds none.
    w.clickGridRow(9);
    EXPECT_EQ(lists.patients.size(), 2);
    EXPECT_EQ(w.workingRow(), 1);
    // Grid row 1 is list row 0, the one holding "first".
    w.clickGridRow(1);
    ASSERT_NE(w.current(), nullptr);
    EXPECT_EQ(w.current()->value, QStringLiteral("first"));

    // The patient list has 13 field names, so 12 is the last index it takes, and 13 falls past it.
    w.setField(12);
    w.setField(13); // outside the patient fields: ignored
    w.setOperator(5);
    EXPECT_EQ(lists.patients[0].field, 12);
    EXPECT_EQ(lists.patients[0].oper, 5);

    // Deleting moves the working row to the one left; deleting that one too leaves no current row.
    w.deleteWorkingRow();
    EXPECT_EQ(lists.patients.size(), 1);
    EXPECT_EQ(w.workingRow(), 0);
    w.deleteWorkingRow();
    EXPECT_TRUE(lists.patients.isEmpty());
    EXPECT_EQ(w.current(), nullptr);
    w.setValue(QStringLiteral("nowhere")); // no working row: nothing happens
    EXPECT_TRUE(lists.patients.isEmpty());
}

TEST_F(FilterWindow, GridShowsRowsOfTheEditedList)
{
    // Initialisers run connector, field, operator, value, as the cells show. Field 27 is Age, the
    // last of 28 measurement names, and connector 1 shows as And.
    lists.measurements = {TXFilter{0, 27, 0, QStringLiteral("60")}, TXFilter{1, 3, 4, QStringLiteral("x")}};
    lists.patients = {TXFilter{0, 0, 4, QStringLiteral("Iv")}};
    FilterWindowLogic w(options, lists);
    w.setMode(FilterMode::measurements);
    EXPECT_EQ(w.workingRow(), 0);
    EXPECT_EQ(w.fieldNames().size(), 28);
    EXPECT_EQ(w.fieldNames().last(), QStringLiteral("Age"));
    EXPECT_EQ(w.gridCell(1, 1), QStringLiteral("Age"));
    EXPECT_EQ(w.gridCell(1, 2), QStringLiteral("More"));
    EXPECT_EQ(w.gridCell(1, 3), QStringLiteral("60"));
    // A row with a connector shows only the connector.
    EXPECT_EQ(w.gridCell(2, 0), QStringLiteral("And"));
    EXPECT_EQ(w.gridCell(2, 1), QString());
    // Grid row 3 is past the two list rows and shows nothing; row 0's value column holds a
    // heading.
    EXPECT_EQ(w.gridCell(3, 0), QString());
    EXPECT_FALSE(w.gridCell(0, 3).isEmpty());

    // Switching modes switches to the patient field names, 13 of them.
    w.setMode(FilterMode::patients);
    EXPECT_EQ(w.fieldNames().size(), 13);
    EXPECT_EQ(w.gridCell(1, 1), QStringLiteral("Name"));
    EXPECT_EQ(w.gridCell(1, 2), QStringLiteral("Contains"));
}

TEST_F(FilterWindow, UseNoFilterAndFilterFiles)
{
    FilterWindowLogic w(options, lists);
    // Rows set after construction are still what saveFilter writes, since the logic edits lists
    // itself.
    lists.patients = {TXFilter{0, 0, 4, QStringLiteral("Iv")}};
    lists.measurements = {TXFilter{0, 0, 0, QStringLiteral("140")}};
    ASSERT_TRUE(w.saveFilter(QStringLiteral("pressure")));
    ASSERT_TRUE(w.saveFilter(QStringLiteral("Ещё")));
    // Saved names get .f appended, the Cyrillic one included.
    EXPECT_EQ(w.filterFiles(), (QStringList{"pressure.f", "Ещё.f"}));

    options.dailyave = 1;
    // useNoFilter empties both lists and turns daily averaging off.
    w.useNoFilter();
    EXPECT_FALSE(lists.hasRows());
    EXPECT_EQ(options.dailyave, 0);

    ASSERT_TRUE(w.loadFilter(QStringLiteral("pressure.f")));
    EXPECT_EQ(lists.measurements.size(), 1);
    EXPECT_EQ(lists.patients[0].value, QStringLiteral("Iv"));
    // The question ends with the file name on its own line.
    EXPECT_TRUE(w.deleteQuestion(QStringLiteral("pressure.f")).endsWith(QStringLiteral("\npressure.f")));
    ASSERT_TRUE(w.deleteFilter(QStringLiteral("pressure.f")));
    EXPECT_EQ(w.filterFiles(), QStringList{"Ещё.f"});
    // A name reaching outside the folder is refused.
    EXPECT_FALSE(w.deleteFilter(QStringLiteral("../config")));
}

TEST_F(FilterWindow, SavingRefusesNamesOutsideTheFilterFolder)
{
    FilterWindowLogic w(options, lists);
    EXPECT_FALSE(w.saveFilter(QStringLiteral("../../evil")));
    EXPECT_FALSE(w.saveFilter(QStringLiteral("  ")));
    // A refused save leaves no file behind.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("evil.f"))));
}

// Four patients, two of them measured twice on one day inside 8:00-20:00.
class FilterWindowOnList : public ReadyDbTest {
protected:
    void SetUp() override
    {
        ReadyDbTest::SetUp();
        // Stops before the inserts if the base setup failed fatally, since the inserts need its
        // database.
        if (HasFatalFailure())
            return;
        const char* const patients[][2] = {{"P1", "M"}, {"P2", "W"}, {"P3", "M"}, {"P4", "M"}};
        for (const auto& p : patients)
            raw(QStringLiteral("INSERT INTO adpatient (id, namp, sex) VALUES (?, ?, ?)"),
                {QString::fromUtf8(p[0]), QString::fromUtf8(p[0]), QString::fromUtf8(p[1])});
        const char* const meas[][4] = {
            {"m1", "P1", "2024-05-01", "09:00"}, {"m2", "P1", "2024-05-01", "19:00"},
            {"m3", "P1", "2024-05-02", "08:00"}, {"m4", "P2", "2024-05-01", "10:00"},
            {"m5", "P2", "2024-05-01", "20:00"},
        };
        // All measurements share the same pressure and output values. P1's third measurement is on
        // the next day, and P3 and P4 have none.
        for (const auto& m : meas)
            raw(QStringLiteral("INSERT INTO admeas (id_m, id, d_m, time, maxk, p_d, mo) VALUES (?,?,?,?,120,80,4.25)"),
                {QString::fromUtf8(m[0]), QString::fromUtf8(m[1]), QString::fromUtf8(m[2]), QString::fromUtf8(m[3])});
    }
};

TEST_F(FilterWindowOnList, CloseSavesTheFilterAndReopensTheList)
{
    // usefilter and filterfile name the file that closing the window saves to and that the
    // database check reads back.
    options.usefilter = 1;
    options.filterfile = QStringLiteral("current");
    TFilterLists f;
    Selections sel;
    PatientListQuery q(options, f, sel);
    CheckHooks hooks;
    // The list query's hooks go into db, so check_database later reloads the saved filter into f.
    q.installHooks(hooks, *db);
    db->set_hooks(hooks);

    FilterWindowLogic w(options, f);
    w.setMode(FilterMode::patients);
    w.setField(5);
    w.setOperator(2);
    // The patient row built here leaves only P2, the sole W patient, as the list below shows.
    w.setValue(QStringLiteral("W"));
    w.setMode(FilterMode::measurements); // leaves a single empty row there
    ASSERT_TRUE(w.useFilter(*db));
    // useFilter dropped that empty row.
    EXPECT_TRUE(f.measurements.isEmpty());

    // Closing saves the filter under system/filters/current and reopens the query on the filtered
    // list.
    EXPECT_TRUE(q.after_filter_window(*db));
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("system/filters/current"))));
    ASSERT_TRUE(q.isOpen());
    QStringList ids;
    while (q.rows()->next())
        ids << q.rows()->value(0).toString();
    EXPECT_EQ(ids, QStringList{QStringLiteral("P2")});

    // The next database check loads the saved filter again.
    f.clear();
    // The check reloads the saved filter into the emptied lists.
    ASSERT_EQ(db->check_database(), 0);
    ASSERT_EQ(f.patients.size(), 1);
    EXPECT_EQ(f.patients[0].value, QStringLiteral("W"));

    // With daily averaging the tags are made and the measurement buttons go off.
    w.setDailyAverage(true);
    w.setWindow(QTime(8, 0), QTime(20, 0));
    ASSERT_TRUE(w.useFilter(*db));
    EXPECT_FALSE(q.after_filter_window(*db));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM admeas WHERE mtags>''")).toInt(), 3);
}

}
}
