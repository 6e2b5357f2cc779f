// The whole output of tavrin-analyze for a set of recorded signals, locked
// against reference files: tests/fixtures/analysis/cases.txt lists the cases,
// <case>.json beside it holds what the program printed when the case was last
// reviewed. A difference fails the case field by field and leaves the new
// output in <case>.actual for review (README.md there says how to accept it).

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace tv {
namespace {

// Every case runs as on this day, so that ages and the infant factor stay put.
constexpr const char* kReferenceToday = "2026-12-13";

const fs::path& referenceDir()
{
    static const fs::path dir = fs::path(TAVRIN_FIXTURES) / "analysis";
    return dir;
}

struct ReferenceCase {
    std::string name;
    std::string signal;
    std::string options;
};

// Names the case in test listings instead of its bytes.
void PrintTo(const ReferenceCase& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<ReferenceCase> readCases()
{
    std::vector<ReferenceCase> cases;
    std::ifstream in(referenceDir() / "cases.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        ReferenceCase c;
        if (!(words >> c.name) || c.name[0] == '#')
            continue;
        words >> c.signal;
        std::getline(words, c.options);
        cases.push_back(c);
    }
    return cases;
}

using Fields = std::map<std::string, std::string>;

// The top-level fields of a flat one-line JSON object with the raw text of
// each value (numbers as printed, strings with their quotes, lists whole).
// False when the text is not such an object.
bool splitFields(const std::string& json, Fields& fields)
{
    std::size_t i = 0;
    const std::size_t n = json.size();
    auto skipString = [&]() {
        for (++i; i < n && json[i] != '"'; ++i)
            if (json[i] == '\\')
                ++i;
        if (i >= n)
            return false;
        ++i;
        return true;
    };
    if (n < 2 || json[0] != '{')
        return false;
    i = 1;
    if (json[i] == '}')
        return i + 1 == n;
    for (;;) {
        if (json[i] != '"')
            return false;
        const std::size_t keyStart = i + 1;
        if (!skipString())
            return false;
        const std::string key = json.substr(keyStart, i - 1 - keyStart);
        if (i >= n || json[i] != ':')
            return false;
        const std::size_t valueStart = ++i;
        int depth = 0;
        while (i < n && (depth > 0 || (json[i] != ',' && json[i] != '}'))) {
            if (json[i] == '"') {
                if (!skipString())
                    return false;
                continue;
            }
            if (json[i] == '[')
                ++depth;
            else if (json[i] == ']')
                --depth;
            ++i;
        }
        if (i >= n || i == valueStart || !fields.emplace(key, json.substr(valueStart, i - valueStart)).second)
            return false;
        if (json[i++] == '}')
            return i == n;
    }
}

// One line per field that differs: changed, missing from the new output, or new.
std::vector<std::string> fieldDifferences(const Fields& reference, const Fields& now)
{
    std::vector<std::string> lines;
    for (const auto& [key, value] : reference) {
        const auto it = now.find(key);
        if (it == now.end())
            lines.push_back(key + ": reference " + value + ", now missing");
        else if (it->second != value)
            lines.push_back(key + ": reference " + value + ", now " + it->second);
    }
    for (const auto& [key, value] : now)
        if (!reference.count(key))
            lines.push_back(key + ": not in the reference, now " + value);
    return lines;
}

std::string readText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string withoutLineEnd(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

class AnalysisReference : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(AnalysisReference, OutputMatchesTheReviewedReference)
{
    const ReferenceCase& c = GetParam();
    const fs::path signal = referenceDir() / c.signal;
    ASSERT_TRUE(fs::is_regular_file(signal)) << signal;

    const std::string command = std::string(TAVRIN_BIN_DIR) + "/tavrin-analyze '" + signal.string() + "' --today "
        + kReferenceToday + " " + c.options;
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr) << command;
    std::string output;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, got);
    const int status = ::pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;

    Fields now;
    ASSERT_TRUE(splitFields(withoutLineEnd(output), now)) << "not a JSON object: " << output;

    const fs::path referenceFile = referenceDir() / (c.name + ".json");
    const fs::path actualFile = referenceDir() / (c.name + ".actual");
    Fields reference;
    const bool haveReference = fs::is_regular_file(referenceFile);
    const bool readable = haveReference && splitFields(withoutLineEnd(readText(referenceFile)), reference);
    const std::vector<std::string> differences = fieldDifferences(reference, now);
    if (readable && differences.empty()) {
        fs::remove(actualFile); // a reviewed change leaves nothing behind
        return;
    }
    std::ofstream(actualFile, std::ios::binary) << output;
    if (!haveReference)
        FAIL() << "no reference " << referenceFile << "; review " << actualFile << " and copy it over";
    if (!readable)
        FAIL() << "reference " << referenceFile << " is not a one-line JSON object";
    std::string report;
    for (const std::string& d : differences)
        report += "\n  " + d;
    ADD_FAILURE() << c.name << " differs from " << referenceFile << ":" << report << "\nnew output in "
                  << actualFile;
}

INSTANTIATE_TEST_SUITE_P(Recorded, AnalysisReference, ::testing::ValuesIn(readCases()),
                         [](const ::testing::TestParamInfo<ReferenceCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST(AnalysisReferenceComparison, ReportsChangedMissingAndNewFieldsAndRejectsBrokenText)
{
    Fields reference, now;
    ASSERT_TRUE(splitFields(R"({"code":0,"p_sy":120,"log":["a,b","c]"],"fs_text":" x,} ","d_k":0.5})", reference));
    EXPECT_EQ(reference.size(), 5u);
    EXPECT_EQ(reference["log"], R"(["a,b","c]"])");
    EXPECT_EQ(reference["fs_text"], R"(" x,} ")");
    ASSERT_TRUE(splitFields(R"({"code":0,"p_sy":121,"log":["a,b","c]"],"fs_text":" x,} ","bsa":1})", now));
    EXPECT_EQ(fieldDifferences(reference, now),
              (std::vector<std::string>{"d_k: reference 0.5, now missing", "p_sy: reference 120, now 121",
                                        "bsa: not in the reference, now 1"}));
    EXPECT_TRUE(fieldDifferences(reference, reference).empty());

    for (const char* broken : {"", "{", "{\"a\":1", "{\"a\":1,}", "{\"a\":}", "{\"a\":1}x", "{\"a\":1,\"a\":2}",
                               "{\"a\":\"open}"}) {
        Fields f;
        EXPECT_FALSE(splitFields(broken, f)) << broken;
    }
}

} // namespace
} // namespace tv
