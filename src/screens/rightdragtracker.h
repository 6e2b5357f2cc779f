#pragma once

namespace tv {

// Selecting by dragging with the right button held: every time the pointer has moved up or
// down by more than one text line since the recorded position, the current patient is
// toggled and the cursor moves one row that way. The recorded position follows the pointer
// only while it stays more than 50 pixels inside the grid's top and bottom, so a drag that
// reaches an edge keeps stepping as the list scrolls.
class RightDragTracker {
public:
    static constexpr int kEdgeMargin = 50;

    // Starts a drag at `y` in a grid of height `gridHeight` with lines `lineHeight` high.
    void start(int y, int lineHeight, int gridHeight);
    void stop() { m_active = false; }
    bool active() const { return m_active; }

    // The pointer is at `y`: -1 (toggle and move up), +1 (toggle and move down) or 0.
    int move(int y);

private:
    bool m_active = false;
    int m_recorded = 0;
    int m_line = 1;
    int m_height = 0;
};

}
