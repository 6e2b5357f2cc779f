/*
 * Decodes 4-byte device packets into samples and flattens spikes in the three-sample history. The
 * classic decoder reads two little-endian words whose top 12 bits, offset by 2048, carry pressure
 * and oscillation.
 */
#include "device/samplehistory.h"

#include <cmath>
#include <cstdlib>

namespace tv {

ClassicSample decode_classic_packet(const QByteArray& packet)
{
    auto byte = [&packet](int i) { return static_cast<int32_t>(static_cast<uint8_t>(packet.at(i))); };
    const int32_t pressureWord = byte(1) * 256 + byte(0);
    const int32_t oscillationWord = byte(3) * 256 + byte(2);
    ClassicSample s;
    // For example, a word 0x8000 gives 2048 - 2048 = 0.
    const int32_t pressureValue = (pressureWord >> 4) - 2048;
    s.pressure = static_cast<int32_t>(std::nearbyint(pressureValue / 6.82666666 / 0.923));
    s.oscillation = (oscillationWord >> 4) - 2048;
    return s;
}

int32_t decode_calibrated_packet(const QByteArray& packet)
{
    const int32_t b1 = static_cast<uint8_t>(packet.at(1));
    const int32_t b2 = static_cast<uint8_t>(packet.at(2));
    // Only the top byte is read signed, which sign-extends the 24-bit value; bytes 0x00 0x00 0xFF
    // give -65536.
    const int32_t b3 = static_cast<int8_t>(packet.at(3));
    return b3 * 65536 + b2 * 256 + b1;
}

void apply_classic_spike_filter(SampleHistory& h)
{
    if (std::abs(h.P2 - h.P1) > 10)
        h.P2 = h.P1;
    if (std::abs(h.O2 - h.O1) > 300)
        h.O2 = h.O1 + 1;
    // Squares in 64 bits compare magnitudes without overflow. An O1 louder than both neighbours is
    // a single-sample peak.
    const int64_t o0 = h.O0, o1 = h.O1, o2 = h.O2;
    if (o2 * o2 < o1 * o1 && o1 * o1 > o0 * o0)
        h.O1 = h.O0;
    // Uses the values captured before O1 was flattened. An O2 more than 12 times O0 in magnitude
    // replaces both later samples with O0.
    if (o2 * o2 > (12 * o0) * (12 * o0) && std::abs(h.O0) > 20) {
        h.O1 = h.O0;
        h.O2 = h.O0;
    }
}

} // namespace tv
