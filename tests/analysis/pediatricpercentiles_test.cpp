/*
 * Tests for the pediatric blood-pressure percentiles and the XLS reader they use. Each fixture
 * test copies a small workbook into a fresh temporary directory as "Set_percentiles.xls" and calls
 * PediatricPercentiles with a request that points at that directory. The call reads limits for the
 * child's age, sex and height group into the SBP and DBP rows of a TMMax. When the grade argument
 * is 1 it also writes a class text, and it can write an optional note. The last test runs the same
 * call against the factory tables instead of the fixture.
 */
#include "analysis/parametertable.h"
#include "analysis/pediatricpercentiles.h"
#include "core/xlsworkbook.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace tv {
namespace {

namespace fs = std::filesystem;

const fs::path kFixture = fs::path(TAVRIN_FIXTURES) / "percentiles" / "round_percentiles.xls";
// Two levels above the fixtures directory, so the factory test reads the tables kept under
// data/factory/system/minmax.
const fs::path kFactoryMinmax = fs::path(TAVRIN_FIXTURES).parent_path().parent_path() / "data" / "factory"
    / "system" / "minmax";

class PediatricPercentilesTest : public ::testing::Test {
protected:
    // A random suffix gives each test its own directory, and TearDown removes it. The workbook is
    // copied under the name that setName "Set" leads to. The empty "Set_normatives.xls" is what
    // the first test opens to check that a non-workbook file is rejected.
    void SetUp() override
    {
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("tv-pediatric-" + std::to_string(rd()));
        fs::create_directories(dir_);
        fs::copy_file(kFixture, dir_ / "Set_percentiles.xls");
        std::ofstream(dir_ / "Set_normatives.xls") << "";
        // The SBP and DBP rows start at 100–129 and 60–84, so a test can tell a range that was
        // rewritten from one that was left alone.
        set_.Rows.assign(kParameterCount, TMMaxRow{});
        set_.Rows[kSBP] = {100, 129, 0, 1};
        set_.Rows[kDBP] = {60, 84, 0, 1};
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Mean pressures default to 0, which the height-group test relies on, since it grades with 0
    // and never reads them.
    PediatricRequest Request(int age, int male, double height, double s = 0, double d = 0) const
    {
        PediatricRequest r;
        r.pediatric = 1;
        r.minmaxDir = dir_;
        r.setName = "Set";
        r.age = age;
        r.male = male;
        r.height = height;
        r.meanSystolic = s;
        r.meanDiastolic = d;
        return r;
    }

    fs::path dir_;
    TMMax set_;
};

TEST_F(PediatricPercentilesTest, WorkbookCellsReadAsNumbersAndTexts)
{
    const std::unique_ptr<XlsWorkbook> book = XlsWorkbook::open(kFixture);
    ASSERT_TRUE(book);
    EXPECT_EQ(book->number(1, 6), 5.0);
    EXPECT_EQ(book->number(1, 1), 7.0);
    EXPECT_EQ(book->text(6, 1), "class T0");
    EXPECT_EQ(book->text(7, 11), "further 2");
    // number() returns nullopt for a text cell, an empty cell or a negative row. text() returns ""
    // for a row far past the sheet.
    EXPECT_EQ(book->number(6, 1), std::nullopt); // a text is no number
    EXPECT_EQ(book->number(3, 3), std::nullopt); // an empty cell
    EXPECT_EQ(book->text(5000, 3), "");
    EXPECT_EQ(book->number(-1, 0), std::nullopt);
    EXPECT_FALSE(XlsWorkbook::open(dir_ / "absent.xls"));
    EXPECT_FALSE(XlsWorkbook::open(dir_ / "Set_normatives.xls")); // not a workbook
}

TEST_F(PediatricPercentilesTest, HeightGroupPicksTheLimitsOfAgeSexAndGroup)
{
    // Boys aged 6 in the fixture: height limits 110, 115 .. 140; systolic limits of
    // group h are 90 and 110 + h, 115 + h, 120 + h; diastolic 50 and 70 + h ...
    // girls are 50 higher, each year 10 higher.
    struct Case {
        int age, male;
        double height;
        double sysMin, sysMax, diaMin, diaMax;
    };
    // Each expected maximum sits one below its limit. Height 110.5 exceeds 110 but not 115, so it
    // falls in group 1: the systolic limit is 111 and the maximum is 110. For girls of 7
    // everything is 60 higher, giving 150 and 175.
    const Case cases[] = {
        {6, 1, 110, 90, 109, 50, 69},   // not above the first limit: group 0
        {6, 1, 110.5, 90, 110, 50, 70}, // group 1
        {6, 1, 136, 90, 115, 50, 75},   // above the sixth limit: group 6
        {6, 1, 141, 90, 115, 50, 75},   // the seventh limit raises no further
        {5, 1, 100, 80, 99, 40, 59},
        {7, 0, 250, 150, 175, 110, 135},
    };
    for (const Case& c : cases) {
        TMMax set = set_;
        // "stale" checks that the text is overwritten even at grade 0.
        std::string text = "stale";
        EXPECT_EQ(PediatricPercentiles(0, text, set, Request(c.age, c.male, c.height), XlsWorkbook::opener()),
                  PediatricResult::Applied);
        EXPECT_EQ(text, "class T0"); // grade 0 never grades
        EXPECT_DOUBLE_EQ(set.Rows[kSBP].Min, c.sysMin) << c.height;
        EXPECT_DOUBLE_EQ(set.Rows[kSBP].Max, c.sysMax) << c.height;
        EXPECT_DOUBLE_EQ(set.Rows[kDBP].Min, c.diaMin) << c.height;
        EXPECT_DOUBLE_EQ(set.Rows[kDBP].Max, c.diaMax) << c.height;
    }
}

TEST_F(PediatricPercentilesTest, MeanPressuresGradeIntoFiveClasses)
{
    struct Case {
        int male;
        double s, d;
        const char* text;
    };
    // Boys 6 y, group 0: systolic 90 / 110 / 115 / 120, diastolic 50 / 70 / 75 / 80.
    // Girls 6 y, group 0: systolic 140 / 160 ..., diastolic 100 / 120 ...
    const Case cases[] = {
        {1, 85, 45, "class T0"},  // both below their first limits
        {1, 100, 60, "class T1"},
        {1, 112, 60, "class T2"},
        {1, 100, 71, "class T2"},  // the diastolic class counts as well
        {1, 125, 60, "class T3"},  // exactly L[3] + 5 stays in class 2
        {1, 126, 60, "class T4"},
        {1, 100, 86, "class T4"},
        {0, 121, 81, "class T2"},  // 120/80 and above is class 1 whatever the limits
        {0, 119, 81, "class T0"},
    };
    for (const Case& c : cases) {
        TMMax set = set_;
        std::string text;
        std::string note;
        ASSERT_EQ(PediatricPercentiles(1, text, set, Request(6, c.male, c.male ? 105 : 150, c.s, c.d),
                                       XlsWorkbook::opener(), &note),
                  PediatricResult::Applied);
        EXPECT_EQ(text, c.text) << c.s << "/" << c.d;
        // The note equals the workbook's text cell at (7, 11).
        EXPECT_EQ(note, "further 2");
    }
}

TEST_F(PediatricPercentilesTest, OutsideTheWorkbookOrTheModeNothingChanges)
{
    struct Case {
        const char* name;
        PediatricRequest request;
        PediatricResult result;
    };
    PediatricRequest off = Request(6, 1, 120);
    off.pediatric = 0;
    PediatricRequest otherSet = Request(6, 1, 120);
    otherSet.setName = "Other";
    PediatricRequest escaping = Request(6, 1, 120);
    escaping.setName = "../Set";
    // Ages 4 and 8 lie outside the fixture's ages 5 to 7. A zero height, the mode switched off, a
    // set name with no matching workbook, or a name that contains a path all return NotApplicable.
    // In each of these cases the text is emptied and both ranges keep their initial values.
    const Case cases[] = {
        {"age before the workbook", Request(4, 1, 120, 150, 100), PediatricResult::NotApplicable},
        {"age after the workbook", Request(8, 1, 120, 150, 100), PediatricResult::NotApplicable},
        {"adult", Request(18, 1, 170, 150, 100), PediatricResult::NotApplicable},
        {"no height", Request(6, 1, 0, 150, 100), PediatricResult::NotApplicable},
        {"mode off", off, PediatricResult::NotApplicable},
        {"set without workbooks", otherSet, PediatricResult::NotApplicable},
        {"name with a path", escaping, PediatricResult::NotApplicable},
    };
    for (const Case& c : cases) {
        TMMax set = set_;
        std::string text = "stale";
        EXPECT_EQ(PediatricPercentiles(1, text, set, c.request, XlsWorkbook::opener()), c.result) << c.name;
        EXPECT_EQ(text, "") << c.name;
        EXPECT_DOUBLE_EQ(set.Rows[kSBP].Min, 100) << c.name;
        EXPECT_DOUBLE_EQ(set.Rows[kSBP].Max, 129) << c.name;
        EXPECT_DOUBLE_EQ(set.Rows[kDBP].Max, 84) << c.name;
    }

    // A damaged workbook clears the text and keeps the ranges.
    fs::remove(dir_ / "Set_percentiles.xls");
    // The replacement file exists but is not a workbook, which gives ReadFailed rather than
    // NotApplicable.
    std::ofstream(dir_ / "Set_percentiles.xls", std::ios::binary) << std::string(600, '\x7f');
    TMMax set = set_;
    std::string text = "stale";
    EXPECT_EQ(PediatricPercentiles(1, text, set, Request(6, 1, 120, 150, 100), XlsWorkbook::opener()),
              PediatricResult::ReadFailed);
    EXPECT_EQ(text, "");
    EXPECT_DOUBLE_EQ(set.Rows[kSBP].Max, 129);
}

TEST(FactoryPercentiles, TenYearOldBoyOfMedianHeight)
{
    // 2004 tables, boy of 10 at the 50th height percentile (141.3 cm): SBP 50th 102,
    // 90th 115, 95th 119, 99th 127; DBP 50th 61, 90th 75.
    PediatricRequest r;
    r.pediatric = 1;
    r.minmaxDir = kFactoryMinmax;
    // The set name has to match the prefix of the factory workbook files.
    r.setName = "В покое";
    r.age = 10;
    r.male = 1;
    r.height = 141.3;
    r.meanSystolic = 128;
    r.meanDiastolic = 70;
    TMMax set;
    set.Rows.assign(kParameterCount, TMMaxRow{});
    std::string text;
    std::string note;
    ASSERT_EQ(PediatricPercentiles(1, text, set, r, XlsWorkbook::opener(), &note), PediatricResult::Applied);
    // The DBP minimum follows the same rule, 2 × 61 − 75 = 47. Both maxima sit one below the 90th
    // percentile: 114 and 74.
    EXPECT_DOUBLE_EQ(set.Rows[kSBP].Min, 89); // 2 x 102 - 115, the estimated 10th percentile
    EXPECT_DOUBLE_EQ(set.Rows[kSBP].Max, 114);
    EXPECT_DOUBLE_EQ(set.Rows[kDBP].Min, 47);
    EXPECT_DOUBLE_EQ(set.Rows[kDBP].Max, 74);
    // A systolic mean of 128 is above the 99th percentile of 127 but not above 127 + 5, which puts
    // it in stage 1.
    EXPECT_EQ(text, "BP from the 95th to the 99th percentile + 5 mmHg (hypertension stage 1)");
    EXPECT_NE(note.find("2004"), std::string::npos);
}

} // namespace
} // namespace tv
