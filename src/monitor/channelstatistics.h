#pragma once

#include <QString>

#include <array>
#include <deque>

namespace tv {

// One value entry of a channel's statistics: the 22 parameters of one (series-averaged)
// measurement and what the statistics file writes beside each value.
struct StatisticsEntry {
    static constexpr int kParameters = 22;
    std::array<double, kParameters> values{};
    int age = 0;
    QString conditions;
    int height = 0;
    QString patientKey;
    double date = 0.0;       // day number
    QString time;            // "hh:mm:ss"
    QString patientName;
    QString queue;
    QString dateText;        // "dd.mm.yyyy"
    double weight = 0.0;
    double timeStart = 0.0;
    double timeCorrection = 0.0;
};

// A channel's current values, control level or dynamics: its entries, oldest first. The
// current values keep the last `capacity` entries (older ones are in the database), so a
// run of any length holds a bounded amount.
class ChannelStatistics {
public:
    explicit ChannelStatistics(int capacity = 1) : m_capacity(capacity < 1 ? 1 : capacity) {}

    int capacity() const { return m_capacity; }
    int count() const { return static_cast<int>(m_entries.size()); }
    bool empty() const { return m_entries.empty(); }
    const StatisticsEntry& at(int i) const { return m_entries.at(static_cast<size_t>(i)); }
    StatisticsEntry& last() { return m_entries.back(); }
    const StatisticsEntry& last() const { return m_entries.back(); }
    // The latest entry's value of parameter p; 0 when there is none.
    double latest(int p) const;
    // The entry before the latest one's value of parameter p; 0 when there is none.
    double previous(int p) const;

    void append(const StatisticsEntry& e);
    void removeLast();
    void clear() { m_entries.clear(); }
    // Holds exactly `e` (the level and the dynamics hold one entry).
    void setOnly(const StatisticsEntry& e);

    // The text layout: the highest parameter index (21), the highest value index H, then
    // for each parameter and each value thirteen lines. Written through a temporary file.
    bool save(const QString& path) const;
    // A missing or unreadable file leaves the statistics empty (false). Entries whose
    // values are all 0 and that carry no time (the unused slots of a fixed-size array)
    // are not entries.
    bool load(const QString& path);

private:
    int m_capacity;
    std::deque<StatisticsEntry> m_entries;
};

// The shortest decimal text that reads back to the same double ("." as the separator).
QString shortest_number_text(double v);

} // namespace tv
