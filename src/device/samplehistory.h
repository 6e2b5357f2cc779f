#pragma once

#include <QByteArray>

#include <cstdint>

namespace tv {

// The last three samples of a measurement: P2/O2 the current one, P1/O1 and P0/O0 the two
// before. The stop rules, the spike filter and the amplitude rule all look at these.
struct SampleHistory
{
    int32_t P0 = 0, P1 = 0, P2 = 0;
    int32_t O0 = 0, O1 = 0, O2 = 0;

    void shift()
    {
        P0 = P1;
        P1 = P2;
        O0 = O1;
        O1 = O2;
    }
};

// Classic protocol: the device separates the channels itself. Pressure in mmHg (half to
// even) and the unscaled oscillation of a 4-byte packet whose marker byte is 0.
struct ClassicSample
{
    int32_t pressure = 0;
    int32_t oscillation = 0;
};
ClassicSample decode_classic_packet(const QByteArray& packet);

// Calibrated protocol: the signed 24-bit sensor reading of a 4-byte packet, low byte first.
int32_t decode_calibrated_packet(const QByteArray& packet);

// The classic spike filter, from the 201st sample on: a pressure step of more than 10 mmHg
// or an oscillation step of more than 300 is a transmission fault, not physiology, and
// single-sample peaks are flattened.
void apply_classic_spike_filter(SampleHistory& h);

} // namespace tv
