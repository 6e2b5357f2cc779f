#pragma once

// The final pressures the record reports (mink, maxk) from the cuff pressures
// at the diastolic and systolic points. The auxiliary positions of a fresh
// device record and the threshold of the systolic correction use the same
// conversions, so they live here once. Unrounded: callers round (half to
// even) where they keep a value; the systolic correction compares the exact one.

namespace tv {

inline double FinalDiastolicPressure(double diastolic)
{
    return diastolic * 1.06 + 14;
}

inline double FinalSystolicPressure(double systolic)
{
    return systolic * 0.99 * 0.95 - 6;
}

} // namespace tv
