#pragma once

namespace tv::devsim {

// The arterial pulse of one beat, normalised to 0 at the foot and 1 at the systolic peak:
// a steep systolic upstroke, a decay to the dicrotic notch, the small dicrotic wave and the
// diastolic run-off back to the foot of the next beat.
class PulseShape
{
public:
    // tau: seconds since the foot of the beat; period: beat duration in seconds.
    static double value(double tau, double period);
    // Time average of value() over one beat: where mean pressure lies between foot and peak.
    static double meanFraction(double period);
};

} // namespace tv::devsim
