/*
 * Parses rule text into numbered rules, each a chain of comparisons between a parameter code and a
 * number joined by AND and OR words, then '=' and a conclusion. It checks what evaluate and
 * RuleHolds return for values built by Values. The cases cover the operators, codes in both
 * languages and any letter case, the decimal comma, AND binding tighter than OR, zero read as a
 * missing value, per-line error reporting, the rule file on disk and the mapping from
 * MeasurementValues onto parameter slots.
 */
#include "analysis/analysisrules.h"
#include "analysis/parametervalues.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace tv {
namespace {

// Every slot starts value-initialized at zero and only the listed indices are set, so an unlisted
// parameter reads as missing.
ParameterValues Values(std::initializer_list<std::pair<int, double>> given)
{
    ParameterValues v{};
    for (const auto& [i, value] : given)
        v[static_cast<std::size_t>(i)] = value;
    return v;
}

const char* const kFactoryRules = "<1> (САД > 120) И (ДАД > 90) = Систолическая гипертензия </1>\r\n"
                                  "<2> (СВ>6) ИЛИ (УО>80) = Усиление сердечной деятельности</2>\r\n";

TEST(AnalysisRules, FactoryRulesGiveTheirConclusions)
{
    const AnalysisRules rules = AnalysisRules::parse(kFactoryRules);
    ASSERT_TRUE(rules.errors().empty());
    ASSERT_EQ(rules.rules().size(), 2u);
    EXPECT_EQ(rules.rules()[0].number, 1);
    EXPECT_EQ(rules.rules()[1].conclusion, "Усиление сердечной деятельности");

    struct Case {
        ParameterValues values;
        std::vector<std::string> conclusions;
    };
    // Traced: SBP 130 with DBP 90 fails because rule 1 needs DBP strictly above 90, and SBP 120
    // fails its strict > 120. CO 6.1 fires rule 2 alone, and CO 5 with SV 81 fires it through the
    // OR. When both rules hold, both conclusions come back in rule order.
    const Case cases[] = {
        {Values({{kSBP, 130}, {kDBP, 95}}), {"Систолическая гипертензия"}},
        {Values({{kSBP, 130}, {kDBP, 90}}), {}},
        {Values({{kSBP, 120}, {kDBP, 95}}), {}},
        {Values({{kCO, 6.1}}), {"Усиление сердечной деятельности"}},
        {Values({{kCO, 5}, {kSV, 81}}), {"Усиление сердечной деятельности"}},
        {Values({{kSBP, 140}, {kDBP, 100}, {kSV, 90}}),
         {"Систолическая гипертензия", "Усиление сердечной деятельности"}},
    };
    // evaluate yields the conclusion of each rule that holds, and an empty vector when none does.
    for (const Case& c : cases)
        EXPECT_EQ(rules.evaluate(c.values), c.conclusions);
}

TEST(AnalysisRules, OperatorsPrecedenceAndNumbers)
{
    struct Case {
        const char* rule;
        ParameterValues values;
        bool holds;
    };
    // Each case is a one-rule text. <> and != both mean inequality, and hr and ФС resolve like the
    // other spellings. The last case is false on an empty set although 0 > -1, so the
    // missing-value check wins over the comparison.
    const Case cases[] = {
        {"<1> (SBP >= 140) = x", Values({{kSBP, 140}}), true},
        {"<1> (SBP > 140) = x", Values({{kSBP, 140}}), false},
        {"<1> (hr <= 60) = x", Values({{kHR, 60}}), true},
        {"<1> (HR < 60) = x", Values({{kHR, 60}}), false},
        {"<1> (HR = 60) = x", Values({{kHR, 60}}), true},
        {"<1> (HR <> 60) = x", Values({{kHR, 60}}), false},
        {"<1> (HR != 61) = x", Values({{kHR, 60}}), true},
        {"<1> (FS < 0,375) = x", Values({{kFS, 0.3}}), true},        // decimal comma
        {"<1> (ФС < 0.375) = x", Values({{kFS, 0.4}}), false},
        {"<1> (BA > 40) = x", Values({{kBA, 41}}), true},            // code stored with a blank
        // AND binds tighter than OR: true OR (false AND false).
        {"<1> (SBP > 1) OR (DBP > 1) AND (HR > 1) = x", Values({{kSBP, 5}}), true},
        {"<1> ((SBP > 1) OR (DBP > 1)) AND (HR > 1) = x", Values({{kSBP, 5}}), false},
        {"<1> (SBP > 1) and (HR > 1) = x", Values({{kSBP, 5}, {kHR, 70}}), true},
        {"<1> (SBP > 1) и (HR > 100) или (CO > 5) = x", Values({{kSBP, 5}, {kHR, 70}, {kCO, 6}}), true},
        // A missing value (0) never satisfies a condition.
        {"<1> (SBP < 100) = x", Values({}), false},
        {"<1> (SBP < 100) ИЛИ (DBP < 60) = x", Values({{kDBP, 55}}), true},
        {"<1> (SVR > -1) = x", Values({}), false},
    };
    for (const Case& c : cases) {
        const AnalysisRules rules = AnalysisRules::parse(c.rule);
        // The streamed message is only evaluated when the assertion fails, which is exactly when
        // errors() has an entry to read.
        ASSERT_TRUE(rules.errors().empty()) << c.rule << ": " << rules.errors()[0].message;
        ASSERT_EQ(rules.rules().size(), 1u) << c.rule;
        EXPECT_EQ(RuleHolds(rules.rules()[0], c.values), c.holds) << c.rule;
    }
}

TEST(AnalysisRules, MalformedLinesAreReportedAndSkipped)
{
    const std::string text = "<1> (XYZ > 1) = unknown code\n"
                             "\n"
                             "<2> (SBP > 1) conclusion without equals\n"
                             "<3> (SBP > 1 = missing bracket\n"
                             "<4> (SBP >) = missing number\n"
                             "a line without a number\n"
                             "<5> (SBP > 1) =    </5>\n"
                             "<6> (SBP > 150) = kept </6> trailing\n"
                             "<7> (DBP > 1) И = dangling and\n";
    const AnalysisRules rules = AnalysisRules::parse(text);
    ASSERT_EQ(rules.rules().size(), 1u);
    EXPECT_EQ(rules.rules()[0].number, 6);
    EXPECT_EQ(rules.rules()[0].conclusion, "kept");
    std::vector<int> lines;
    for (const RuleError& e : rules.errors())
        lines.push_back(e.line);
    EXPECT_EQ(lines, (std::vector<int>{1, 3, 4, 5, 6, 7, 9}));
}

TEST(AnalysisRules, FileIsLoadedEmptyWhenMissingAndSavedAsTyped)
{
    namespace fs = std::filesystem;
    std::random_device rd;
    // A random suffix makes it unlikely that two runs share the directory.
    const fs::path dir = fs::temp_directory_path() / ("tv-rules-" + std::to_string(rd()));
    fs::create_directories(dir);
    // A missing file loads as an empty string rather than failing.
    EXPECT_EQ(LoadAnalysisRulesText(dir / "absent.da"), "");
    ASSERT_EQ(SaveAnalysisRulesText(dir / "set.da", kFactoryRules), 0);
    // The saved text comes back byte for byte, CR LF endings included.
    EXPECT_EQ(LoadAnalysisRulesText(dir / "set.da"), kFactoryRules);
    // Written by an older installation in code page 1251: "<1> (САД > 1) = Да".
    std::ofstream(dir / "old.da", std::ios::binary) << "<1> (\xD1\xC0\xC4 > 1) = \xC4\xE0";
    // The file holds bytes that are not UTF-8. The parse only yields the expected conclusion if
    // LoadAnalysisRulesText converts them on load.
    const AnalysisRules old = AnalysisRules::parse(LoadAnalysisRulesText(dir / "old.da"));
    ASSERT_EQ(old.rules().size(), 1u);
    EXPECT_EQ(old.rules()[0].conclusion, "Да");
    // Saving does not create missing folders; it reports -1 instead.
    EXPECT_EQ(SaveAnalysisRulesText(dir / "none" / "x.da", "x"), -1);
    fs::remove_all(dir);
}

TEST(AnalysisRules, MeasurementFieldsFeedTheirParameters)
{
    MeasurementValues m;
    // Each field gets its parameter index plus one, in table order, so the loop below catches any
    // field wired to the wrong slot.
    m.maxk = 1, m.mink = 2, m.p_si = 3, m.p_m = 4, m.p_puls = 5, m.v_izgn = 6, m.p_break = 7, m.m_p = 8;
    m.mo = 9, m.si = 10, m.uo = 11, m.ui = 12, m.osv = 13, m.mslj = 14, m.r_e = 15, m.omega = 16;
    m.cpw = 17, m.ccc = 18, m.pref = 19, m.f_upref = 20, m.fs = 21, m.ba = 22;
    const ParameterValues v = ParameterValuesOf(m);
    for (int i = 0; i < kParameterCount; ++i)
        EXPECT_EQ(v[static_cast<std::size_t>(i)], i + 1) << Parameter(i).field;
    // ОПСС resolves to index 18 (value 19) and BA to index 21 (value 22). The rule fires only if
    // both codes and the = operator line up with ParameterValuesOf.
    const AnalysisRules rules = AnalysisRules::parse("<1> (ОПСС = 19) AND (BA = 22) = x");
    EXPECT_EQ(rules.evaluate(v), std::vector<std::string>{"x"});
}

} // namespace
} // namespace tv
