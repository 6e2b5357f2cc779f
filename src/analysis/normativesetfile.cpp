/*
 * Reads and writes the text form of a normative set and loads or saves it as a file.
 * ParseNormativeSet splits the text into lines, takes the row count, state name and comment from
 * the first three, skips the fourth, and reads each row from fixed columns. FormatNormativeSet
 * produces the same layout, refusing any value that would not fit its column. LoadNormativeSet
 * picks the file, falling back to a factory file, decodes it with DecodeLegacyText and parses it.
 * SaveNormativeSet formats first and writes only when formatting succeeded.
 */
#include "analysis/normativesetfile.h"

#include "analysis/legacytext.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace tv {

namespace {

constexpr int kMaxRows = 1000; // far above the parameter count; guards against garbage

// A final line break adds no empty line, because the loop stops once the text is used up:
// "a\r\nb\r\n" gives ["a", "b"]. Empty lines in the middle are kept, so row positions do not move.
std::vector<std::string_view> SplitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos)
            break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

// substr clamps count to the line's end, so a short line gives a shorter field, and a field
// starting past the end gives an empty one.
std::string_view Field(std::string_view line, std::size_t from, std::size_t count)
{
    if (from >= line.size())
        return {};
    return Trim(line.substr(from, count));
}

bool ParseReal(std::string_view field, double& out)
{
    if (field.empty())
        return false;
    // Files written under a regional setting with a decimal comma are still ours.
    std::string s(field);
    for (char& c : s) {
        if (c == ',')
            c = '.';
    }
    // std::from_chars does not accept a leading '+', so it is removed first.
    if (!s.empty() && s.front() == '+')
        s.erase(0, 1);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole field must be consumed, so "1.5x" fails. Infinities and NaN are refused, so a
    // parsed value can always be written back.
    return ec == std::errc() && end == s.data() + s.size() && std::isfinite(out);
}

bool ParseInt(std::string_view field, std::int32_t& out)
{
    if (field.empty())
        return false;
    if (field.front() == '+')
        field.remove_prefix(1);
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), out);
    return ec == std::errc() && end == field.data() + field.size();
}

// Replacing line breaks with spaces keeps the name and comment on one line each; a break inside
// them would shift every row down and break the next read.
std::string OneLine(std::string_view text)
{
    std::string s(text);
    for (char& c : s) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    return s;
}

} // namespace

int ParseNormativeSet(std::string_view text, TMMax& set)
{
    set = TMMax{};
    const std::vector<std::string_view> lines = SplitLines(text);
    // Even a set with zero rows needs the four header lines.
    if (lines.size() < 4)
        return -1;
    std::int32_t count = 0;
    if (!ParseInt(Trim(lines[0]), count) || count < 0 || count > kMaxRows)
        return -1;
    set.Count = count;
    set.StateName = std::string(lines[1]);
    set.Comment = std::string(lines[2]);
    for (std::int32_t i = 0; i < count; ++i) {
        // Rows start at the fifth line, so with a count of 2 the rows are lines[4] and lines[5].
        const std::size_t n = 4 + static_cast<std::size_t>(i);
        if (n >= lines.size())
            return -1;
        const std::string_view line = lines[n];
        TMMaxRow row;
        // Min is taken from columns 0–14 and Max from columns 15–29.
        if (!ParseReal(Field(line, 0, 15), row.Min) || !ParseReal(Field(line, 15, 15), row.Max))
            return -1;
        // Shorter lines keep TMMaxRow's own Reserved and Shown values.
        if (line.size() >= 32) {
            if (!ParseInt(Field(line, 30, 5), row.Reserved) || !ParseInt(Field(line, 35, 5), row.Shown))
                return -1;
        }
        set.Rows.push_back(row);
    }
    return 0;
}

std::optional<std::string> FormatNormativeSet(const TMMax& set)
{
    std::string out;
    // The count comes from Rows.size(), not from set.Count, so the header always matches the rows
    // written.
    out += std::to_string(set.Rows.size()) + "\r\n";
    out += OneLine(set.StateName) + "\r\n";
    out += OneLine(set.Comment) + "\r\n";
    out += "0\r\n";
    for (const TMMaxRow& row : set.Rows) {
        if (!std::isfinite(row.Min) || !std::isfinite(row.Max))
            return std::nullopt;
        char buf[96];
        // %15.5f sets only a minimum width. A value of 1e10 prints as 17 characters, which makes n
        // larger than 40. snprintf still returns that length even if it had to truncate.
        const int n = std::snprintf(buf, sizeof buf, "%15.5f%15.5f%5d%5d", row.Min, row.Max,
                                    static_cast<int>(row.Reserved), static_cast<int>(row.Shown));
        // A wider field would shift the columns and the file would read back wrong.
        if (n != 40)
            return std::nullopt;
        out.append(buf, 40);
        out += "\r\n";
    }
    return out;
}

int LoadNormativeSet(TMMax& set, const std::filesystem::path& path,
                     const std::filesystem::path& factoryFile)
{
    std::error_code ec;
    std::filesystem::path file = path;
    // If the existence check itself fails, the path is treated as missing and the fallback is
    // used.
    if (!std::filesystem::exists(path, ec))
        file = factoryFile.empty() ? path.parent_path() / "default" : factoryFile;
    const std::optional<std::string> bytes = ReadFileBytes(file);
    if (!bytes) {
        set = TMMax{};
        return -1;
    }
    return ParseNormativeSet(DecodeLegacyText(*bytes), set);
}

int SaveNormativeSet(const TMMax& set, const std::filesystem::path& path)
{
    const std::optional<std::string> text = FormatNormativeSet(set);
    if (!text)
        return -1;
    return WriteFileBytes(path, *text) ? 0 : -1;
}

} // namespace tv
