#pragma once

// Automatic-analysis rules of a normative set (file N.da): numbered rules whose
// conclusions go into the examination protocol when their conditions hold.
//
// Accepted text, one rule per line (other lines, e.g. empty ones, are skipped):
//
//   rule        := "<" n ">" expression "=" conclusion [ "</" n ">" ]
//   expression  := term { OR term }            OR binds weaker than AND
//   term        := group { AND group }
//   group       := "(" comparison ")" | "(" expression ")"
//   comparison  := code op number
//   code        := a parameter's short code, English (SBP, DBP, BPl, MAP, BPp, BPa,
//                  BPstr, HR, CO, CI, SV, SVI, VSS, LVSP, EE, BFV, PWV, SVC, SVR,
//                  SPVR, FS, BA) or Russian (САД, ДАД, БАД, СрАД, ПАД, СНАД, УАД,
//                  ЧСС, СВ, СИ, УО, УИ, ОСВ, МСЛЖ, РЭ, ЛСК, СРПВ, ПСС, ОПСС, УПСС,
//                  ФС, БВ); case is ignored
//   op          := ">" | "<" | ">=" | "<=" | "=" | "<>" | "!="
//   number      := optional sign, digits, "." or "," as the decimal separator
//   AND         := "И" | "AND" | "&&"      (any case)
//   OR          := "ИЛИ" | "OR" | "||"     (any case)
//   conclusion  := the rest of the line up to a closing tag "</n>", trimmed
//
// Example: <1> (САД > 120) И (ДАД > 90) = Систолическая гипертензия </1>
//
// A parameter value of 0 is a missing value: a comparison on it never holds, so a
// rule cannot fire on data that were not measured. A line that starts with "<n>" but
// does not follow the grammar is reported as an error and skipped.

#include "analysis/parametertable.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

using ParameterValues = std::array<double, kParameterCount>;

enum class CompareOp { Less, LessEqual, Greater, GreaterEqual, Equal, NotEqual };

struct RuleError {
    int line = 0;        // 1-based line of the text
    std::string message; // English, for the rules editor
};

struct RuleNode {
    enum class Kind { Compare, And, Or } kind = Kind::Compare;
    int parameter = 0;
    CompareOp op = CompareOp::Equal;
    double number = 0;
    int left = -1;  // node indices for And/Or
    int right = -1;
};

struct AnalysisRule {
    int number = 0;
    std::string conclusion;
    std::vector<RuleNode> nodes;
    int root = -1;
};

class AnalysisRules {
public:
    static AnalysisRules parse(std::string_view text);

    const std::vector<AnalysisRule>& rules() const { return rules_; }
    const std::vector<RuleError>& errors() const { return errors_; }

    // Conclusions of the rules that hold, in the order of the text.
    std::vector<std::string> evaluate(const ParameterValues& values) const;

private:
    std::vector<AnalysisRule> rules_;
    std::vector<RuleError> errors_;
};

bool RuleHolds(const AnalysisRule& rule, const ParameterValues& values);

// The rules file as text: empty when it is missing; older files in code page 1251
// are decoded. Saving writes the text as typed (UTF-8). Save returns 0 or -1.
std::string LoadAnalysisRulesText(const std::filesystem::path& path);
int SaveAnalysisRulesText(const std::filesystem::path& path, std::string_view text);

} // namespace tv
