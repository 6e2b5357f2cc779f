/*
 * Time tests against the last accepted end; an invalid end allows Start and never blinks.
 */
#include "device/repeatinterval.h"

namespace tv {

bool RepeatInterval::startAllowed(const QDateTime& now) const
{
    // secsTo counts whole seconds from the end.
    return !m_lastEnd.isValid() || m_lastEnd.secsTo(now) >= kStartLockSeconds;
}

bool RepeatInterval::adviceBlinking(const QDateTime& now) const
{
    return m_lastEnd.isValid() && m_lastEnd.secsTo(now) < kAdviceSeconds;
}

bool RepeatInterval::highlightExpired(const QDateTime& shownAt, const QDateTime& now)
{
    return !shownAt.isValid() || shownAt.secsTo(now) >= kHighlightSeconds;
}

} // namespace tv
