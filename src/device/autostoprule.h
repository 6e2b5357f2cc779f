#pragma once

#include <cstdint>

namespace tv {

// The automatic stop pressure. The cuff has passed the systolic pressure once the
// oscillation amplitude has fallen well below its maximum, so the stop follows the pressure
// while the amplitude still rises and is left behind when it falls. Infants (age 0 or
// unknown) have lower pressures and get lower thresholds.
class AutoStopRule
{
public:
    explicit AutoStopRule(bool infant = false);

    void setInfant(bool infant) { m_infant = infant; }
    // At Start: the stop pressure goes back to 298 (the largest amplitude is kept per window).
    void restart();

    // One sample, with P0, P2 and O0 taken after the history shift. Returns true when the
    // Auto mode would ask for a stop.
    bool step(int32_t O0, int32_t P0, int32_t P2);

    int32_t stopPressure() const { return m_stop; }
    int32_t amplitude() const { return m_amplitude; }
    int32_t largestAmplitude() const { return m_amax; }
    int32_t lastShortBlockAmplitude() const { return m_short.amplitude; }

private:
    struct Block
    {
        int length;
        int count = 0;
        int32_t max = -21000;
        int32_t min = 21000;
        int32_t amplitude = 0;
        // True at the sample that ends the block.
        bool add(int32_t v);
    };

    bool m_infant;
    Block m_long{121};
    Block m_short{51};
    int32_t m_amplitude = 0;
    int32_t m_amax = 60;
    int32_t m_stop = 298;
};

} // namespace tv
