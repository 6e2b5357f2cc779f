/*
 * Support for treatment schemes. It covers a table of drug-class texts looked up by a key from how
 * mean HR, SVR and SV sit against a normative set, and tag-delimited option strings. It also
 * parses and formats text timestamps, builds the periods covered by a list of scheme rows,
 * validates a scheme before saving and breaks its description into lines. SchemePeriods relies on
 * ParseSchemeTime and SchemeOption, and drug_class_text reads the key that drug_class_key builds.
 */
#include "analysis/treatmentscheme.h"

#include "analysis/legacytext.h"
#include "analysis/parametertable.h"

#include <charconv>
#include <cstdio>

namespace tv {

namespace {

// The drug classes by hemodynamic pattern: key = 9 * HR + 3 * SVR + SV classes
// (0 within, 1 above, 2 below). The texts, blanks included, are those the doctors
// know from the printed recommendations.
const std::array<std::array<const char*, 3>, 27> kDrugClasses{{
    {"АК (амлодипин)", "БАБ/АК/иАПФ/БРА/ТД", "Без ограничений"},
    {"БАБ", "АК/БРА/ТД", "иАПФ"},
    {"иАПФ (лизиноприл/эналаприл)", "АК/иАПФ/БРА/ТД", "БАБ"},
    {"ТД/БРА", "иАПФ/БАБ (бисопролол)", "БАБ (кроме бисопролола)"},
    {"БАБ (бисопролол)", "АК (амлодипин)/БРА/ТД", "иАПФ"},
    {"иАПФ (лизиноприл/ эналаприл)", "АК (амлодипин)/иАПФ/БРА/ТД", "БАБ"},
    {"БАБ (атенолол/ метопролол)", "", "АК/БРА/иАПФ/ТД"},
    {"БАБ (атенолол/ метопролол)", "", "АК/БРА/иАПФ/ТД"},
    {"", "БАБ (атенолол/ метопролол)+иАПФ (эналаприл/лизиноприл)", "АК/БРА/ТД"},
    {"", "БАБ/АК (дилтиазем)", "АК (нифедипин)"},
    {"БАБ", "АК (дилтиазем)/БРА/ТД", "иАПФ (эналаприл/лизиноприл)/ АК (нифедипин)"},
    {"иАПФ (эналаприл/лизиноприл)", "АК (дилтиазем)", "БАБ/АК (нифедипин)"},
    {"АК (дилтиазем)", "БАБ (бисопролол)/иАПФ/БРА/ТД", "БАБ (атенолол/метопролол)"},
    {"БАБ (бисопролол)", "АК (дилтиазем)/ТД/БРА", "иАПФ (эналаприл/лизиноприл)"},
    {"АК (дилтиазем)", "иАПФ (лизиноприл, эналаприл)/БРА/ТД", "БАБ"},
    {"", "БАБ (атенолол/ метопролол)", "АК/иАПФ/БРА/ТД"},
    {"БАБ (атенолол/ метопролол)", "", "АК/иАПФ/БРА/ТД"},
    {"", "БАБ (атенолол/ метопролол)+иАПФ (эналаприл/лизиноприл)", "АК/БРА/ТД"},
    {"", "АК (нифедипин)/иАПФ/БРА/ТД", "БАБ/АК (дилтиазем)"},
    {"", "АК (нифедипин)/БРА/ТД", "БАБ/АК (дилтиазем)"},
    {"", "АК (нифедипин)/иАПФ(эналаприл/лизиноприл)/БРА/ТД", "БАБ/АК (дилтиазем)"},
    {"АК (нифедипин)", "иАПФ/БРА/ТД", "БАБ"},
    {"", "АК (нифедипин)/БРА/ТД", "БАБ"},
    {"", "АК (нифедипин)/иАПФ (лизиноприл/эналаприл)/БРА/ТД", "БАБ"},
    {"", "БАБ (атенолол/метопролол)+АК (нифедипин)", "БАБ (бисопролол)"},
    {"", "БАБ (атенолол/метопролол)+АК (нифедипин)", "АК/иАПФ/БРА/ТД"},
    {"", "БАБ (атенолол/ метопролол)+иАПФ (эналаприл/лизиноприл)+АК (нифедипин)", "БРА/ТД"},
}};

// The whole view must be a number, so trailing characters fail; from_chars does accept a leading
// minus.
bool ParseInt(std::string_view s, int& out)
{
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

// The lines of a multi-line text, each trimmed.
std::vector<std::string> TrimmedLines(std::string_view text)
{
    std::vector<std::string> lines;
    // An empty text gives one empty line, and a trailing newline gives a trailing empty line.
    while (true) {
        const std::size_t nl = text.find('\n');
        lines.emplace_back(Trim(text.substr(0, nl)));
        if (nl == std::string_view::npos)
            break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

std::string Join(const std::vector<std::string>& parts, std::string_view separator)
{
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += separator;
        out += parts[i];
    }
    return out;
}

} // namespace

std::string SchemeOptions(int degree, int color)
{
    // Degree 2 and color 5 give
    // "<degree>2</degree><graph_color>5</graph_color><trend_color>5</trend_color>"; the one color
    // fills both colour tags.
    const std::string c = std::to_string(color);
    return "<degree>" + std::to_string(degree) + "</degree><graph_color>" + c + "</graph_color><trend_color>"
        + c + "</trend_color>";
}

std::string SchemeOption(std::string_view options, std::string_view tag)
{
    // Built by appending: GCC 12 at -O3 misreads `"<" + std::string(tag)` as an overlapping copy.
    const std::string open = std::string("<").append(tag).append(">");
    const std::string close = std::string("</").append(tag).append(">");
    // Only the first opening tag counts. A missing opening or closing tag gives an empty string,
    // the same as an empty value.
    const std::size_t from = options.find(open);
    if (from == std::string_view::npos)
        return {};
    const std::size_t start = from + open.size();
    const std::size_t to = options.find(close, start);
    if (to == std::string_view::npos)
        return {};
    return std::string(options.substr(start, to - start));
}

std::string SchemeType(bool online, int centralawp)
{
    // online overrides centralawp.
    if (online)
        return "onl";
    return centralawp == 1 ? "c2a" : "a2c";
}

std::string SchemeAuthorAwp(bool online, std::string_view armcode)
{
    return online ? std::string("online") : std::string(Trim(armcode));
}

std::optional<SchemeTime> ParseSchemeTime(std::string_view text)
{
    text = Trim(text);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // After trimming, only "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS" is accepted. A length of 11 to 18
    // or over 19 fails, and a missing time part means midnight.
    if (text.size() < 10 || text[4] != '-' || text[7] != '-' || !ParseInt(text.substr(0, 4), y)
        || !ParseInt(text.substr(5, 2), mo) || !ParseInt(text.substr(8, 2), d))
        return std::nullopt;
    if (text.size() > 10) {
        if (text.size() != 19 || text[10] != ' ' || text[13] != ':' || text[16] != ':'
            || !ParseInt(text.substr(11, 2), h) || !ParseInt(text.substr(14, 2), mi)
            || !ParseInt(text.substr(17, 2), s) || h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0 || s < 0)
            return std::nullopt;
    }
    const std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(mo)},
                                          std::chrono::day{static_cast<unsigned>(d)}};
    // ok() rejects month 0, a day past the month's end and similar values.
    if (!ymd.ok() || y < 1)
        return std::nullopt; // the zero date "0000-00-00" is no moment
    return std::chrono::sys_days{ymd} + std::chrono::hours{h} + std::chrono::minutes{mi}
        + std::chrono::seconds{s};
}

std::string FormatSchemeTime(SchemeTime t)
{
    // floor, unlike a plain cast, keeps the time of day non-negative for moments before the epoch.
    const auto day = std::chrono::floor<std::chrono::days>(t);
    const std::chrono::year_month_day ymd{day};
    const std::chrono::hh_mm_ss hms{t - day};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                  static_cast<int>(hms.seconds().count()));
    return buf;
}

std::string FormatDisplayDate(SchemeTime t)
{
    const std::chrono::year_month_day ymd{std::chrono::floor<std::chrono::days>(t)};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02u.%02u.%04d", static_cast<unsigned>(ymd.day()),
                  static_cast<unsigned>(ymd.month()), static_cast<int>(ymd.year()));
    return buf;
}

std::vector<SchemePeriod> SchemePeriods(const std::vector<SchemeRow>& rows, std::chrono::sys_days today)
{
    std::vector<SchemePeriod> periods;
    periods.reserve(rows.size());
    for (const SchemeRow& row : rows) {
        SchemePeriod p;
        p.patientId = row.sch_pid;
        const std::optional<SchemeTime> begin = ParseSchemeTime(row.sch_datebeg);
        // An unparsable begin reuses the previous period's begin, which leaves that earlier period
        // with an empty span, or falls back to today for the first row.
        p.begin = begin ? *begin : (periods.empty() ? SchemeTime{today} : periods.back().begin);
        // Numbers are 1-based in row order; rows are not sorted by begin.
        p.number = std::to_string(periods.size() + 1);
        p.description = row.sch_desc;
        p.author = row.sch_author;
        p.degree = SchemeOption(row.sch_options, "degree");
        p.graphColor = SchemeOption(row.sch_options, "graph_color");
        // Each period ends where the next one begins.
        if (!periods.empty())
            periods.back().end = p.begin;
        periods.push_back(std::move(p));
    }
    if (!periods.empty())
        periods.back().end = SchemeTime{today + std::chrono::days{365}};
    return periods;
}

std::string SchemePeriodLine(const SchemePeriod& period)
{
    return FormatDisplayDate(period.begin) + " " + period.description + " (" + period.author + ")";
}

int SchemePeriodAt(const std::vector<SchemePeriod>& periods, SchemeTime t)
{
    for (std::size_t i = 0; i < periods.size(); ++i) {
        // Periods are half-open, with begin included and end excluded. The first period containing
        // t wins, and -1 means none does.
        if (periods[i].begin <= t && t < periods[i].end)
            return static_cast<int>(i);
    }
    return -1;
}

int SchemeListNumber(int row, int count)
{
    // Counts rows from the bottom: with 5 rows, row 0 is number 5 and row 4 is number 1.
    return count - row;
}

SchemeSave PrepareSchemeSave(const SchemeSaveInput& in)
{
    SchemeSave out;
    const std::vector<std::string> lines = TrimmedLines(in.appointments);
    const std::string doctor(in.doctor);
    const std::string consulting(in.consultingDoctor);
    // Editing an existing scheme needs only an author and stores the doctor alone. A new scheme
    // needs appointments and an author, and is marked online when a consulting doctor is given.
    if (!in.editedId.empty()) {
        if (doctor.empty() && consulting.empty()) {
            out.message = "Please fill the \"Scheme set by\" field";
            // A failed check returns with only message set.
            return out;
        }
        out.update = true;
        out.author = doctor;
    } else {
        // Joining with no separator gives an empty string only when every trimmed line is empty.
        if (Join(lines, "").empty()) {
            out.message = "Please fill the \"Medical appointments\" field";
            return out;
        }
        if ((doctor + consulting).empty()) {
            out.message = "Please fill the \"Scheme set by\" field";
            return out;
        }
        out.author = doctor + consulting;
        out.online = !consulting.empty();
    }
    // Lines are joined with single spaces, so a blank line between "a" and "b" yields "a  b" with
    // two spaces.
    out.description = Join(lines, " ");
    // raiseUnread follows the consulting doctor in both paths.
    out.raiseUnread = !consulting.empty();
    return out;
}

std::string BreakSchemeDescription(std::string_view description)
{
    // Work on code points so a Cyrillic letter is one position.
    std::vector<std::string> chars;
    // A lead byte from 0xF0, 0xE0 or 0xC0 up starts a 4-, 3- or 2-byte character. Any other byte,
    // continuation bytes included, counts alone, and a sequence cut short at the end keeps what
    // remains.
    for (std::size_t i = 0; i < description.size();) {
        std::size_t len = 1;
        const auto b = static_cast<unsigned char>(description[i]);
        if (b >= 0xF0) len = 4;
        else if (b >= 0xE0) len = 3;
        else if (b >= 0xC0) len = 2;
        len = std::min(len, description.size() - i);
        chars.emplace_back(description.substr(i, len));
        i += len;
    }
    const std::size_t length = chars.size();
    // One break is tried per started block of 60 characters, at 1-based position 60k - 7: 53, 113,
    // 173 and so on.
    const std::size_t passes = (length + 59) / 60;
    for (std::size_t k = 1; k <= passes; ++k) {
        const std::size_t at = 60 * k - 7; // 1-based
        // A space at that position becomes the line break; otherwise a newline is inserted before
        // it. Insertions shift later characters, so later positions include the inserted newlines.
        // A position past the end is skipped, as in the second pass for 100 characters, at 113.
        if (at <= chars.size() && chars[at - 1] == " ")
            chars[at - 1] = "\n";
        else if (at - 1 <= chars.size())
            chars.insert(chars.begin() + static_cast<std::ptrdiff_t>(at - 2), "\n");
    }
    std::string out;
    for (const std::string& c : chars)
        out += c;
    return out;
}

int RangeClass(double mean, const TMMaxRow& row)
{
    // Above is tested before below, so below wins when Min exceeds Max and both tests hold.
    int c = 0;
    if (mean > row.Max)
        c = 1;
    if (mean < row.Min)
        c = 2;
    return c;
}

int drug_class_key(double meanHr, double meanSvr, double meanSv, const TMMax& set)
{
    const TMMaxRow* hr = set.row(kHR);
    const TMMaxRow* svr = set.row(kSVR);
    const TMMaxRow* sv = set.row(kSV);
    // A set missing any of the three rows gives key 0, the same as all three within range.
    if (!hr || !svr || !sv)
        return 0;
    // HR above, SVR within and SV below give 9 × 1 + 3 × 0 + 2 = 11.
    return 9 * RangeClass(meanHr, *hr) + 3 * RangeClass(meanSvr, *svr) + RangeClass(meanSv, *sv);
}

std::array<std::string, 3> drug_class_text(int key)
{
    // An out-of-range key gives three empty strings.
    if (key < 0 || key >= static_cast<int>(kDrugClasses.size()))
        return {};
    const auto& row = kDrugClasses[static_cast<std::size_t>(key)];
    return {row[0], row[1], row[2]};
}

} // namespace tv
