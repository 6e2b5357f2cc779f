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

// How many measurements wait in recs/pending.
int count_pending(const QString& dataFolder);

// What the user is told while `count` measurements wait: how many, and that they will be
// stored when the database answers.
QString pending_notice(int count);

// Writes (or replaces) the file of a measurement; its path, or empty on failure.
QString save_pending(const QString& dataFolder, const PendingMeasurement& pending);
bool load_pending(const QString& path, PendingMeasurement& pending);

// Stores every kept measurement whose statements now succeed and removes its file; returns
// how many were stored. Files that still fail stay for the next attempt.
int store_pending_measurements(Tdbform& db, const QString& dataFolder, QStringList* stillPending = nullptr);

enum class PendingWrite {
    Stored,         // the row and the patient's counters were written now
    AlreadyStored,  // the row was there (an earlier attempt got through); counters recounted
    NoPatient,      // the patient does not exist in this database
    Failed,         // a statement failed or the server went away; nothing was kept of it
};

// Writes one measurement whole or not at all, in one transaction: the patient row is locked
// (and must exist), a row of the same key already there ends it (nothing twice), else the
// complete row under the next number is inserted, and the patient's control counter, count,
// date and time follow in the same unit. On the older MyISAM layout, which cannot roll back,
// the complete row is the one statement that stores the measurement, and the counters are
// recounted from the rows after it, so a break between them leaves nothing half-written.
// `measno`, when given, receives the measurement's number.
PendingWrite write_pending(Tdbform& db, const PendingMeasurement& pending, int* measno = nullptr);

}  // namespace tv
