// tavrin-analyze: re-analyses recorded oscillograms (.sga signal files) the way
// the workstation re-analyses a stored measurement, and prints the points,
// pressures and indices as JSON.
//
//   tavrin-analyze FILE.sga [patient options]      one JSON object
//   tavrin-analyze --batch DIR [patient options]   one JSON line per .sga file of DIR
//
// Exit status: 0 when the input could be read (whatever the analysis result),
// 2 for unreadable input or bad arguments.

#include "signalfileanalysis.h"
#include "jsonobject.h"

#include "analysis/indexpatient.h"
#include "core/regularfile.h"
#include "screens/patientcardrules.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Returned for unreadable input and for bad arguments alike; 0 is returned whenever the input was
// read, whatever the analysis code.
constexpr int kUnreadable = 2;
// Upper bound accepted by --age.
constexpr int kOldestAge = 150;

const char* kUsage =
    "usage: tavrin-analyze FILE.sga [options]\n"
    "       tavrin-analyze --batch DIR [options]\n"
    "options: --birth YYYY-MM-DD  --measured YYYY-MM-DD (default today)  --sex M|F\n"
    "         --weight KG  --height CM  --age N (default: whole years from birth to today)\n"
    "         --today YYYY-MM-DD (the day ages are counted to; default the system date)\n";

// Prints the message to stderr and returns kUnreadable, so a caller can write return fail(...) and
// exit with 2.
int fail(const std::string& message)
{
    std::cerr << "tavrin-analyze: " << message << "\n";
    return kUnreadable;
}

std::optional<int> parseDate(const std::string& s)
{
    int y = 0, m = 0, d = 0;
    char extra = 0;
    // The length check demands zero-padded fields, so a one-digit month fails; a count of exactly
    // 3 means nothing followed the day, since a trailing character would be read into extra and
    // make the count 4.
    if (s.size() != 10 || std::sscanf(s.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &extra) != 3)
        return std::nullopt;
    if (m < 1 || m > 12 || d < 1 || d > 31 || y < 1)
        return std::nullopt;
    // The range check only bounds the day by 31; converting to a day number and back catches days
    // past the end of their month, whose round trip lands in the next month.
    const int n = tv::DayNumber(y, m, d);
    int cy, cm, cd;
    tv::CivilDate(n, cy, cm, cd);
    if (cy != y || cm != m || cd != d) // 2023-02-30 and the like
        return std::nullopt;
    return n;
}

template <typename T>
std::optional<T> parseNumber(const std::string& s)
{
    T v{};
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars must consume the whole string: a trailing unit such as "70kg", a leading space or
    // a plus sign all give nullopt.
    if (res.ec != std::errc() || res.ptr != s.data() + s.size())
        return std::nullopt;
    return v;
}

int todayDayNumber()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r gives the local calendar day, so the default for "today" follows the machine's
    // time zone.
    localtime_r(&now, &local);
    return tv::DayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

bool readFile(const fs::path& path, std::string& bytes, std::string& error)
{
    std::string problem;
    // The problem text from read_regular_file goes behind "cannot read " and becomes the stderr
    // message and, in batch mode, the JSON error field as well.
    if (!tv::read_regular_file(path.string(), tv::FileKind::Signal, bytes, problem)) {
        error = "cannot read " + problem;
        return false;
    }
    return true;
}

bool hasSgaExtension(const fs::path& p)
{
    std::string ext = p.extension().string();
    // Case-insensitive, so ".SGA" and ".Sga" files are picked up too.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".sga";
}

int runBatch(const fs::path& dir, const tv::PatientOptions& patient)
{
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        return fail("cannot read folder " + dir.string());
    std::vector<fs::path> files;
    // Entries are only listed here (a link loop or a FIFO must not end the batch): each is
    // read, or reported on its own line, below.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entryError;
        // An entry whose type cannot be determined is kept, since is_directory with an error code
        // then returns false; reading it fails below and it gets its own error line.
        if (hasSgaExtension(it->path()) && !it->is_directory(entryError))
            files.push_back(it->path());
    }
    // ec is only set by opening or advancing the directory iterator; the loop stops at the first
    // such error and the whole batch ends with status 2 before any output.
    if (ec)
        return fail("cannot read folder " + dir.string() + ": " + ec.message());
    // Sorting by path gives the same line order for the same folder on every run.
    std::sort(files.begin(), files.end());

    int status = 0;
    std::string bytes, error, out;
    for (const fs::path& file : files) {
        const std::string name = file.filename().string();
        if (!readFile(file, bytes, error)) {
            tv::JsonObject j;
            j.add("file", name);
            j.add("error", error);
            out = j.str();
            // A failed file sets the exit status to 2 but the loop goes on, so every other file
            // still gets its line; the error goes both to stderr and out as a JSON line.
            status = fail(error);
        } else {
            out = tv::ResultJson(tv::AnalyzeSignalBytes(bytes, patient), name);
        }
        out += '\n';
        std::fwrite(out.data(), 1, out.size(), stdout);
    }
    std::fflush(stdout);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string file, batchDir;
    std::optional<int> birth, measured, today, age, height;
    std::optional<double> weight;
    std::string sex;

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Consumes the next argument as the option's value; returns false when the option is last,
        // leaving i unchanged.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size())
                return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        }
        // An option may be repeated; the last value wins.
        if (a == "--batch" || a == "--birth" || a == "--measured" || a == "--sex" || a == "--weight"
            || a == "--height" || a == "--age" || a == "--today") {
            if (!value(v))
                return fail(a + " needs a value\n" + kUsage);
            if (a == "--batch") {
                batchDir = v;
            } else if (a == "--birth" || a == "--measured" || a == "--today") {
                const std::optional<int> d = parseDate(v);
                if (!d)
                    return fail(a + ": not a date YYYY-MM-DD: " + v);
                (a == "--birth" ? birth : a == "--measured" ? measured : today) = d;
            } else if (a == "--sex") {
                // Lower case is accepted and stored in upper case, so patient.sex ends up "M", "F"
                // or empty.
                if (v == "M" || v == "m")
                    sex = "M";
                else if (v == "F" || v == "f")
                    sex = "F";
                else
                    return fail("--sex: M or F, not " + v);
            } else if (a == "--weight") {
                // The patient card's limits: the indices divide by the body measures.
                using Card = tv::PatientCardRules;
                weight = parseNumber<double>(v);
                if (!weight || !std::isfinite(*weight) || *weight < Card::kMinWeight || *weight > Card::kMaxWeight)
                    return fail("--weight: not a weight of " + std::to_string(Card::kMinWeight) + ".."
                                + std::to_string(Card::kMaxWeight) + " kg: " + v);
            } else if (a == "--height") {
                using Card = tv::PatientCardRules;
                height = parseNumber<int>(v);
                if (!height || *height < Card::kMinHeight || *height > Card::kMaxHeight)
                    return fail("--height: not a height of " + std::to_string(Card::kMinHeight) + ".."
                                + std::to_string(Card::kMaxHeight) + " cm: " + v);
            } else if (a == "--age") {
                age = parseNumber<int>(v);
                if (!age || *age < 0 || *age > kOldestAge)
                    return fail("--age: not a whole number of years 0.." + std::to_string(kOldestAge) + ": " + v);
            }
        } else if (!a.empty() && a[0] == '-') {
            return fail("unknown option " + a + "\n" + kUsage);
        } else if (file.empty()) {
            file = a;
        } else {
            return fail("one signal file at a time (or --batch DIR)\n" + std::string(kUsage));
        }
    }
    // True when both or neither of a file and --batch were given; exactly one is required.
    if (file.empty() == batchDir.empty())
        return fail(std::string("give one signal file or --batch DIR\n") + kUsage);

    tv::PatientOptions patient;
    // Without --today the system date is used, and without --measured the measurement is taken to
    // be on that same day.
    patient.today = today ? *today : todayDayNumber();
    patient.measured = measured ? *measured : patient.today;
    // A birth date after the measurement date, or before the earliest accepted day, is refused
    // before any file is read.
    if (birth && (*birth > patient.measured || *birth < tv::DayNumber(1900, 1, 1)))
        return fail("--birth: the date of birth must lie between 1900-01-01 and the measurement date");
    // Options not given are passed on as 0 (birth, weight, height) or -1 (age).
    patient.birthDate = birth ? *birth : 0;
    patient.sex = sex;
    patient.weight = weight.value_or(0);
    patient.height = height.value_or(0);
    patient.age = age.value_or(-1);

    if (!batchDir.empty())
        return runBatch(batchDir, patient);

    std::string bytes, error;
    if (!readFile(file, bytes, error))
        return fail(error);
    // Single-file mode exits with 0 whatever the analysis code, and its JSON carries no file key
    // because ResultJson gets no name.
    const std::string out = tv::ResultJson(tv::AnalyzeSignalBytes(bytes, patient)) + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
