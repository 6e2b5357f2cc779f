#pragma once

#include "core/signalcodec.h"

#include <cstdint>
#include <vector>

namespace tv {

// A measurement taken by the device on its own comes back as its raw sensor readings. They
// are run through the same calibrated filter chain as a live measurement: the first 50
// readings give the zero correction and are not samples; every later reading gives one
// pair (O2, P2) of that sample, kept as signed 16-bit. The oscillation is renormalised at
// the end as a live measurement's is.
std::vector<SamplePair> replay_device_readings(const std::vector<int32_t>& readings, double scale,
                                               int32_t zeroOffset);

} // namespace tv
