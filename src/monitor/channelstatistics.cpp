/*
 * Keeps a channel's statistics entries in a deque, oldest first, bounded by a capacity fixed at
 * construction: append pushes at the back and drops from the front. save and load turn the deque
 * into a text file of one value per line, laid out parameter by parameter. load rebuilds the
 * entries through append, so the capacity still holds after loading. Every real number is written
 * with shortest_number_text, and load reads unparsable or non-finite text as 0.
 */
#include "monitor/channelstatistics.h"

#include "core/textfile.h"

#include <charconv>
#include <cmath>

namespace tv {

QString shortest_number_text(double v)
{
    // Infinities and NaN are written as 0, which matches load turning any non-finite value into 0.
    if (!std::isfinite(v))
        v = 0;
    char buffer[64];
    // std::to_chars with no format gives the shortest text that round-trips, so 0.1 gives "0.1"
    // and 120 gives "120"; 64 characters is more than any double needs.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    return QString::fromLatin1(buffer, static_cast<qsizetype>(r.ptr - buffer));
}

double ChannelStatistics::latest(int p) const
{
    // Both accessors return 0 for a missing entry or an index outside 0..21, and computeDynamics
    // treats a level of 0 as no level.
    if (m_entries.empty() || p < 0 || p >= StatisticsEntry::kParameters)
        return 0;
    return m_entries.back().values[static_cast<size_t>(p)];
}

double ChannelStatistics::previous(int p) const
{
    if (m_entries.size() < 2 || p < 0 || p >= StatisticsEntry::kParameters)
        return 0;
    return m_entries[m_entries.size() - 2].values[static_cast<size_t>(p)];
}

void ChannelStatistics::append(const StatisticsEntry& e)
{
    m_entries.push_back(e);
    // Only the oldest entries drop: with capacity 3 holding a, b, c, appending d leaves b, c, d.
    while (static_cast<int>(m_entries.size()) > m_capacity)
        m_entries.pop_front();
}

void ChannelStatistics::removeLast()
{
    if (!m_entries.empty())
        m_entries.pop_back();
}

void ChannelStatistics::setOnly(const StatisticsEntry& e)
{
    m_entries.clear();
    m_entries.push_back(e);
}

bool ChannelStatistics::save(const QString& path) const
{
    QStringList lines;
    // Both header lines are highest indices, so empty statistics write 21 and -1, and load accepts
    // -1 as no entries.
    lines << QString::number(StatisticsEntry::kParameters - 1) << QString::number(count() - 1);
    for (int p = 0; p < StatisticsEntry::kParameters; ++p) {
        // Parameter-major: every entry under parameter 0, then every entry under parameter 1, with
        // each entry's twelve other fields repeated under every parameter.
        for (const StatisticsEntry& e : m_entries) {
            lines << shortest_number_text(e.values[static_cast<size_t>(p)]) << QString::number(e.age) << e.conditions
                  << QString::number(e.height) << e.patientKey << shortest_number_text(e.date) << e.time
                  << e.patientName << e.queue << e.dateText << shortest_number_text(e.weight)
                  << shortest_number_text(e.timeStart) << shortest_number_text(e.timeCorrection);
        }
    }
    return write_text_file(path, lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n"));
}

bool ChannelStatistics::load(const QString& path)
{
    m_entries.clear();
    const QStringList lines = read_text_lines(path, FileKind::Service);
    if (lines.size() < 2)
        return false;
    bool okP = false, okH = false;
    const int highP = lines.at(0).trimmed().toInt(&okP);
    const int highH = lines.at(1).trimmed().toInt(&okH);
    constexpr int kLinesPerValue = 13;
    if (!okP || !okH || highP < 0 || highH < -1 || highP > 1000 || highH > 100000)
        return false;
    // Example: 22 parameters (21) and 2 entries (1) need 2 + 22*2*13 = 574 lines; a shorter file
    // is refused before any line is indexed.
    const qsizetype needed = 2 + static_cast<qsizetype>(highP + 1) * (highH + 1) * kLinesPerValue;
    if (lines.size() < needed)
        return false;
    auto number = [](const QString& s) {
        bool ok = false;
        const double v = s.trimmed().toDouble(&ok);
        return ok && std::isfinite(v) ? v : 0.0;
    };
    std::vector<StatisticsEntry> read(static_cast<size_t>(highH + 1));
    for (int p = 0; p <= highP; ++p) {
        for (int j = 0; j <= highH; ++j) {
            const qsizetype at = 2 + (static_cast<qsizetype>(p) * (highH + 1) + j) * kLinesPerValue;
            StatisticsEntry& e = read[static_cast<size_t>(j)];
            // A file with more than 22 parameters is still walked past them, but the extra values
            // are dropped.
            if (p < StatisticsEntry::kParameters)
                e.values[static_cast<size_t>(p)] = number(lines.at(at));
            if (p > 0)
                continue; // the entry's other fields are the same under every parameter
            e.age = static_cast<int>(number(lines.at(at + 1)));
            e.conditions = lines.at(at + 2);
            e.height = static_cast<int>(number(lines.at(at + 3)));
            e.patientKey = lines.at(at + 4);
            e.date = number(lines.at(at + 5));
            e.time = lines.at(at + 6);
            e.patientName = lines.at(at + 7);
            e.queue = lines.at(at + 8);
            e.dateText = lines.at(at + 9);
            e.weight = number(lines.at(at + 10));
            e.timeStart = number(lines.at(at + 11));
            e.timeCorrection = number(lines.at(at + 12));
        }
    }
    for (const StatisticsEntry& e : read) {
        const bool unused = e.time.isEmpty() && std::all_of(e.values.begin(), e.values.end(), [](double v) {
            return v == 0.0;
        });
        // Entries pass through append, so a file holding more entries than the capacity keeps only
        // its newest ones.
        if (!unused)
            append(e);
    }
    return true;
}

} // namespace tv
