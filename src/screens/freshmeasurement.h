#pragma once

#include "core/tparm.h"
#include "db/measurementstore.h"
#include "device/measurementsession.h"

#include <QDate>
#include <QString>

namespace tv {

class Tdbform;
struct TOptionData;
struct WorkstationSession;

// The recorded signal of a live measurement moved into a record: the raw readings and their
// encoding, the sample rate and the packet times; the pressure scale goes with the session.
void take_live_signal(const LiveMeasurement& m, TParm& parm, SignalScale& scale);

// What storing a finished live measurement came to.
struct FreshMeasurement {
    StoreResult store;       // stored, its id_m, or where it was kept and why
    TParm record;            // the analysed record as stored
    int analysisCode = 0;    // 0: analysed; otherwise stored without results
    QString why;             // the reason of a refused implausible result
};

// Stores a finished live measurement for the session's patient as the measurement window's
// caller does: the signal, the date and time, the conditions, the analysis with the indices,
// the patient's counters, the pending store when the server does not take it. The advice
// marks for the next measurement window are set from the outcome.
FreshMeasurement store_fresh_measurement(Tdbform& db, const TOptionData& options, WorkstationSession& session,
                                         const LiveMeasurement& m, const QString& conditions,
                                         const QDate& today = QDate::currentDate());

} // namespace tv
