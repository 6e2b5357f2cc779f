#pragma once

#include <QString>

class QWidget;

namespace tv {

class Tdbform;
struct TOptionData;
class SecretStore;
struct WorkstationSession;
struct LiveMeasurement;

// Where the device is for this run. An empty path takes the port of the settings; a demo
// run names its simulator here and the settings keep their own port.
struct MeasurementPort {
    QString sessionPath;
};

// What came of the "Measurement" button.
struct MeasurementOutcome {
    int result = -1;         // the measurement window's code; -1 when none was run
    bool cuffFault = false;
    QString message;         // what the user was shown (empty: nothing)
    QString storedId;        // the new measurement's id_m when one was stored
};

// "Measurement" of the main window for the patient `patientId`: loads the patient, runs the
// measurement window modally on the device port and acts on its code — an error at once or
// at the end shows its message, 0 stores the fresh record for review, 10 does nothing, 12
// says "Short measurement" (not during monitoring).
MeasurementOutcome run_measurement(QWidget* parent, Tdbform& db, TOptionData& options, SecretStore* secrets,
                                   WorkstationSession& session, const QString& patientId,
                                   const MeasurementPort& port = {});

// Code 0: the finished measurement goes to its patient's record (stored, analysed) and is
// shown for review. Returns the stored id_m, or empty when it could not be stored.
QString open_fresh_record(QWidget* parent, Tdbform& db, TOptionData& options, WorkstationSession& session,
                          const LiveMeasurement& measurement, const QString& conditions);

}
