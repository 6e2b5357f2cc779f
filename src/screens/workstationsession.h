#pragma once

#include "core/tparm.h"
#include "core/tpatient.h"
#include "db/tbmarks.h"
#include "db/txfilter.h"
#include "device/repeatinterval.h"

#include <QList>
#include <QString>

namespace tv {

// What the windows of one run share: the start-up owns the one instance and hands it to
// each window that needs it, and every tool or test makes its own. Nothing here outlives
// the run.
struct WorkstationSession {
    // The patient the windows work on, and the values of his age and sex that the
    // analysis and the storage read.
    TPatient patient;
    PatientProcessValues patientValues;
    // The patient and measurement filters and the marked patients and measurements.
    TFilterLists filters;
    Selections selections;
    // The scale of the signal loaded last; stored measurements carry it.
    SignalScale signalScale;
    // Counts per mmHg of the last live connection (the set-up window's "Kx" check).
    double liveScale = 9477.0;
    // The rest the arm needs between live measurements.
    RepeatInterval repeatInterval;
    // The measurements of the current patient as the measurement list loaded them.
    QList<TParm> measurements;
    // The normative set the results are judged against (its name in system/minmax).
    QString normativeSet;
};

}
