#pragma once

#include "core/tparm.h"
#include "device/measurementsession.h"
#include "screens/reviewlogic.h"

#include <QString>

namespace tv {

struct WorkstationSession;

// The recorded signal of a live measurement moved into a record: the raw readings and their
// encoding, the sample rate and the packet times; the pressure scale goes with the session.
void take_live_signal(const LiveMeasurement& m, TParm& parm, SignalScale& scale);

// A finished live measurement as the review opens on it: the signal, the date and time of
// the measurement, its conditions and whether the recording ran past the systolic end.
FreshMeasurement fresh_measurement(const LiveMeasurement& m, const QString& conditions);

// What storing a finished live measurement came to; the review logic is left showing it.
struct LiveHandOver {
    OpenFreshResult open;
    QString idM;   // the stored (or kept) measurement's key; empty when not stored
};

// The one path from a finished live measurement to the database, used by the measurement
// window's caller and by tavrin-measure: the review logic opens on the fresh record (the
// analysis, the quality check, storing with the pending store), and its advice marks are
// kept for the next measurement window.
LiveHandOver hand_over_live_measurement(ReviewLogic& review, WorkstationSession& session, const LiveMeasurement& m,
                                        const QString& conditions);

} // namespace tv
