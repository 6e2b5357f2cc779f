/*
 * Turns pointer heights during a right-button drag into single up or down steps, each once the
 * pointer has moved more than one line height.
 */
#include "screens/rightdragtracker.h"

#include <algorithm>

namespace tv {

void RightDragTracker::start(int y, int lineHeight, int gridHeight)
{
    m_active = true;
    m_recorded = y;
    // A zero or negative line height becomes 1, so the step threshold stays positive.
    m_line = std::max(lineHeight, 1);
    m_height = gridHeight;
}

int RightDragTracker::move(int y)
{
    if (!m_active)
        return 0;
    const int dy = y - m_recorded;
    if (dy >= -m_line && dy <= m_line)
        return 0;
    if (y > kEdgeMargin && y < m_height - kEdgeMargin)
        m_recorded = y;
    return dy < 0 ? -1 : 1;
}

}
