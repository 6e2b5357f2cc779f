/*
 * Tests the parameter table and the normative sets (TMMax): their fixed-column files, loading with
 * a fallback to a factory file, judging a value against a row's bounds, grading blood pressure,
 * naming the hemodynamic type, and adapting ranges to a patient's size and measured output.
 * TempDir gives each file test its own folder, and FullSet builds a kParameterCount-row set with
 * ranges for ten parameters. The last test reads the factory sets and rules from the data folder
 * above the fixtures.
 */
#include "analysis/analysisrules.h"
#include "analysis/legacytext.h"
#include "analysis/normativeassessment.h"
#include "analysis/normativesetfile.h"
#include "analysis/parametertable.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace tv {
namespace {

namespace fs = std::filesystem;

// The destructor removes the folder with everything in it, also when an ASSERT leaves the test
// early.
class TempDir {
public:
    TempDir()
    {
        std::random_device rd;
        path_ = fs::temp_directory_path() / ("tv-norms-" + std::to_string(rd()));
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void WriteBytes(const fs::path& p, const std::string& bytes)
{
    // Binary mode writes the bytes unchanged, including CR LF and non-UTF-8 bytes.
    std::ofstream(p, std::ios::binary) << bytes;
}

TMMax FullSet()
{
    TMMax set;
    set.Count = kParameterCount;
    set.StateName = "While in rest";
    // Rows not given a range below keep TMMaxRow's defaults, which the written file shows as
    // Reserved 0 and Shown 1.
    set.Rows.assign(kParameterCount, TMMaxRow{});
    auto put = [&](int i, double lo, double hi) {
        set.Rows[static_cast<std::size_t>(i)].Min = lo;
        set.Rows[static_cast<std::size_t>(i)].Max = hi;
    };
    put(kSBP, 100, 129);
    put(kDBP, 60, 84);
    put(kMAP, 80, 90);
    put(kHR, 60, 90);
    put(kCO, 4, 8);
    put(kCI, 2.5, 4.0);
    put(kSV, 60, 100);
    put(kSVI, 33, 47);
    put(kSVR, 800, 1200);
    put(kSPVR, 25, 40);
    return set;
}

TEST(ParameterTable, CodesLookUpInBothLanguagesAndKeepTheirBlanks)
{
    // Codes and units keep their trailing blank. Lookup ignores letter case and that blank, so
    // "ba" finds kBA, while "Ув" matches nothing.
    EXPECT_EQ(Parameter(21).code, "BA ");
    EXPECT_EQ(Parameter(13).unit, "W ");
    EXPECT_EQ(Parameter(18).field, "pref");
    for (const ParameterInfo& p : ParameterTable()) {
        EXPECT_EQ(ParameterByCode(p.code), p.index) << p.code;
        EXPECT_EQ(ParameterByCode(p.codeRu), p.index) << p.codeRu;
    }
    EXPECT_EQ(ParameterByCode("ba"), kBA);
    EXPECT_EQ(ParameterByCode("сад"), kSBP);
    EXPECT_EQ(ParameterByCode("Ув"), std::nullopt);
    EXPECT_EQ(StepDecimals(0.001), 3);
    EXPECT_EQ(StepDecimals(0.1), 1);
    EXPECT_EQ(StepDecimals(1), 0);
}

TEST(NormativeSetFile, ReadsFortyAndThirtyCharacterRows)
{
    // The header is a count, the state name, a comment and a line holding 0, followed by the rows.
    // A full row is 40 characters: two 15-wide numbers, then two 5-wide integers (Reserved, then
    // Shown). The older 30-character row has only the numbers. A decimal comma and a bare LF are
    // accepted.
    const std::string text = "3\r\nWhile in rest\r\ncomment\r\n0\r\n"
                             "      100.00000      129.00000    7    0\r\n"
                             "       60.00000       84.00000\r\n"
                             "        0,50000        1,25000    0    1\n";
    TMMax set;
    ASSERT_EQ(ParseNormativeSet(text, set), 0);
    ASSERT_EQ(set.Rows.size(), 3u);
    EXPECT_EQ(set.Count, 3);
    EXPECT_EQ(set.StateName, "While in rest");
    EXPECT_EQ(set.Comment, "comment");
    EXPECT_DOUBLE_EQ(set.Rows[0].Max, 129);
    EXPECT_EQ(set.Rows[0].Reserved, 7);
    EXPECT_EQ(set.Rows[0].Shown, 0);
    // The older row form has no integer columns: shown, reserved 0.
    EXPECT_DOUBLE_EQ(set.Rows[1].Min, 60);
    EXPECT_EQ(set.Rows[1].Reserved, 0);
    EXPECT_EQ(set.Rows[1].Shown, 1);
    EXPECT_DOUBLE_EQ(set.Rows[2].Max, 1.25);
}

TEST(NormativeSetFile, WritesFixedColumnsWithCrLfAndReadsThemBack)
{
    TMMax set = FullSet();
    set.Rows[kFS].Min = 0.525;
    set.Rows[kFS].Max = -1.5;
    set.Rows[kFS].Shown = 0;
    set.Rows[kFS].Reserved = 3;
    const std::optional<std::string> text = FormatNormativeSet(set);
    ASSERT_TRUE(text);
    // The header takes 24 characters: the count line, the name line, an empty comment line and the
    // 0 line, each ending in CR LF.
    EXPECT_EQ(text->substr(0, 24), "22\r\nWhile in rest\r\n\r\n0\r\n");
    EXPECT_NE(text->find("\r\n      100.00000      129.00000    0    1\r\n"), std::string::npos);
    // Each row has five decimals, the minus sign inside its 15-wide column, and Reserved before
    // Shown.
    EXPECT_NE(text->find("\r\n        0.52500       -1.50000    3    0\r\n"), std::string::npos);
    TMMax back;
    ASSERT_EQ(ParseNormativeSet(*text, back), 0);
    ASSERT_EQ(back.Rows.size(), set.Rows.size());
    for (std::size_t i = 0; i < set.Rows.size(); ++i) {
        EXPECT_DOUBLE_EQ(back.Rows[i].Min, set.Rows[i].Min);
        EXPECT_DOUBLE_EQ(back.Rows[i].Max, set.Rows[i].Max);
        EXPECT_EQ(back.Rows[i].Shown, set.Rows[i].Shown);
        EXPECT_EQ(back.Rows[i].Reserved, set.Rows[i].Reserved);
    }
}

TEST(NormativeSetFile, MalformedTextFailsAndKeepsTheRowsReadSoFar)
{
    struct Case {
        const char* name;
        std::string text;
        std::size_t rowsKept;
    };
    // A failed parse returns -1 and leaves the rows read before the fault in the set. The cut row
    // is 35 characters, neither 40 nor 30, so it is rejected as the third row after two whole
    // ones.
    const std::string head = "3\r\nS\r\nC\r\n0\r\n";
    const std::string row = "      100.00000      129.00000    0    1\r\n";
    const Case cases[] = {
        {"missing row", head + row + row, 2},
        {"letters in a value", head + row + "      1x0.00000      129.00000    0    1\r\n" + row, 1},
        {"cut integer column", head + row + row + "      100.00000      129.00000    0\r\n", 2},
        {"count not a number", "three\r\nS\r\nC\r\n0\r\n" + row, 0},
        {"negative count", "-1\r\nS\r\nC\r\n0\r\n", 0},
        {"header cut", "3\r\nS\r\n", 0},
        {"empty", "", 0},
    };
    for (const Case& c : cases) {
        TMMax set;
        EXPECT_EQ(ParseNormativeSet(c.text, set), -1) << c.name;
        EXPECT_EQ(set.Rows.size(), c.rowsKept) << c.name;
    }
}

TEST(NormativeSetFile, ValueTooWideForItsColumnIsNotWritten)
{
    TempDir dir;
    const fs::path file = dir.path() / "set.mnx";
    TMMax set = FullSet();
    ASSERT_EQ(SaveNormativeSet(set, file), 0);
    const std::optional<std::string> before = ReadFileBytes(file);
    set.Rows[kSVR].Max = 1e12; // would push the columns out of place
    // A failing save leaves the earlier file unchanged byte for byte.
    EXPECT_EQ(SaveNormativeSet(set, file), -1);
    EXPECT_EQ(ReadFileBytes(file), before);
    EXPECT_EQ(SaveNormativeSet(set, dir.path() / "no-such-folder" / "x.mnx"), -1);
}

TEST(NormativeSetFile, MissingSetFallsBackToTheFactoryFileBesideIt)
{
    TempDir dir;
    TMMax factory = FullSet();
    factory.StateName = "factory";
    // The fallback is the file named default, with no extension, in the same folder as the
    // requested set.
    ASSERT_EQ(SaveNormativeSet(factory, dir.path() / "default"), 0);
    // A set from an older installation: code page 1251 text.
    WriteBytes(dir.path() / "old.mnx", "1\r\n\xC2 \xEF\xEE\xEA\xEE\xE5\r\n\r\n0\r\n"
                                      "      100.00000      129.00000\r\n");

    TMMax set;
    // The older file holds non-UTF-8 bytes, so the state name only matches if loading converts
    // them.
    ASSERT_EQ(LoadNormativeSet(set, dir.path() / "old.mnx"), 0);
    EXPECT_EQ(set.StateName, "В покое");
    // A missing set loads the default beside it and reports 0, taking its rows and state name.
    ASSERT_EQ(LoadNormativeSet(set, dir.path() / "absent.mnx"), 0);
    EXPECT_EQ(set.StateName, "factory");
    EXPECT_EQ(set.Rows.size(), 22u);

    fs::remove(dir.path() / "default");
    // With no default either, the load fails.
    EXPECT_EQ(LoadNormativeSet(set, dir.path() / "absent.mnx"), -1);
}

TEST(NormativeSetFile, SpecialOrOversizedFileIsNotASet)
{
    TempDir dir;
    // Opening a FIFO for reading blocks until a writer appears, and /dev/zero never ends. A prompt
    // -1 for both shows that the file type is checked before reading.
    ASSERT_EQ(::mkfifo((dir.path() / "pipe.mnx").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir.path() / "zero.mnx");
    WriteBytes(dir.path() / "huge.mnx", std::string(kLegacyTextFileLimit + 1, ' '));
    for (const char* name : {"pipe.mnx", "zero.mnx", "huge.mnx"}) {
        TMMax set = FullSet();
        EXPECT_EQ(LoadNormativeSet(set, dir.path() / name), -1) << name;  // returns at once
        // A refused load also clears the rows the set held, although FullSet had filled them.
        EXPECT_TRUE(set.Rows.empty()) << name;
    }
}

TEST(DeviationText, JudgesAgainstTheBoundsAndMovesNearBounds)
{
    struct Case {
        double v, min, max;
        const char* text;
        double newMin, newMax;
    };
    // The arguments are set, index, value, max, min, with max before min. A value 0.3 % outside a
    // bound still reads Normal and moves that bound in the set to the value. Further out, the
    // percent is taken against the bound crossed, rounded half to even: 141.9 / 129 gives +10 %
    // and 80 / 100 gives -20 %. A zero value, one below 1 % of the minimum, or a zero minimum or
    // maximum gives *.
    const Case cases[] = {
        {110, 100, 129, "Normal", 100, 129},
        {129, 100, 129, "Normal", 100, 129},             // on the bound
        {129.387, 100, 129, "Normal", 100, 129.387},     // 0.3 % above: the bound moves
        {99.7, 100, 129, "Normal", 99.7, 129},           // 0.3 % below
        {141.9, 100, 129, "Deviation: +10 %", 100, 129},
        {205, 100, 200, "Deviation: +2 %", 100, 200},    // 2.5 % rounds half to even
        {195, 200, 300, "Deviation: -2 %", 200, 300},    // -2.5 % rounds half to even
        {80, 100, 129, "Deviation: -20 %", 100, 129},
        {0, 100, 129, "*", 100, 129},                    // missing value
        {0.5, 100, 129, "*", 100, 129},                  // below 1 % of the minimum
        {-5, 0, 10, "*", 0, 10},                         // no usable minimum
        {5, 0, 0, "*", 0, 0},                            // no usable maximum
    };
    for (const Case& c : cases) {
        TMMax set = FullSet();
        set.Rows[kSBP].Min = c.min;
        set.Rows[kSBP].Max = c.max;
        EXPECT_EQ(DeviationText(set, kSBP, c.v, c.max, c.min), c.text) << c.v;
        EXPECT_DOUBLE_EQ(set.Rows[kSBP].Min, c.newMin) << c.v;
        EXPECT_DOUBLE_EQ(set.Rows[kSBP].Max, c.newMax) << c.v;
    }
    TMMax set = FullSet();
    // An index outside the table and a NaN value also give *.
    EXPECT_EQ(DeviationText(set, 40, 1, 2, 0), "*");
    EXPECT_EQ(DeviationText(set, kSBP, std::nan(""), 129, 100), "*");
}

TEST(BpGrade, ClassesAndIsolatedSystolicHypertension)
{
    struct Case {
        double s, d;
        const char* grade;
    };
    // 140/90 is not isolated because DBP reaches 90. 180/80 stays second degree and 181/80 is
    // third, so the third degree starts above 180. 115/59 is hypotension and 120/111 third degree
    // on DBP alone.
    const Case cases[] = {
        {150, 80, "Isolated systolic hypertension 1 deg"},
        {170, 85, "Isolated systolic hypertension 2 deg"},
        {181, 80, "Isolated systolic hypertension 3 deg"},
        {180, 80, "Isolated systolic hypertension 2 deg"},
        {95, 70, "Hypotension"},
        {115, 59, "Hypotension"},
        {100, 60, "BP Optimal"},
        {125, 70, "BP Normal"},
        {110, 85, "BP High normal"},
        {140, 90, "Hypertension I deg."},
        {130, 100, "Hypertension II deg."},
        {185, 95, "Hypertension III deg."},
        {120, 111, "Hypertension III deg."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BpGrade(c.s, c.d), c.grade) << c.s << "/" << c.d;
}

TEST(HemodynamicType, LaterRuleWinsAndIndexDecidesWithoutOutput)
{
    struct Case {
        double ci, svr, co;
        const char* type;
    };
    // CO 4 .. 8, SVR 800 .. 1200, CI 2.5 .. 4.0: index thresholds 3.0 and 3.5.
    const Case cases[] = {
        {0, 1000, 6, "Eukinetic hemodynamics"},
        {0, 1200, 9, "Hyperkinetic hemodynamics"},   // SVR at its maximum
        {0, 1201, 9, "Mixed-type hemodynamics"},
        {0, 1300, 6, "Hypokinetic hemodynamics"},
        {0, 700, 3, "Hypokinetic hemodynamics"},
        {0, 1000, 3, "Hypokinetic hemodynamics"},
        {2.9, 0, 0, "Hypokinetic hemodynamics"},
        {3.0, 0, 0, "Eukinetic hemodynamics"},
        {3.5, 0, 0, "Eukinetic hemodynamics"},
        {3.6, 0, 0, "Hyperkinetic hemodynamics"},
        {0, 0, 0, "Data needed to estimate hemodynamics"},
    };
    // SVR of exactly 1200 is still within range, so high output alone makes the type hyperkinetic.
    // CO 3, below its minimum, gives hypokinetic whatever the SVR. The index decides only when SVR
    // and CO are both 0.
    const TMMax set = FullSet();
    for (const Case& c : cases)
        EXPECT_EQ(HemodynamicType(set, c.ci, c.svr, c.co), c.type) << c.ci << " " << c.svr << " " << c.co;
    // A set without rows gives the data-needed text even when every value is given.
    EXPECT_EQ(HemodynamicType(TMMax{}, 3, 1000, 6), "Data needed to estimate hemodynamics");
}

TEST(AdaptSet, PatientSizeAndResistanceRanges)
{
    TMMax set = FullSet();
    set.Rows[kCI].Min = 2.25;
    set.Rows[kSVI].Min = 33.25;
    // With BSA 2.0 the output range is the index range times BSA, 2.25 × 2 = 4.5 and 4.0 × 2 =
    // 8.0. The stroke volume range is the SVI range times BSA, 33.25 × 2 = 66.5 and 47 × 2 = 94.
    AdaptSetToPatient(set, 2.0, 85);
    EXPECT_DOUBLE_EQ(set.Rows[kMAP].Min, 80); // Round(79.9)
    EXPECT_DOUBLE_EQ(set.Rows[kMAP].Max, 90); // Round(90.1)
    EXPECT_DOUBLE_EQ(set.Rows[kCO].Min, 4.5);
    EXPECT_DOUBLE_EQ(set.Rows[kCO].Max, 8.0);
    EXPECT_DOUBLE_EQ(set.Rows[kSV].Min, 66); // 66.5 rounds half to even
    EXPECT_DOUBLE_EQ(set.Rows[kSV].Max, 94);

    // The SVR maximum follows the same formula from the MAP maximum, 90 × 1.333 × 60 / 5 = 1439.64
    // → 1440. The SPVR bounds are the MAP bounds over 2.5: 80 / 2.5 = 32 and 90 / 2.5 = 36.
    AdaptResistanceRanges(set, 5, 2.5);
    EXPECT_DOUBLE_EQ(set.Rows[kSVR].Min, 1280); // Round(80 * 1.333 * 60 / 5 = 1279.68)
    EXPECT_DOUBLE_EQ(set.Rows[kSVR].Max, 1440);
    EXPECT_DOUBLE_EQ(set.Rows[kSPVR].Min, 32);
    EXPECT_DOUBLE_EQ(set.Rows[kSPVR].Max, 36);

    // Without the patient's size or the measured output the ranges stay.
    TMMax plain = FullSet();
    AdaptSetToPatient(plain, 0, 0);
    AdaptResistanceRanges(plain, 0, 0);
    const TMMax reference = FullSet();
    for (int i : {kMAP, kCO, kSV, kSVR, kSPVR}) {
        EXPECT_DOUBLE_EQ(plain.Rows[static_cast<std::size_t>(i)].Min, reference.Rows[static_cast<std::size_t>(i)].Min);
        EXPECT_DOUBLE_EQ(plain.Rows[static_cast<std::size_t>(i)].Max, reference.Rows[static_cast<std::size_t>(i)].Max);
    }
    // For a measurement: the record gets the patient's size at its date first.
    TMMax forRecord = FullSet();
    MeasurementValues parm;
    parm.map_prop = 90;
    IndexInputs in;
    in.weight = 80;
    in.height = 180;
    // This overload first copies the inputs' weight and height into the record and derives its
    // bsa. It then adapts the set from that bsa and the record's map_prop.
    AdaptSetToPatient(forRecord, parm, in);
    EXPECT_DOUBLE_EQ(parm.pat_weight, 80);
    EXPECT_EQ(parm.pat_height, 180);
    EXPECT_GT(parm.bsa, 1.9);
    EXPECT_LT(parm.bsa, 2.1);
    EXPECT_DOUBLE_EQ(forRecord.Rows[kMAP].Min, 85); // Round(84.6)
    EXPECT_DOUBLE_EQ(forRecord.Rows[kSV].Max, std::nearbyint(47 * parm.bsa));

    TMMax shortSet;
    shortSet.Rows.resize(3);
    // With three rows every adapted index lies past the end, so nothing is written and the set is
    // not resized.
    AdaptSetToPatient(shortSet, 1.9, 85); // must not touch rows it does not have
    AdaptResistanceRanges(shortSet, 5, 2.5);
    EXPECT_EQ(shortSet.Rows.size(), 3u);
}

} // namespace
} // namespace tv

namespace tv {
namespace {

TEST(FactoryNormatives, RestingSetDefaultAndRulesLoad)
{
    // The factory data folder is found two levels above the fixtures path.
    const std::filesystem::path minmax =
        std::filesystem::path(TAVRIN_FIXTURES).parent_path().parent_path() / "data" / "factory" / "system" / "minmax";
    TMMax resting;
    TMMax factory;
    // The file name of the resting set differs from the state name it holds, so StateName comes
    // from inside the file.
    ASSERT_EQ(LoadNormativeSet(resting, minmax / "В покое.mnx"), 0);
    ASSERT_EQ(LoadNormativeSet(factory, minmax / "default"), 0);
    EXPECT_EQ(resting.StateName, "While in rest");
    ASSERT_EQ(resting.Rows.size(), static_cast<std::size_t>(kParameterCount));
    ASSERT_EQ(factory.Rows.size(), resting.Rows.size());
    for (std::size_t i = 0; i < resting.Rows.size(); ++i) {
        EXPECT_LT(resting.Rows[i].Min, resting.Rows[i].Max) << Parameter(static_cast<int>(i)).code;
        EXPECT_EQ(resting.Rows[i].Shown, 1);
        EXPECT_DOUBLE_EQ(factory.Rows[i].Min, resting.Rows[i].Min);
        EXPECT_DOUBLE_EQ(factory.Rows[i].Max, resting.Rows[i].Max);
    }
    // The resting set's pressure ranges agree with the grade: its bounds are optimal or normal.
    EXPECT_EQ(BpGrade(resting.Rows[kSBP].Min, resting.Rows[kDBP].Min), "BP Optimal");
    EXPECT_EQ(BpGrade(resting.Rows[kSBP].Max, resting.Rows[kDBP].Max), "BP Normal");

    const AnalysisRules rules = AnalysisRules::parse(LoadAnalysisRulesText(minmax / "В покое.da"));
    EXPECT_TRUE(rules.errors().empty());
    EXPECT_EQ(rules.rules().size(), 2u);
}

} // namespace
} // namespace tv
