/*
 * Builds the paths, texts and checks of the service files. write_rec_file lays out a ".rec" as a
 * times line, count, rate, zero offset, scale, a marker line and one reading per line, all ending
 * in CRLF. read_rec_file parses that layout back, vets the header with rec_header_problem and
 * takes at most the named count of readings. write_division_files writes the pressure and
 * oscillation series as two parallel files of the same length.
 */
#include "device/servicefiles.h"

#include "core/datafolder.h"
#include "core/textfile.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tv {

namespace {

// The reader splits on LF and trims, so the CR of each line is dropped when reading back.
const QString kEol = QStringLiteral("\r\n");
// The sixth line of every .rec file, and the reader's only test of the format before parsing.
const QString kAdcMarker = QStringLiteral("the adc data is below");
const QString kDateTimeFormat = QStringLiteral("dd.MM.yyyy hh:mm:ss");

// std::to_chars without a precision gives the shortest text that reads back to the same double,
// independent of locale; 33.0 becomes "33". 64 bytes hold any double.
QString shortest(double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return QString::fromLatin1(buf, static_cast<int>(r.ptr - buf));
}

bool write_lines(const QString& path, const QString& text)
{
    if (path.isEmpty())
        return false;
    // mkpath also succeeds when the folder already exists, so later files of the same day are
    // written normally.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    return write_text_file(path, text);
}

}  // namespace

QString service_date_text(const QDate& date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

QString service_time_name(const QTime& time)
{
    // Colons are not allowed in Windows file names, so 09:05:30 becomes 09_05_30.
    return time.toString(QStringLiteral("hh:mm:ss")).replace(QLatin1Char(':'), QLatin1Char('_'));
}

QString service_date_time_text(const QDateTime& moment)
{
    return moment.toString(kDateTimeFormat);
}

QString rec_file_path(const QString& dataFolder, const QDateTime& now)
{
    // Recordings are grouped in one folder per day and named to the second.
    return path_inside(dataFolder, QStringLiteral("recs/") + service_date_text(now.date()) + QLatin1Char('/')
                                       + service_time_name(now.time()) + QStringLiteral(".rec"));
}

QString division_file_base(const QString& dataFolder, const QDateTime& now)
{
    return path_inside(dataFolder, QStringLiteral("recs/divv/") + service_date_text(now.date())
                                       + QLatin1Char('/') + service_time_name(now.time()));
}

bool write_rec_file(const QString& path, const RecFile& rec)
{
    QString text;
    // About 10 characters per reading plus the header, so appending rarely reallocates.
    text.reserve(static_cast<qsizetype>(rec.readings.size()) * 10 + 200);
    // Both times use the format the reader parses back with kDateTimeFormat.
    text += service_date_time_text(rec.started) + QStringLiteral(" - ") + service_date_time_text(rec.written) + kEol;
    // The writer always counts the readings themselves and ignores rec.count.
    text += QString::number(rec.readings.size()) + kEol;
    text += QString::number(rec.rate) + kEol;
    text += QString::number(rec.zero_offset) + kEol;
    text += shortest(rec.scale) + kEol;
    text += kAdcMarker + kEol;
    for (int32_t r : rec.readings)
        text += QString::number(r) + kEol;
    return write_lines(path, text);
}

QString rec_header_problem(const RecFile& rec, const QDateTime& now)
{
    const long long count = rec.count;
    const QDateTime earliest(QDate(2000, 1, 1), QTime(0, 0));
    // The upper bound is one day after the caller's now.
    const QDateTime latest = now.addDays(1);
    const auto badTime = [&](const QDateTime& t) { return !t.isValid() || t < earliest || t > latest; };
    // Checks run in order and the first problem found is the one returned.
    if (badTime(rec.started))
        return QStringLiteral("start time %1 is not a time of a recording").arg(service_date_time_text(rec.started));
    if (badTime(rec.written))
        return QStringLiteral("end time %1 is not a time of a recording").arg(service_date_time_text(rec.written));
    if (rec.written < rec.started)
        return QStringLiteral("end time %1 lies before the start time %2")
            .arg(service_date_time_text(rec.written), service_date_time_text(rec.started));
    if (count < 0 || count > kRecReadingLimit)
        return QStringLiteral("reading count %1 is more than a measurement holds (at most %2)")
            .arg(count)
            .arg(kRecReadingLimit);
    if (rec.rate < 0 || rec.rate > 255)
        return QStringLiteral("compression rate %1 is not 0..255").arg(rec.rate);
    // The signed 24-bit range is -8388608..8388607.
    constexpr int32_t kSensorLow = -(1 << 23), kSensorHigh = (1 << 23) - 1;
    if (rec.zero_offset < kSensorLow || rec.zero_offset > kSensorHigh)
        return QStringLiteral("zero offset %1 is not a 24-bit sensor reading").arg(rec.zero_offset);
    // The device sends the scale times 100 in a signed 32-bit field, and a field of 300 or
    // less in magnitude is no calibration at all.
    const double magnitude = std::fabs(rec.scale);
    // isfinite comes first because NaN fails every comparison. A scale of 3.0 is refused and 3.01
    // passes; the upper limit is 21474836.47.
    if (!std::isfinite(rec.scale) || magnitude <= 3.0 || magnitude > 2147483647.0 / 100.0)
        return QStringLiteral("scale %1 is not a sensor scale in counts per mmHg").arg(shortest(rec.scale));
    return {};
}

bool read_rec_file(const QString& path, RecFile& rec, QString* problem)
{
    // Every failure goes through here, so problem is written only on failure and rec stays
    // untouched.
    const auto refuse = [&](const QString& why) {
        if (problem)
            *problem = why;
        return false;
    };
    QString text;
    QString unreadable;
    if (!read_text_file(path, text, FileKind::Service, &unreadable))
        return refuse(QStringLiteral("cannot read ") + unreadable);
    // trimmed() in line() removes the CR left by each CRLF.
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Lines past the end read as empty, so a missing line fails its parse instead of the index.
    const auto line = [&](int i) { return i < lines.size() ? lines[i].trimmed() : QString(); };
    const QString damaged = path + QStringLiteral(": not a .rec file (its header is damaged)");
    // For example, a file of five lines is refused before any value is parsed.
    if (lines.size() < 6 || line(5) != kAdcMarker)
        return refuse(damaged);
    RecFile out;
    const QStringList times = line(0).split(QStringLiteral(" - "));
    // A times line without exactly one separator leaves both times invalid, which
    // rec_header_problem then refuses.
    if (times.size() == 2) {
        out.started = QDateTime::fromString(times[0], kDateTimeFormat);
        out.written = QDateTime::fromString(times[1], kDateTimeFormat);
    }
    bool okN = false, okRate = false, okOffset = false, okScale = false;
    out.count = line(1).toLongLong(&okN);
    const long long n = out.count;
    out.rate = line(2).toInt(&okRate);
    out.zero_offset = line(3).toInt(&okOffset);
    out.scale = line(4).toDouble(&okScale);
    if (!okN || !okRate || !okOffset || !okScale)
        return refuse(damaged);
    // The "tomorrow" limit follows the clock at the moment of reading.
    const QString implausible = rec_header_problem(out, QDateTime::currentDateTime());
    if (!implausible.isEmpty())
        return refuse(path + QStringLiteral(": ") + implausible);
    // The count comes from the file: never trust it for the allocation.
    const qsizetype available = lines.size() - 6;
    // Reserves no more than the lines present; a count of 15000 in a 10-line file reserves 4
    // slots.
    out.readings.reserve(static_cast<std::size_t>(std::min<long long>(n, available)));
    // Stops at the count, at the end of the file or at the first non-integer line. A short file
    // keeps what was read and still succeeds.
    for (qsizetype i = 0; i < available && static_cast<long long>(out.readings.size()) < n; ++i) {
        bool ok = false;
        const int v = lines[6 + i].trimmed().toInt(&ok);
        if (!ok)
            break;
        out.readings.push_back(v);
    }
    // Readings beyond the count would be dropped without a word: the file is refused.
    if (static_cast<long long>(out.readings.size()) == n) {
        // Only once the count is reached are later lines checked. Blank lines are allowed, such as
        // the empty element after the final CRLF.
        for (qsizetype i = 6 + static_cast<qsizetype>(n); i < lines.size(); ++i)
            if (!lines[i].trimmed().isEmpty())
                return refuse(path + QStringLiteral(": holds more readings than its count %1").arg(n));
    }
    // rec is replaced only on success.
    rec = std::move(out);
    return true;
}

bool write_division_files(const QString& base, const std::vector<int32_t>& pressure,
                          const std::vector<int32_t>& oscillation, std::size_t n)
{
    if (base.isEmpty())
        return false;
    // At most n - 1 values, bounded by both vectors; n of 0 writes two empty files. For example, n
    // 5 with 10 pressures and 3 oscillations writes 3 lines each.
    const std::size_t count = n == 0 ? 0 : std::min({n - 1, pressure.size(), oscillation.size()});
    QString prs, sgn;
    for (std::size_t i = 0; i < count; ++i) {
        prs += QString::number(pressure[i]) + kEol;
        sgn += QString::number(oscillation[i]) + kEol;
    }
    // Both files are attempted even when the first fails.
    const bool ok1 = write_lines(base + QStringLiteral(".prs"), prs);
    const bool ok2 = write_lines(base + QStringLiteral(".sgn"), sgn);
    return ok1 && ok2;
}

}  // namespace tv
