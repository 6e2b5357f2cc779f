/*
 * Replays recorded raw readings through ZeroFinder and CalibratedSignalPath in the same order a
 * live run uses: the zero correction first, then one filtered pair for each remaining reading,
 * then renormalisation.
 */
#include "device/devicereplay.h"

#include "device/calibratedsignalpath.h"

namespace tv {

std::vector<SamplePair> replay_device_readings(const std::vector<int32_t>& readings, double scale,
                                               int32_t zeroOffset)
{
    std::vector<SamplePair> pairs;
    // Fifty or fewer readings would only feed the zero finder, so no pair can result.
    if (readings.size() <= static_cast<std::size_t>(ZeroFinder::kReadings))
        return pairs;
    pairs.reserve(readings.size() - ZeroFinder::kReadings);
    ZeroFinder zero;
    zero.begin(zeroOffset);
    CalibratedSignalPath path;
    path.setCalibration(scale, zeroOffset);
    for (int32_t reading : readings) {
        if (zero.active()) {
            zero.add(reading);
            continue;
        }
        path.process(reading - zero.correction());
        pairs.push_back(make_sample_pair(path.oscillation(), path.pressure()));
    }
    renormalise_oscillation(pairs);
    return pairs;
}

} // namespace tv
