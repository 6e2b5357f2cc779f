#pragma once

#include "device/rmid.h"

#include <cstdint>

namespace tv {

// Finds the zero of a calibrated-protocol measurement: the first readings after Start are
// taken with the cuff empty, and their mean tells how far the sensor has drifted from the
// zero offset of its calibration.
class ZeroFinder
{
public:
    static constexpr int kReadings = 50;

    void begin(int32_t zeroOffset);
    // Adds one reading; true once the last needed reading has been added.
    bool add(int32_t reading);
    bool active() const { return m_active; }
    // round(sum / 50) - zero offset; subtracted from every later reading.
    int32_t correction() const { return m_correction; }

private:
    bool m_active = false;
    int64_t m_sum = 0;
    int m_count = 0;
    int32_t m_zeroOffset = 0;
    int32_t m_correction = 0;
};

// The calibrated protocol sends only the pressure sensor's reading; the oscillation is
// derived here by running means: the short mean minus the slow base follows the pulses, the
// two long means give the slope of the cuff pressure whose share is taken off, and the
// output mean with the drift term keeps the result centred on zero. One call per sample,
// a fixed amount of work and no allocation.
class CalibratedSignalPath
{
public:
    CalibratedSignalPath();

    // Scale in counts per mmHg (negative for a reversed sensor) and the zero offset.
    void setCalibration(double scale, int32_t zeroOffset);
    // Back to the first sample: the filters are initialised again by the next reading.
    void restart();

    // One reading after the zero correction. Updates oscillation() and pressure().
    void process(int32_t reading);

    int samples() const { return m_n; }
    int32_t oscillation() const { return m_osc; }
    int32_t pressure() const { return m_press; }
    // Two consecutive readings differed by more than 32767 (the delta text cannot hold them).
    bool bigJumpSeen() const { return m_bigJump; }
    double drift() const { return m_drift; }

private:
    Rmid m_longA;
    Rmid m_longB;
    Rmid m_short;
    Rmid m_base;
    Rmid m_output;
    double m_scale = 9477.0;
    int32_t m_zeroOffset = 0;
    int m_n = 0;
    int32_t m_previous = 0;
    int32_t m_osc = 0;
    int32_t m_press = 0;
    double m_drift = 0.0;
    bool m_bigJump = false;
};

} // namespace tv
