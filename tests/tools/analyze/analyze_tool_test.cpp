// tavrin-analyze end to end: synthetic oscillograms written as .sga files, run
// through the built program, compared with the same computation in process.

#include "analysis/indexpatient.h"
#include "jsonobject.h"
#include "analysis/measurementanalysis.h"
#include "synthetic/syntheticoscillogram.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace tv {
namespace {

// Returns the file's bytes unchanged; a file that cannot be opened gives an empty string, because
// nothing is inserted from the unopened buffer.
std::string readAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// .sga: oscillation then pressure, signed 16-bit little-endian per sample.
void writeSga(const fs::path& path, const synthetic::SyntheticOscillogram& rec)
{
    // Each sample takes 4 bytes, oscillation first and then pressure, each low byte first; for
    // example, osc -2 and press 300 give FE FF 2C 01.
    std::string bytes;
    for (int i = 0; i < rec.size(); ++i)
        for (int v : {rec.osc[static_cast<std::size_t>(i)], rec.press[static_cast<std::size_t>(i)]}) {
            bytes += static_cast<char>(v & 0xFF);
            bytes += static_cast<char>((v >> 8) & 0xFF);
        }
    std::ofstream(path, std::ios::binary) << bytes;
}

// Result of one tool run: the exit status (-1 when the process did not exit normally) and the
// captured stdout and stderr.
struct ToolRun {
    int status = -1;
    std::string out, err;
};

// The raw text of a field's value in a one-line JSON object ("" when absent).
std::string field(const std::string& json, const std::string& key)
{
    // The tag includes the quotes and the colon, so looking up "p_d" cannot match "p_dk"; only the
    // first occurrence is used.
    const std::string tag = "\"" + key + "\":";
    const std::size_t at = json.find(tag);
    if (at == std::string::npos)
        return "";
    std::size_t pos = at + tag.size();
    // A string value ends at the next double quote, so texts compared through this helper must not
    // contain escaped quotes.
    if (json[pos] == '"') {
        const std::size_t end = json.find('"', pos + 1);
        return json.substr(pos + 1, end - pos - 1);
    }
    // An array is returned with its brackets, up to the first ']'; for example, {"log":["clear"]}
    // gives ["clear"].
    if (json[pos] == '[') {
        const std::size_t end = json.find(']', pos);
        return json.substr(pos, end - pos + 1);
    }
    // Numbers, null and booleans run up to the next comma or closing brace; for example,
    // {"code":-4,"p_sy":0} gives "-4" for code.
    const std::size_t end = json.find_first_of(",}", pos);
    return json.substr(pos, end - pos);
}

// Each test gets its own temporary folder named after the process id and the test name, so
// concurrent test processes do not share files; it is wiped before and after.
class AnalyzeTool : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("tavrin-analyze-test-" + std::to_string(::getpid()) + "-"
                                           + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removes anything left by an earlier run with the same process id and test name.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the built tool through the shell with the arguments appended unquoted, so the shell
    // splits them on spaces. It sends both streams to files in the test folder and reads them
    // back. The status is the exit code only when the process exited normally, otherwise -1.
    ToolRun run(const std::string& args)
    {
        const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
        const std::string cmd = std::string(TAVRIN_BIN_DIR) + "/tavrin-analyze " + args + " >" + out.string()
            + " 2>" + err.string();
        const int rc = std::system(cmd.c_str());
        ToolRun r;
        r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        r.out = readAll(out);
        r.err = readAll(err);
        return r;
    }
};

// The expected side of a comparison: the analysis return code, the filled measurement values and
// the analysis log.
struct InProcess {
    MeasurementComputation result;
    MeasurementValues v;
    std::vector<std::string> log;
};

// What the workstation computes for the same signal on the day it was measured
// (the tool runs with --today set to that day): the stored form keeps all
// samples but the last.
InProcess computeInProcess(const synthetic::SyntheticOscillogram& rec, const PatientBody& body, double measured)
{
    // Both trends hold one sample fewer than the recording, matching the stored form that drops
    // the last sample.
    TTrend S(rec.size() - 1), P(rec.size() - 1);
    for (int i = 0; i + 1 < rec.size(); ++i) {
        S.Set(i, rec.osc[static_cast<std::size_t>(i)]);
        P.Set(i, rec.press[static_cast<std::size_t>(i)]);
    }
    InProcess r;
    r.v.d_m = measured;
    r.v.pat_weight = body.weight;
    r.v.pat_height = body.height;
    // Age is counted to the measurement day; the tool gets the same day as --today, so both sides
    // compute the same age.
    const int age = WholeYears(body, measured);
    OscillogramAnalysis a;
    // Both date arguments are the measurement day, mirroring --measured and --today given the same
    // date on the command line.
    r.result = AnalyzeMeasurement(a, S, P, r.v, OscillogramSettings{}, age,
                                  IndexInputs::FromPatient(body, measured, measured, age));
    r.log = a.Log;
    return r;
}

TEST_F(AnalyzeTool, SignalFileGivesTheWorkstationsResults)
{
    synthetic::SyntheticParams params;
    params.systolic = 180; // high enough for the systolic correction and its log
    params.diastolic = 100;
    const synthetic::SyntheticOscillogram rec = synthetic::MakeSyntheticOscillogram(params);
    writeSga(dir / "adult.sga", rec);

    PatientBody body;
    body.birthDate = DayNumber(1970, 3, 1);
    body.sex = "M";
    body.weight = 75;
    body.height = 178;
    const double measured = DayNumber(2015, 6, 1);
    const InProcess expected = computeInProcess(rec, body, measured);
    // The in-process analysis must succeed first, or the field comparisons below would only
    // compare failure outputs.
    ASSERT_EQ(expected.result.code, 0);

    const ToolRun r = run((dir / "adult.sga").string()
                      + " --birth 1970-03-01 --measured 2015-06-01 --today 2015-06-01 --sex M --weight 75 --height 178");
    ASSERT_EQ(r.status, 0) << r.err;
    const MeasurementValues& v = expected.v;
    // Integer fields are compared as text with std::to_string. Double fields are parsed and
    // compared exactly, so the tool must print each double with enough digits to read back the
    // same value.
    EXPECT_EQ(field(r.out, "code"), "0");
    EXPECT_EQ(field(r.out, "p_dk"), std::to_string(v.p_dk));
    EXPECT_EQ(field(r.out, "p_mk"), std::to_string(v.p_mk));
    EXPECT_EQ(field(r.out, "p_sik"), std::to_string(v.p_sik));
    EXPECT_EQ(field(r.out, "p_syk"), std::to_string(v.p_syk));
    EXPECT_EQ(field(r.out, "p_d"), std::to_string(v.p_d));
    EXPECT_EQ(field(r.out, "p_sy"), std::to_string(v.p_sy));
    EXPECT_EQ(field(r.out, "maxk"), std::to_string(v.maxk));
    EXPECT_EQ(field(r.out, "m_p"), std::to_string(v.m_p));
    EXPECT_EQ(field(r.out, "pref"), std::to_string(v.pref));
    EXPECT_EQ(std::stod(field(r.out, "mo")), v.mo);
    EXPECT_EQ(std::stod(field(r.out, "d_k")), v.d_k);
    EXPECT_EQ(std::stod(field(r.out, "fs")), v.fs);
    EXPECT_EQ(std::stod(field(r.out, "ba")), v.ba);
    EXPECT_EQ(std::stod(field(r.out, "bsa")), v.bsa);
    EXPECT_EQ(std::stod(field(r.out, "rr_sd")), v.rr_sd);
    // The three texts are compared raw, so each must be free of characters the tool would escape.
    EXPECT_EQ(field(r.out, "fs_text"), v.fs_text);
    EXPECT_EQ(field(r.out, "precap_text"), v.precap_text);
    EXPECT_EQ(field(r.out, "adapt_text"), v.adapt_text);
    // The analysis found a plausible pressure and the indices ran with the patient.
    EXPECT_NEAR(v.p_sy, params.systolic, 25);
    EXPECT_GT(v.mo, 0);
    EXPECT_GT(v.bsa, 1.8);
    EXPECT_NE(v.precap_text, "");
    ASSERT_FALSE(expected.log.empty());
    EXPECT_EQ(expected.log.front(), "clear");
    // The log must start with "clear" followed by a comma, so it holds at least one entry after
    // "clear".
    EXPECT_EQ(field(r.out, "log").rfind("[\"clear\",", 0), 0u) << field(r.out, "log");
    // Every field of the record's names is present.
    for (const char* key : {"p_m", "p_si", "mink", "amp_ns", "amp_m", "period", "v_izgn", "time_v", "si", "uo",
                            "ui", "ca", "ca1", "ccc", "f_upref", "w_upref", "q_upref", "cpw", "omega", "ds", "osv",
                            "mslj", "r_e", "p_puls", "p_break", "reg_text"})
        EXPECT_NE(r.out.find("\"" + std::string(key) + "\":"), std::string::npos) << key;
}

TEST_F(AnalyzeTool, WithoutPatientDataTheIndicesDegrade)
{
    // Default synthetic parameters and no patient options at all.
    writeSga(dir / "plain.sga", synthetic::MakeSyntheticOscillogram({}));
    const ToolRun r = run((dir / "plain.sga").string());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(field(r.out, "code"), "0");
    // Without a birth date, sex, weight or height, the body indices come out as 0 and the texts as
    // empty, while mo is still computed from the signal and the log is an empty array.
    EXPECT_EQ(field(r.out, "bsa"), "0");
    EXPECT_EQ(field(r.out, "si"), "0");
    EXPECT_EQ(field(r.out, "ba"), "0");
    EXPECT_EQ(field(r.out, "precap_text"), "");
    EXPECT_EQ(field(r.out, "adapt_text"), "");
    EXPECT_NE(field(r.out, "mo"), "0");
    EXPECT_EQ(field(r.out, "log"), "[]");
}

TEST_F(AnalyzeTool, BatchPrintsOneLinePerSignalFile)
{
    fs::create_directories(dir / "in");
    writeSga(dir / "in" / "b.sga", synthetic::MakeSyntheticOscillogram({}));
    // Ten zero bytes make two whole 4-byte samples plus two stray bytes, and the expectations
    // below treat the file as readable.
    std::ofstream(dir / "in" / "a.sga", std::ios::binary) << std::string(10, '\0'); // 2 samples
    // A file without the .sga extension is skipped, so exactly two lines are expected.
    std::ofstream(dir / "in" / "notes.txt") << "not a signal";

    const ToolRun r = run("--batch " + (dir / "in").string());
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string first, second, extra;
    ASSERT_TRUE(std::getline(lines, first));
    ASSERT_TRUE(std::getline(lines, second));
    EXPECT_FALSE(std::getline(lines, extra));
    // The rfind at position 0 is a prefix test: a.sga comes first, and "file" is the first key of
    // its line.
    EXPECT_EQ(first.rfind("{\"file\":\"a.sga\",", 0), 0u) << first;
    EXPECT_EQ(field(first, "code"), "-4"); // too short to analyse, but readable
    EXPECT_EQ(field(first, "p_sy"), "0");
    EXPECT_EQ(field(second, "file"), "b.sga");
    EXPECT_EQ(field(second, "code"), "0");
}

// Recorded signals whose expected values were worked out by hand from the
// analysis rules (tests/fixtures/analysis).
TEST_F(AnalyzeTool, RecordedSignalsGiveTheirWorkedOutValues)
{
    // Shared by both recorded fixtures; only the fields listed for each case are checked.
    const std::string patient = " --birth 1972-03-15 --measured 2026-12-13 --today 2026-12-13 --sex M --height 176"
                                " --weight 78";
    struct Case {
        const char* file;
        std::vector<std::pair<const char*, const char*>> fields;
    };
    const Case cases[] = {
        // Equal scales and differences in the systolic crossing: a valid
        // measurement, not an overflow.
        {"crossing-overflow.sga",
         {{"code", "0"}, {"p_dk", "784"}, {"p_mk", "1509"}, {"p_sik", "1770"}, {"p_syk", "2500"}, {"p_d", "64"},
          {"p_m", "107"}, {"p_si", "123"}, {"p_sy", "167"}, {"maxk", "151"}, {"mink", "82"}, {"m_p", "98"}}},
        // The second pulse has no sample below its foot line: its foot moves
        // to the line's start.
        {"foot-none-below.sga",
         {{"code", "0"}, {"p_dk", "657"}, {"p_mk", "1452"}, {"p_sik", "1623"}, {"p_syk", "2272"}, {"cpw", "1467"}}},
    };
    for (const Case& c : cases) {
        const ToolRun r = run(std::string(TAVRIN_FIXTURES) + "/analysis/" + c.file + patient);
        ASSERT_EQ(r.status, 0) << c.file << r.err;
        for (const auto& [key, value] : c.fields)
            EXPECT_EQ(field(r.out, key), value) << c.file << " " << key;
    }
}

// The patient's age is the record's: whole years from the birth date to
// today, whatever the date of the measurement; --age overrides it.
TEST_F(AnalyzeTool, AgeCountsToTodayUnlessGiven)
{
    const std::string signal = std::string(TAVRIN_FIXTURES) + "/analysis/age-to-measured.sga";
    const std::string patient = signal + " --birth 2025-10-01 --measured 2026-06-01 --sex M";
    // Born 2025-10-01: today 2026-12-13 gives one whole year, today 2026-09-30 gives none, and the
    // measurement day 2026-06-01 would also give none. So mo 5.4 at age one shows the age is
    // counted to today.
    const ToolRun afterFirstBirthday = run(patient + " --today 2026-12-13");
    const ToolRun ageOne = run(patient + " --today 2026-12-13 --age 1");
    const ToolRun beforeFirstBirthday = run(patient + " --today 2026-09-30");
    const ToolRun ageZero = run(patient + " --today 2026-12-13 --age 0");
    for (const ToolRun* r : {&afterFirstBirthday, &ageOne, &beforeFirstBirthday, &ageZero})
        ASSERT_EQ(r->status, 0) << r->err;

    EXPECT_EQ(field(afterFirstBirthday.out, "code"), "0");
    // The whole output is identical, so --age 1 reproduces the computed age in every field.
    EXPECT_EQ(afterFirstBirthday.out, ageOne.out);
    EXPECT_EQ(field(afterFirstBirthday.out, "mo"), "5.4");
    EXPECT_EQ(field(afterFirstBirthday.out, "pref"), "1140");
    // Before the first birthday the infant's factor and finer steps apply.
    EXPECT_EQ(field(beforeFirstBirthday.out, "mo"), "3.81");
    EXPECT_EQ(field(beforeFirstBirthday.out, "pref"), "1616");
    // --age 0 with the later today matches the before-birthday pref, so the override beats the
    // date count.
    EXPECT_EQ(field(ageZero.out, "pref"), "1616");
}

// A record whose stored form would pass 50,000 bytes is never decoded, so its
// samples are unreadable (-1); one sample less is analysed.
TEST_F(AnalyzeTool, RecordBeyondTheStoredLimitIsUnreadable)
{
    const synthetic::SyntheticOscillogram base = synthetic::MakeSyntheticOscillogram({});
    struct Case {
        int samples;
        const char* code;
    } cases[] = {{16667, "0"}, {16668, "-1"}};
    for (const Case& c : cases) {
        synthetic::SyntheticOscillogram rec = base;
        // The oscillation is padded with its last value and the pressure with zeros, so the extra
        // samples add length but no signal.
        rec.osc.resize(static_cast<std::size_t>(c.samples), rec.osc.back()); // the cuff stays empty
        rec.press.resize(static_cast<std::size_t>(c.samples), 0);
        const fs::path file = dir / ("long-" + std::to_string(c.samples) + ".sga");
        writeSga(file, rec);
        const ToolRun r = run(file.string());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(field(r.out, "code"), c.code) << c.samples;
        // For the unreadable case the pressures stay at zero as well as the code being -1.
        if (std::string(c.code) == "-1") {
            EXPECT_EQ(field(r.out, "p_sy"), "0");
        }
    }
}

TEST_F(AnalyzeTool, SignalPlayedBackwardsIsAFailedAnalysisWithItsReason)
{
    // A recorded signal reversed in time: the analysis places its points, but on a falling
    // cuff the "systolic" pressure lies below the "diastolic" one.
    const std::string fixture = std::string(TAVRIN_FIXTURES) + "/faults/reversed.sga";
    // No --measured or --today is given here; the age comes from --age 54.
    const ToolRun r = run(fixture + " --sex M --birth 1972-03-15 --height 176 --weight 78 --age 54");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(field(r.out, "code"), "-3") << r.out;
    // A failed analysis reports zero for maxk, mink and mo, and its log gives the reason.
    EXPECT_EQ(field(r.out, "maxk"), "0");
    EXPECT_EQ(field(r.out, "mink"), "0");
    EXPECT_EQ(field(r.out, "mo"), "0");
    EXPECT_NE(field(r.out, "log").find("implausible result"), std::string::npos) << r.out;
}

TEST_F(AnalyzeTool, SpecialFilesAreRefusedAndABatchGoesOnPastThem)
{
    fs::create_directories(dir / "in");
    writeSga(dir / "in" / "b.sga", synthetic::MakeSyntheticOscillogram({}));
    // A FIFO with no writer: opening it for reading would block, so this test finishes only if the
    // tool refuses it before reading.
    ASSERT_EQ(::mkfifo((dir / "in" / "a-pipe.sga").c_str(), 0600), 0);
    // A link to an endless device; reading it to the end would never finish.
    fs::create_symlink("/dev/zero", dir / "in" / "c-zero.sga");
    // A link to itself, which cannot be resolved to a file.
    fs::create_symlink(dir / "in" / "d-loop.sga", dir / "in" / "d-loop.sga");

    const ToolRun batch = run("--batch " + (dir / "in").string());
    EXPECT_EQ(batch.status, 2) << batch.err;  // some entries could not be read
    std::istringstream lines(batch.out);
    std::vector<std::string> got;
    for (std::string line; std::getline(lines, line);)
        got.push_back(line);
    // One line per .sga entry, in name order a, b, c, d, with b analysed even though its
    // neighbours fail.
    ASSERT_EQ(got.size(), 4u) << batch.out;
    const struct {
        const char* file;
        const char* error;  // empty: analysed
    } expected[] = {{"a-pipe.sga", "not a regular file (a FIFO)"}, {"b.sga", ""},
                    {"c-zero.sga", "not a regular file (a device)"}, {"d-loop.sga", "symbolic links"}};
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(field(got[i], "file"), expected[i].file);
        if (*expected[i].error)
            EXPECT_NE(field(got[i], "error").find(expected[i].error), std::string::npos) << got[i];
        else
            EXPECT_EQ(field(got[i], "code"), "0") << got[i];
    }

    // Given alone, each is refused at once with its reason.
    for (const char* name : {"a-pipe.sga", "c-zero.sga", "d-loop.sga"}) {
        // Given alone, a special file gives exit code 2, nothing on stdout, and a stderr message
        // naming the path.
        const ToolRun r = run((dir / "in" / name).string());
        EXPECT_EQ(r.status, 2) << name;
        EXPECT_EQ(r.out, "") << name;
        EXPECT_NE(r.err.find("cannot read " + (dir / "in" / name).string() + ": "), std::string::npos) << r.err;
    }
}

TEST_F(AnalyzeTool, PatientValuesNoPatientHasAreRefusedWithTheirReason)
{
    writeSga(dir / "m.sga", synthetic::MakeSyntheticOscillogram({}));
    const struct {
        const char* options;
        const char* message;
    } cases[] = {
        {"--weight 1e308", "--weight: not a weight of 1..400 kg: 1e308"},
        {"--weight nan", "--weight: not a weight of 1..400 kg: nan"},
        {"--weight inf", "--weight: not a weight"},
        {"--weight 0", "--weight: not a weight"},
        {"--height 2147483647", "--height: not a height of 20..260 cm: 2147483647"},
        {"--height 5", "--height: not a height"},
        {"--age 151", "--age: not a whole number of years 0..150: 151"},
        {"--birth 9999-12-31", "--birth: the date of birth must lie between"},
        {"--birth 1990-01-02 --measured 1990-01-01", "--birth: the date of birth must lie between"},
    };
    // Each bad value is refused before analysis: exit code 2, no stdout, and the message found in
    // stderr. Some messages are matched only by their opening words.
    for (const auto& c : cases) {
        const ToolRun r = run((dir / "m.sga").string() + " " + c.options);
        EXPECT_EQ(r.status, 2) << c.options;
        EXPECT_EQ(r.out, "") << c.options;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.options << ": " << r.err;
    }
    // The limits themselves are accepted: 400 kg, 260 cm, and a birth date equal to the
    // measurement date.
    const ToolRun ok = run((dir / "m.sga").string() + " --weight 400 --height 260 --birth 1990-01-01 --measured 1990-01-01");
    EXPECT_EQ(ok.status, 0) << ok.err;
}

TEST_F(AnalyzeTool, UnreadableInputExitsWithTwo)
{
    const std::string missing = (dir / "missing.sga").string();
    // A missing file, a missing batch folder, a folder given as a signal, 30 February, an unknown
    // sex, no arguments and an option with no value each give exit 2, no stdout, and a stderr line
    // prefixed with the tool name.
    for (const std::string& args :
         std::vector<std::string>{missing, "--batch " + (dir / "nowhere").string(), (dir).string(),
          missing + " --birth 1970-02-30", missing + " --sex X", std::string(), missing + " --weight"}) {
        const ToolRun r = run(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(r.out, "") << args;
        EXPECT_NE(r.err.find("tavrin-analyze: "), std::string::npos) << args;
    }
}

} // namespace
} // namespace tv

namespace tv {
namespace {

TEST(JsonObject, EscapesTextsAndWritesShortestNumbers)
{
    struct Case {
        const char* text;
        const char* quoted;
    } cases[] = {
        {"plain", "\"plain\""},
        {"a \"b\" \\c", "\"a \\\"b\\\" \\\\c\""},
        {"line\nnext\r\ttab", "\"line\\nnext\\r\\ttab\""},
        {"\x01", "\"\\u0001\""},
        {"САД = 160", "\"САД = 160\""}, // UTF-8 passes through
    };
    for (const Case& c : cases)
        EXPECT_EQ(JsonObject::quoted(c.text), c.quoted) << c.text;

    // Keys come out in the order they were added, with no spaces.
    JsonObject j;
    j.add("i", -4);
    j.add("d", 4.800000000000001);
    j.add("t", 0.1);
    j.add("z", 0.0);
    // JSON has no NaN, so it is written as null; 0.0 is written as 0 with no decimal point.
    j.add("n", std::nan(""));
    j.add("s", "x");
    j.add("l", std::vector<std::string>{"clear", "a\"b"});
    EXPECT_EQ(j.str(), "{\"i\":-4,\"d\":4.800000000000001,\"t\":0.1,\"z\":0,\"n\":null,\"s\":\"x\","
                       "\"l\":[\"clear\",\"a\\\"b\"]}");
}

} // namespace
} // namespace tv
