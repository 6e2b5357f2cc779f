// Filter files, selection files and the filter window's editing rules.
#include "core/optiondata.h"
#include "core/textfile.h"
#include "db/filterfile.h"
#include "db/filterwindowlogic.h"
#include "db/tbmarks.h"
#include "support/tempdatafolder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace tv::test {
namespace {

QString file_text(const QString& path)
{
    QString text;
    read_text_file(path, text);
    return text;
}

TEST(FilterFile, WritesTheLayoutAndReadsItBack)
{
    TempDataFolder dir;
    TFilterLists lists;
    lists.patients = {TXFilter{1, 0, 4, QStringLiteral("Ив")}, TXFilter{2, 12, 0, QString()}};
    const QString path = filter_file_path(dir.programFolder(), QStringLiteral("a.f"));
    ASSERT_TRUE(save_filter(path, lists));
    EXPECT_EQ(file_text(path), QStringLiteral("Patient filter data\n1\n1\n0\n4\nИв\n2\n12\n0\n\n"
                                              "Measurements filter data\n-1\n"));

    lists.measurements = {TXFilter{0, 27, 0, QStringLiteral("60")}, TXFilter{2, 21, 3, QStringLiteral("a\nb")}};
    ASSERT_TRUE(save_filter(path, lists));
    TFilterLists back;
    back.workingRow = 3;
    ASSERT_TRUE(load_filter(path, back));
    EXPECT_EQ(back.patients, lists.patients);
    ASSERT_EQ(back.measurements.size(), 2);
    EXPECT_EQ(back.measurements[0], lists.measurements[0]);
    EXPECT_EQ(back.measurements[1].value, QStringLiteral("a b")); // one line per value
    EXPECT_EQ(back.workingRow, -1);
}

TEST(FilterFile, ReadsOlderFilesAndRejectsDamagedOnes)
{
    TempDataFolder dir;
    const QString path = dir.filePath(QStringLiteral("f"));
    struct Case {
        const char* name;
        QByteArray bytes;
        bool ok;
        int patients;
        int measurements;
    };
    const Case cases[] = {
        {"both lists empty", "Patient filter data\n-1\nMeasurements filter data\n-1\n", true, 0, 0},
        {"headers in another language, code page 1251, CR LF",
         encode_cp1251(QStringLiteral("Пациенты\r\n0\r\n0\r\n0\r\n2\r\nПетров\r\nИзмерения\r\n0\r\n0\r\n27\r\n1\r\n5\r\n")),
         true, 1, 1},
        {"count beyond the rows", "x\n3\n0\n0\n4\nIv\nx\n-1\n", false, 0, 0},
        {"field outside the table", "x\n0\n0\n13\n4\nIv\nx\n-1\n", false, 0, 0},
        {"measurement field outside the table", "x\n-1\nx\n0\n0\n28\n0\n1\n", false, 0, 0},
        {"count is no number", "x\nmany\nx\n-1\n", false, 0, 0},
        {"second list missing", "x\n-1\n", false, 0, 0},
        {"empty file", "", false, 0, 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(write_bytes_file(path, c.bytes));
        TFilterLists lists;
        lists.patients = {TXFilter{}};
        EXPECT_EQ(load_filter(path, lists), c.ok) << c.name;
        EXPECT_EQ(lists.patients.size(), c.patients) << c.name;
        EXPECT_EQ(lists.measurements.size(), c.measurements) << c.name;
    }
    TFilterLists missing;
    missing.patients = {TXFilter{}};
    EXPECT_FALSE(load_filter(dir.filePath(QStringLiteral("none")), missing));
    EXPECT_TRUE(missing.patients.isEmpty());
}

TEST(FilterFile, NamesStayInsideTheFilterFolder)
{
    TempDataFolder dir;
    EXPECT_TRUE(filter_file_path(dir.programFolder(), QStringLiteral("../config")).isEmpty());
    EXPECT_TRUE(filter_file_path(dir.programFolder(), QStringLiteral("..\\..\\x.f")).isEmpty());
    EXPECT_TRUE(filter_file_path(dir.programFolder(), QStringLiteral("/etc/passwd")).isEmpty());
    EXPECT_EQ(filter_file_path(dir.programFolder(), QStringLiteral("current")),
              QDir::cleanPath(dir.path() + QStringLiteral("/system/filters/current")));

    TOptionData o;
    o.programFolder = dir.programFolder();
    TFilterLists lists;
    FilterWindowLogic w(o, lists);
    EXPECT_FALSE(w.saveFilter(QStringLiteral("../../evil")));
    EXPECT_FALSE(w.saveFilter(QStringLiteral("  ")));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("evil.f"))));
}

TEST(Selection, AddRemoveAndFiles)
{
    TempDataFolder dir;
    TBmarks list;
    add_to_selection(list, QStringLiteral("a"));
    add_to_selection(list, QStringLiteral("b"));
    add_to_selection(list, QStringLiteral("a"));
    add_to_selection(list, QStringLiteral("c"));
    EXPECT_EQ(list.ids(), (QStringList{"a", "b", "c"}));
    remove_from_selection(list, QStringLiteral("b"));
    remove_from_selection(list, QStringLiteral("zz"));
    EXPECT_EQ(list.ids(), (QStringList{"a", "c"}));

    ASSERT_TRUE(save_selection(list, dir.programFolder(), kPatientSelectionFile));
    EXPECT_EQ(file_text(dir.filePath(QStringLiteral("pb"))), QStringLiteral("2\na\nc\n"));
    TBmarks back;
    ASSERT_TRUE(load_selection(back, dir.programFolder(), kPatientSelectionFile));
    EXPECT_EQ(back.ids(), list.ids());

    // Missing: nothing selected. Damaged: empty and reported.
    EXPECT_TRUE(load_selection(back, dir.programFolder(), kMeasurementSelectionFile));
    EXPECT_TRUE(back.isEmpty());
    for (const char* damaged : {"5\na\n", "x\na\n", "-1\n"}) {
        ASSERT_TRUE(write_bytes_file(dir.filePath(QStringLiteral("mb")), damaged));
        back.add(QStringLiteral("old"));
        EXPECT_FALSE(load_selection(back, dir.programFolder(), kMeasurementSelectionFile)) << damaged;
        EXPECT_TRUE(back.isEmpty()) << damaged;
    }
    EXPECT_FALSE(save_selection(list, dir.programFolder(), QStringLiteral("../pb")));
}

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
    EXPECT_EQ(w.workingGridRow(), 2);
    w.clickGridRow(9);
    EXPECT_EQ(lists.patients.size(), 2);
    EXPECT_EQ(w.workingRow(), 1);
    w.clickGridRow(1);
    ASSERT_NE(w.current(), nullptr);
    EXPECT_EQ(w.current()->value, QStringLiteral("first"));

    w.setField(12);
    w.setField(13); // outside the patient fields: ignored
    w.setOperator(5);
    EXPECT_EQ(lists.patients[0].field, 12);
    EXPECT_EQ(lists.patients[0].oper, 5);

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
    EXPECT_EQ(w.gridCell(3, 0), QString());
    EXPECT_FALSE(w.gridCell(0, 3).isEmpty());

    w.setMode(FilterMode::patients);
    EXPECT_EQ(w.fieldNames().size(), 13);
    EXPECT_EQ(w.gridCell(1, 1), QStringLiteral("Name"));
    EXPECT_EQ(w.gridCell(1, 2), QStringLiteral("Contains"));
}

TEST_F(FilterWindow, UseNoFilterAndFilterFiles)
{
    FilterWindowLogic w(options, lists);
    lists.patients = {TXFilter{0, 0, 4, QStringLiteral("Iv")}};
    lists.measurements = {TXFilter{0, 0, 0, QStringLiteral("140")}};
    ASSERT_TRUE(w.saveFilter(QStringLiteral("pressure")));
    ASSERT_TRUE(w.saveFilter(QStringLiteral("Ещё")));
    EXPECT_EQ(w.filterFiles(), (QStringList{"pressure.f", "Ещё.f"}));

    options.dailyave = 1;
    w.useNoFilter();
    EXPECT_FALSE(lists.hasRows());
    EXPECT_EQ(options.dailyave, 0);

    ASSERT_TRUE(w.loadFilter(QStringLiteral("pressure.f")));
    EXPECT_EQ(lists.measurements.size(), 1);
    EXPECT_EQ(lists.patients[0].value, QStringLiteral("Iv"));
    EXPECT_TRUE(w.deleteQuestion(QStringLiteral("pressure.f")).endsWith(QStringLiteral("\npressure.f")));
    ASSERT_TRUE(w.deleteFilter(QStringLiteral("pressure.f")));
    EXPECT_EQ(w.filterFiles(), QStringList{"Ещё.f"});
    EXPECT_FALSE(w.deleteFilter(QStringLiteral("../config")));
}

}
}
