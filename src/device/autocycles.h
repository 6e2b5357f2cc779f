#pragma once

namespace tv {

// The set-up tool's automatic pressure cycles: pump until the pressure passes the maximum,
// release until it falls below the minimum, and again, until the wanted number of cycles
// is counted. Driven by the displayed pressure at each display tick; says what to send.
class Autocycles
{
public:
    enum class Phase { Idle, Pumping, Releasing };
    enum class Command {
        None,
        Pump,    // valve closed, compressor on
        Release, // compressor off, valve open
        End,     // valve open, then compressor off
    };

    void start(int cyclesToDo, int minimum, int maximum);
    Command tick(int pressure);
    // Ends at once; the caller sends compressor off, then valve open.
    void stop() { m_phase = Phase::Idle; }

    Phase phase() const { return m_phase; }
    bool running() const { return m_phase != Phase::Idle; }
    int count() const { return m_count; }

private:
    Phase m_phase = Phase::Idle;
    int m_count = 0;
    int m_toDo = 0;
    int m_minimum = 0;
    int m_maximum = 0;
};

} // namespace tv
