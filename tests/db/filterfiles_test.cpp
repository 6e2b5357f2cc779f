// Filter files and selection files.
#include "core/optiondata.h"
#include "core/textfile.h"
#include "db/filterfile.h"
#include "db/tbmarks.h"
#include "support/tempdatafolder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace tv::test {
namespace {

// Returns whatever text read_text_file produced; its return value is ignored.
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
    // The layout: a header line, then the number of filters minus one (2 patient filters give "1",
    // none gives "-1"), then four lines per filter. TXFilter{1, 0, 4, "Ив"} becomes 1, 0, 4, Ив,
    // and an empty value leaves an empty line.
    EXPECT_EQ(file_text(path), QStringLiteral("Patient filter data\n1\n1\n0\n4\nИв\n2\n12\n0\n\n"
                                              "Measurements filter data\n-1\n"));

    lists.measurements = {TXFilter{0, 27, 0, QStringLiteral("60")}, TXFilter{2, 21, 3, QStringLiteral("a\nb")}};
    ASSERT_TRUE(save_filter(path, lists));
    TFilterLists back;
    // workingRow starts at 3 so that the load can be seen to reset it to -1.
    back.workingRow = 3;
    ASSERT_TRUE(load_filter(path, back));
    EXPECT_EQ(back.patients, lists.patients);
    ASSERT_EQ(back.measurements.size(), 2);
    EXPECT_EQ(back.measurements[0], lists.measurements[0]);
    // The line break inside "a\nb" is stored as a space, so that value does not come back equal.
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
    // The header lines are not matched by their text: the damaged cases use "x". A count of 0
    // means one filter follows. Field 12 (saved above) and measurement field 27 are accepted,
    // while 13 and 28 are refused.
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
        // Each case starts with one stale patient filter. The expected sizes then show that a
        // failed load empties both lists instead of keeping old rows.
        lists.patients = {TXFilter{}};
        EXPECT_EQ(load_filter(path, lists), c.ok) << c.name;
        EXPECT_EQ(lists.patients.size(), c.patients) << c.name;
        EXPECT_EQ(lists.measurements.size(), c.measurements) << c.name;
    }
    TFilterLists missing;
    missing.patients = {TXFilter{}};
    // A missing file counts as a failure and still clears the list.
    EXPECT_FALSE(load_filter(dir.filePath(QStringLiteral("none")), missing));
    EXPECT_TRUE(missing.patients.isEmpty());
}

TEST(FilterFile, NamesStayInsideTheFilterFolder)
{
    TempDataFolder dir;
    // An empty path is returned for names that climb up with either kind of slash or are absolute.
    // A plain name resolves under system/filters of the data folder.
    EXPECT_TRUE(filter_file_path(dir.programFolder(), QStringLiteral("../config")).isEmpty());
    EXPECT_TRUE(filter_file_path(dir.programFolder(), QStringLiteral("..\\..\\x.f")).isEmpty());
    EXPECT_TRUE(filter_file_path(dir.programFolder(), QStringLiteral("/etc/passwd")).isEmpty());
    EXPECT_EQ(filter_file_path(dir.programFolder(), QStringLiteral("current")),
              QDir::cleanPath(dir.path() + QStringLiteral("/system/filters/current")));
}

TEST(Selection, AddRemoveAndFiles)
{
    TempDataFolder dir;
    TBmarks list;
    add_to_selection(list, QStringLiteral("a"));
    add_to_selection(list, QStringLiteral("b"));
    // Adding an id that is already there changes nothing, so "a" stays first and appears once.
    // Removing an unknown id ("zz") is also harmless.
    add_to_selection(list, QStringLiteral("a"));
    add_to_selection(list, QStringLiteral("c"));
    EXPECT_EQ(list.ids(), (QStringList{"a", "b", "c"}));
    remove_from_selection(list, QStringLiteral("b"));
    remove_from_selection(list, QStringLiteral("zz"));
    EXPECT_EQ(list.ids(), (QStringList{"a", "c"}));

    ASSERT_TRUE(save_selection(list, dir.programFolder(), kPatientSelectionFile));
    // The patient selection is written to a file named pb: the count first, then one id per line.
    EXPECT_EQ(file_text(dir.filePath(QStringLiteral("pb"))), QStringLiteral("2\na\nc\n"));
    TBmarks back;
    ASSERT_TRUE(load_selection(back, dir.programFolder(), kPatientSelectionFile));
    EXPECT_EQ(back.ids(), list.ids());

    // Missing: nothing selected. Damaged: empty and reported.
    EXPECT_TRUE(load_selection(back, dir.programFolder(), kMeasurementSelectionFile));
    EXPECT_TRUE(back.isEmpty());
    // The damaged cases: a count above the ids present, a count that is no number, and a negative
    // count. "old" is added before each, so the emptying is visible.
    for (const char* damaged : {"5\na\n", "x\na\n", "-1\n"}) {
        ASSERT_TRUE(write_bytes_file(dir.filePath(QStringLiteral("mb")), damaged));
        back.add(QStringLiteral("old"));
        EXPECT_FALSE(load_selection(back, dir.programFolder(), kMeasurementSelectionFile)) << damaged;
        EXPECT_TRUE(back.isEmpty()) << damaged;
    }
    // A file name that climbs out of the program folder is refused.
    EXPECT_FALSE(save_selection(list, dir.programFolder(), QStringLiteral("../pb")));
}


}
}
