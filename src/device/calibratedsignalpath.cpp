/*
 * Turns raw readings into a pressure and an oscillation signal. ZeroFinder averages a run of
 * readings into a zero correction. The path keeps running means over two chained 170-sample
 * windows, a 13-sample and a 120-sample window, and its last 500 outputs. restart sets the count
 * to zero so the next sample reseeds every window.
 */
#include "device/calibratedsignalpath.h"

#include <cmath>
#include <cstdlib>

namespace tv {

namespace {
constexpr int kLongSize = 170;
constexpr int kShortSize = 13;
constexpr int kBaseSize = 120;
constexpr int kOutputSize = 500;
// Below this many samples the slope and output corrections are phased in.
constexpr int kWarmUp = 300;
}

void ZeroFinder::begin(int32_t zeroOffset)
{
    m_active = true;
    m_sum = 0;
    m_count = 0;
    m_zeroOffset = zeroOffset;
    m_correction = 0;
}

bool ZeroFinder::add(int32_t reading)
{
    if (!m_active)
        return false;
    m_sum += reading;
    if (++m_count < kReadings)
        return false;
    // The mean is rounded to the nearest integer: a mean of 1020.4 with zero offset 1000 gives a
    // correction of 20.
    m_correction = static_cast<int32_t>(std::nearbyint(static_cast<double>(m_sum) / kReadings)) - m_zeroOffset;
    m_active = false;
    return true;
}

CalibratedSignalPath::CalibratedSignalPath()
{
    m_longA.init(kLongSize, 0);
    m_longB.init(kLongSize, 0);
    m_short.init(kShortSize, 0);
    m_base.init(kBaseSize, 0);
    m_output.init(kOutputSize, 0);
}

void CalibratedSignalPath::setCalibration(double scale, int32_t zeroOffset)
{
    m_scale = scale;
    m_zeroOffset = zeroOffset;
    // Until the first sample the means stand at the zero, in the sign the filters work in.
    const int32_t fill = scale < 0 ? -zeroOffset : zeroOffset;
    m_longA.init(kLongSize, fill);
    m_longB.init(kLongSize, fill);
    m_short.init(kShortSize, fill);
    m_base.init(kBaseSize, fill);
    m_output.init(kOutputSize, 0);
}

void CalibratedSignalPath::restart()
{
    m_n = 0;
    m_previous = 0;
    m_osc = 0;
    m_press = 0;
    m_drift = 0.0;
    m_bigJump = false;
}

void CalibratedSignalPath::process(int32_t reading)
{
    const int n = m_n;
    // A step of more than 32767 between consecutive readings sets the flag, and restart clears it.
    if (n > 0 && std::llabs(static_cast<int64_t>(reading) - m_previous) > 32767)
        m_bigJump = true;
    m_previous = reading;

    const bool inverted = m_scale < 0;
    const int32_t r = inverted ? -reading : reading;
    if (n == 0) {
        m_longA.init(kLongSize, r);
        m_longB.init(kLongSize, r);
        m_short.init(kShortSize, r);
        m_base.init(kBaseSize, r);
        m_output.init(kOutputSize, 0);
        m_drift = 0.0;
    }

    m_longB.push(m_longA.push(r));
    m_short.push(r);
    m_base.push(r);

    const double scale = m_scale;
    const double slope = (m_longA.mean() - m_longB.mean()) / scale / 3;
    double x;
    // During warm-up the slope and output corrections grow in proportion to n and reach full
    // weight at n = 300.
    if (n <= kWarmUp) {
        x = (m_short.mean() - m_base.mean() - n * scale * slope * 55 / 300 / 100) / 3
            - n * m_output.mean() / 300;
    } else {
        x = (m_short.mean() - m_base.mean() - scale * slope * 55 / 100) / 3 - 1000 * m_drift
            - m_output.mean();
    }
    // A value outside the 16-bit range leaves the previous oscillation value in place.
    if (x > -32766 && x < 32765)
        m_osc = static_cast<int32_t>(x);

    if (n > kWarmUp) {
        // The drift moves by 0.0004 per sample to hold the output mean near 100, and it stays
        // within about ±0.005.
        if (m_output.mean() > 100 && m_drift < 0.005)
            m_drift = m_drift + 0.0004;
        if (m_output.mean() < 100 && m_drift > -0.005)
            m_drift = m_drift - 0.0004;
    }

    // Negating the base mean restores the reading's sign. For example, scale 2, zero 1000 and
    // reading 1300 give floor(300/2) = 150.
    const double v = n <= kWarmUp ? static_cast<double>(reading) : (inverted ? -m_base.mean() : m_base.mean());
    m_press = static_cast<int32_t>(std::floor((v - m_zeroOffset) / scale));

    m_n = n + 1;
    m_output.push(m_osc);
}

} // namespace tv
