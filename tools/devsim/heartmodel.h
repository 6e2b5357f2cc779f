#pragma once

#include "devsim/rng.h"
#include "devsim/scenario.h"

namespace tv::devsim {

// The arterial pressure of one beat: the values the oscillation of the cuff follows.
struct ArterialState
{
    double pressure = 0.0; // instantaneous arterial pressure, mmHg
    double pulse = 0.0;    // the beat's shape at this instant, 0 at the foot, 1 at the peak
    double sbp = 0.0;      // this beat's systolic and diastolic pressure
    double dbp = 0.0;
    double map = 0.0;
};

// Beat-by-beat arterial pressure: every beat draws its own interval and pressures around the
// patient's values, with breathing modulating both, and with ectopic beats (premature beat,
// compensatory pause) or the irregular intervals of atrial fibrillation.
class HeartModel
{
public:
    HeartModel(double sbp, double dbp, double hr, const Scenario& scenario, Rng rng);

    ArterialState step(double dt);
    int beatCount() const { return m_beats; }
    // Mean arterial pressure of the patient's undisturbed beat.
    double trueMap() const;

private:
    struct Beat
    {
        double period = 1.0;
        double sbp = 120.0;
        double dbp = 80.0;
        double map = 93.0;
    };
    Beat drawBeat();

    double m_sbp;
    double m_dbp;
    double m_period;
    Rhythm m_rhythm;
    double m_respirationHz;
    Rng m_rng;
    double m_time = 0.0;
    double m_beatStart = 0.0;
    Beat m_current;
    Beat m_next;
    int m_beats = 0;
    int m_pendingPause = 0; // ectopic beat drawn: the next one is the compensatory pause
};

} // namespace tv::devsim
