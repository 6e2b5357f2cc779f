/*
 * Parses rule text, one rule per line in the form "<n> (A > 1) and ((B <= 2) or (C <> 3)) =
 * conclusion </n>", and evaluates the parsed rules against a set of parameter values.
 * AnalysisRules::parse splits the text into lines: OpeningTag reads the rule number, RuleParser
 * builds the condition as a flat node vector whose root is an index into it, and CutClosingTag
 * trims the conclusion. Any ParseFailure is caught for that line only; it records the line number
 * and message, drops that rule and goes on with the next line. evaluate walks each rule's node
 * indices through Holds and returns the conclusions of the rules that hold, in file order. Load
 * and save move the whole text through the file helpers, and only loading decodes legacy text.
 */
#include "analysis/analysisrules.h"

#include "analysis/legacytext.h"

#include <charconv>
#include <cmath>

namespace tv {

namespace {

// Bytes at or above 0x80 count as word bytes, so UTF-8 keywords such as "или" and non-ASCII
// parameter codes read as one word.
bool IsWordByte(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x80 || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'
        || (c >= '0' && c <= '9');
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Thrown from anywhere in the parser and caught per line in AnalysisRules::parse, which records
// the message and goes on.
struct ParseFailure {
    std::string message;
};

// Recursive-descent parser over one rule body; stops at the top-level "=".
class RuleParser {
public:
    // Holds a view of the text, which must outlive the parser; nodes are appended to rule.nodes,
    // and parse sets rule.root.
    RuleParser(std::string_view text, AnalysisRule& rule) : s_(text), rule_(rule) {}

    // Returns the position just after the "=" that ends the condition.
    std::size_t parse()
    {
        rule_.root = expression();
        skipBlanks();
        if (pos_ >= s_.size() || s_[pos_] != '=')
            throw ParseFailure{"\"=\" expected before the conclusion"};
        return pos_ + 1;
    }

private:
    void skipBlanks()
    {
        while (pos_ < s_.size() && IsBlank(s_[pos_]))
            ++pos_;
    }

    // Skips blanks but does not move past the word; callers advance pos_ by its length once it has
    // been accepted.
    std::string_view peekWord()
    {
        skipBlanks();
        std::size_t end = pos_;
        while (end < s_.size() && IsWordByte(s_[end]))
            ++end;
        return s_.substr(pos_, end - pos_);
    }

    // The symbol is tried first, as literal bytes; otherwise the whole next word is lowercased and
    // compared, so "OR" matches but "order" does not.
    bool acceptKeyword(std::initializer_list<std::string_view> words, std::string_view symbol)
    {
        skipBlanks();
        if (!symbol.empty() && s_.substr(pos_, symbol.size()) == symbol) {
            pos_ += symbol.size();
            return true;
        }
        const std::string_view w = peekWord();
        if (w.empty())
            return false;
        const std::string lower = Utf8Lower(w);
        for (std::string_view k : words) {
            if (lower == k) {
                pos_ += w.size();
                return true;
            }
        }
        return false;
    }

    // Children are always added before their parent, so a parent's index is greater than its
    // children's, and the last node added is the root.
    int add(RuleNode node)
    {
        rule_.nodes.push_back(node);
        return static_cast<int>(rule_.nodes.size()) - 1;
    }

    // "or" binds more loosely than "and", and both group to the left: (a) or (b) or (c) becomes
    // Or(Or(a, b), c).
    int expression()
    {
        int left = term();
        while (acceptKeyword({"или", "or"}, "||")) {
            const int right = term();
            left = add(RuleNode{RuleNode::Kind::Or, 0, CompareOp::Equal, 0, left, right});
        }
        return left;
    }

    int term()
    {
        int left = group();
        while (acceptKeyword({"и", "and"}, "&&")) {
            const int right = group();
            left = add(RuleNode{RuleNode::Kind::And, 0, CompareOp::Equal, 0, left, right});
        }
        return left;
    }

    // Every operand must be in brackets. A second "(" right after the first starts a nested
    // expression; anything else must be a comparison. The depth limit of 50 bounds the recursion.
    int group()
    {
        skipBlanks();
        if (pos_ >= s_.size() || s_[pos_] != '(')
            throw ParseFailure{"\"(\" expected"};
        ++pos_;
        if (++depth_ > 50)
            throw ParseFailure{"too many nested brackets"};
        skipBlanks();
        int node = -1;
        if (pos_ < s_.size() && s_[pos_] == '(')
            node = expression();
        else
            node = comparison();
        skipBlanks();
        if (pos_ >= s_.size() || s_[pos_] != ')')
            throw ParseFailure{"\")\" expected"};
        ++pos_;
        --depth_;
        return node;
    }

    int comparison()
    {
        const std::string_view code = peekWord();
        const std::optional<int> parameter = ParameterByCode(code);
        if (!parameter)
            throw ParseFailure{"unknown parameter \"" + std::string(code) + "\""};
        pos_ += code.size();
        skipBlanks();
        RuleNode node;
        node.parameter = *parameter;
        const std::string_view rest = s_.substr(pos_);
        // Two-character operators are tested before one-character ones, so ">=" is not read as ">"
        // followed by a number starting with "=".
        if (rest.starts_with(">=")) {
            node.op = CompareOp::GreaterEqual;
            pos_ += 2;
        } else if (rest.starts_with("<=")) {
            node.op = CompareOp::LessEqual;
            pos_ += 2;
        } else if (rest.starts_with("<>") || rest.starts_with("!=")) {
            node.op = CompareOp::NotEqual;
            pos_ += 2;
        } else if (rest.starts_with(">")) {
            node.op = CompareOp::Greater;
            pos_ += 1;
        } else if (rest.starts_with("<")) {
            node.op = CompareOp::Less;
            pos_ += 1;
        } else if (rest.starts_with("=")) {
            node.op = CompareOp::Equal;
            pos_ += 1;
        } else {
            throw ParseFailure{"comparison expected after \"" + std::string(code) + "\""};
        }
        node.number = number();
        return add(node);
    }

    // Takes an optional sign, then digits, "." and ",", with "," read as a decimal point: "+1,5"
    // gives 1.5. from_chars must use the whole text, so "1.2.3" fails.
    double number()
    {
        skipBlanks();
        std::size_t end = pos_;
        if (end < s_.size() && (s_[end] == '-' || s_[end] == '+'))
            ++end;
        while (end < s_.size() && ((s_[end] >= '0' && s_[end] <= '9') || s_[end] == '.' || s_[end] == ','))
            ++end;
        std::string text(s_.substr(pos_, end - pos_));
        for (char& c : text) {
            if (c == ',')
                c = '.';
        }
        // from_chars does not accept a leading "+", so it is removed first.
        if (!text.empty() && text.front() == '+')
            text.erase(0, 1);
        double value = 0;
        const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || ec != std::errc() || p != text.data() + text.size())
            throw ParseFailure{"number expected"};
        pos_ = end;
        return value;
    }

    std::string_view s_;
    AnalysisRule& rule_;
    std::size_t pos_ = 0;
    int depth_ = 0;
};

// "<n>" at the start of a line (blanks allowed); returns the position after it.
std::optional<std::size_t> OpeningTag(std::string_view line, int& number)
{
    std::size_t pos = 0;
    while (pos < line.size() && IsBlank(line[pos]))
        ++pos;
    if (pos >= line.size() || line[pos] != '<')
        return std::nullopt;
    ++pos;
    while (pos < line.size() && IsBlank(line[pos]))
        ++pos;
    const std::size_t digits = pos;
    while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9')
        ++pos;
    // At most 9 digits, so the number always fits in an int and the from_chars result below needs
    // no check.
    if (pos == digits || pos - digits > 9)
        return std::nullopt;
    std::from_chars(line.data() + digits, line.data() + pos, number);
    while (pos < line.size() && IsBlank(line[pos]))
        ++pos;
    if (pos >= line.size() || line[pos] != '>')
        return std::nullopt;
    return pos + 1;
}

// Drops a closing tag "</n>" (and anything after it) from the conclusion.
std::string_view CutClosingTag(std::string_view text)
{
    // Cuts at the first "</" followed by at least one digit and ">", with blanks allowed; "high
    // </3> x" becomes "high ". A "</" without that form stays in the text, and the tag's number is
    // not compared with the rule's.
    for (std::size_t at = text.find("</"); at != std::string_view::npos; at = text.find("</", at + 1)) {
        std::size_t p = at + 2;
        while (p < text.size() && IsBlank(text[p]))
            ++p;
        const std::size_t digits = p;
        while (p < text.size() && text[p] >= '0' && text[p] <= '9')
            ++p;
        while (p < text.size() && IsBlank(text[p]))
            ++p;
        if (p > digits && p < text.size() && text[p] == '>')
            return text.substr(0, at);
    }
    return text;
}

// Recurses over node indices; And and Or stop early, as && and || do.
bool Holds(const AnalysisRule& rule, int index, const ParameterValues& values)
{
    const RuleNode& node = rule.nodes[static_cast<std::size_t>(index)];
    switch (node.kind) {
    case RuleNode::Kind::And:
        return Holds(rule, node.left, values) && Holds(rule, node.right, values);
    case RuleNode::Kind::Or:
        return Holds(rule, node.left, values) || Holds(rule, node.right, values);
    case RuleNode::Kind::Compare:
        break;
    }
    const double v = values[static_cast<std::size_t>(node.parameter)];
    // A zero or non-finite value counts as missing, so the comparison is false whatever the
    // operator: "(X <> 5)" does not hold when X is 0.
    if (v == 0 || !std::isfinite(v))
        return false;
    switch (node.op) {
    case CompareOp::Less: return v < node.number;
    case CompareOp::LessEqual: return v <= node.number;
    case CompareOp::Greater: return v > node.number;
    case CompareOp::GreaterEqual: return v >= node.number;
    case CompareOp::Equal: return v == node.number;
    case CompareOp::NotEqual: return v != node.number;
    }
    return false;
}

} // namespace

AnalysisRules AnalysisRules::parse(std::string_view text)
{
    AnalysisRules result;
    int lineNo = 0;
    // The lineNo == 0 clause gives empty text one pass; its blank line is skipped, so the result
    // has neither rules nor errors. Line numbers count blank lines too and start at 1.
    while (!text.empty() || lineNo == 0) {
        ++lineNo;
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        // A trailing "\r" is removed, so CRLF text parses like LF text.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (Trim(line).empty())
            continue;
        AnalysisRule rule;
        const std::optional<std::size_t> body = OpeningTag(line, rule.number);
        if (!body) {
            result.errors_.push_back({lineNo, "a rule starts with its number in angle brackets, e.g. <1>"});
            continue;
        }
        const std::string_view rest = line.substr(*body);
        try {
            RuleParser parser(rest, rule);
            const std::size_t after = parser.parse();
            // The conclusion is what follows the "=" with the closing tag cut off, then trimmed;
            // an empty one rejects the whole rule.
            rule.conclusion = std::string(Trim(CutClosingTag(rest.substr(after))));
            if (rule.conclusion.empty())
                throw ParseFailure{"the conclusion is empty"};
            // Only a rule that parsed completely is kept; a failed line adds one error and no
            // rule.
            result.rules_.push_back(std::move(rule));
        } catch (const ParseFailure& failure) {
            result.errors_.push_back({lineNo, failure.message});
        }
    }
    return result;
}

bool RuleHolds(const AnalysisRule& rule, const ParameterValues& values)
{
    // A root outside the node vector makes the rule false instead of indexing out of range.
    if (rule.root < 0 || static_cast<std::size_t>(rule.root) >= rule.nodes.size())
        return false;
    return Holds(rule, rule.root, values);
}

// Conclusions come out in rule order, and equal conclusions from different rules each appear.
std::vector<std::string> AnalysisRules::evaluate(const ParameterValues& values) const
{
    std::vector<std::string> conclusions;
    for (const AnalysisRule& rule : rules_) {
        if (RuleHolds(rule, values))
            conclusions.push_back(rule.conclusion);
    }
    return conclusions;
}

std::string LoadAnalysisRulesText(const std::filesystem::path& path)
{
    // A missing or unreadable file gives an empty string, the same as an empty file.
    const std::optional<std::string> bytes = ReadFileBytes(path);
    return bytes ? DecodeLegacyText(*bytes) : std::string{};
}

int SaveAnalysisRulesText(const std::filesystem::path& path, std::string_view text)
{
    // Returns 0 on success and -1 on failure. The text is written as given, with no legacy
    // encoding, unlike loading, which decodes.
    return WriteFileBytes(path, text) ? 0 : -1;
}

} // namespace tv
