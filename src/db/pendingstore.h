#pragma once
// Measurements that could not be written are kept as files under recs/pending/ of the data
// folder and stored on the next successful connection, so a lost server never loses one.

#include "db/measurementstore.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

namespace tv {

class Tdbform;

// Everything needed to write the measurement's rows again, exactly as first sent.
struct PendingMeasurement {
    QString patientId;
    QString idM;
    int measno = 0;
    QByteArray mdata;                 // packed samples
    ColumnAssignments assignments;    // the full update, values already rounded
    bool controlPending = false;      // the patient's control counter still needs its +1
    bool updatePatientRow = false;    // time, d_m and num_m of the patient row
    QDate d_m;
    QString time;
};

// data folder + "recs/pending"
QString pending_folder(const QString& dataFolder);

// Writes (or replaces) the file of a measurement; its path, or empty on failure.
QString save_pending(const QString& dataFolder, const PendingMeasurement& pending);
bool load_pending(const QString& path, PendingMeasurement& pending);

// Stores every kept measurement whose statements now succeed and removes its file; returns
// how many were stored. Files that still fail stay for the next attempt.
int store_pending_measurements(Tdbform& db, const QString& dataFolder, QStringList* stillPending = nullptr);

// Writes one kept measurement: the row (when missing), the packed samples, the values, the
// control counter and the patient row. True when every statement succeeded.
bool write_pending(Tdbform& db, const PendingMeasurement& pending);

}  // namespace tv
