#pragma once

#include <QDateTime>

#include <array>

namespace tv {

// The rest the arm needs between measurements. The end time of the last accepted
// measurement outlives the measurement window, so the session keeps the one instance of
// the run and hands it to each measurement.
class RepeatInterval
{
public:
    static constexpr qint64 kStartLockSeconds = 20;
    static constexpr qint64 kAdviceSeconds = 120;
    static constexpr qint64 kHighlightSeconds = 60;

    void setLastEnd(const QDateTime& end) { m_lastEnd = end; }
    void forget() { m_lastEnd = QDateTime(); }
    QDateTime lastEnd() const { return m_lastEnd; }

    // Start stays disabled until 20 s after the last accepted measurement.
    bool startAllowed(const QDateTime& now) const;
    // Advice 5 ("more than 2 minutes") blinks until 120 s have passed, then stays on.
    bool adviceBlinking(const QDateTime& now) const;
    // The advisory highlights of the previous analysis are cleared after 60 s.
    static bool highlightExpired(const QDateTime& shownAt, const QDateTime& now);

    // The advice marks the analysis of the last measurement raised (0 the analysis failed,
    // 1 compression too slow, 2 repeat the measurement): the next measurement window lights
    // one highlight for each, and Start clears them.
    std::array<bool, 3> adviceMarks{};

private:
    QDateTime m_lastEnd;
};

} // namespace tv
