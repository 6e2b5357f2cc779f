#pragma once
// Moving one measurement between memory and its `admeas` row: the new row with its key, the
// values, the packed samples and the raw readings, the reading back, the patient's counters,
// deletion and renumbering. Every statement goes through run_sql with bound values.

#include "core/signalcodec.h"
#include "core/tparm.h"
#include "core/tpatient.h"

#include <QDate>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <functional>
#include <vector>

namespace tv {

class Tdbform;

// Rounding step per parameter number (index 1..22; 0 = not rounded), as the process-wide
// table of the loaded patient holds them.
using RoundingSteps = std::array<double, 23>;

// Raw readings 0..dcnt of the record; readings never recorded are 0, as in the record's
// fixed array of 100001 readings (a signal file brings none).
std::vector<int32_t> readings_through_dcnt(const TParm& parm);

// The column assignments of the full update of a measurement, in statement order.
using ColumnAssignments = QList<QPair<QString, QVariant>>;

// Prepares the record for writing and lists what the update writes: an odd `dcnt` made
// even, an empty `ratio` made "1", `serial` "111111", the raw readings as hex text, each
// rounded value, `lperiod` capped at 99 and, with `store_dt`, the date and time. Messages
// for the user ("converttohex failed") are appended to `messages`.
ColumnAssignments measurement_assignments(TParm& parm, const SignalScale& scale, const RoundingSteps& steps,
                                          QStringList* messages = nullptr);

// "UPDATE ... SET" + the assignments + " WHERE id=? AND id_m=?"; true when it was written.
bool write_assignments(Tdbform& db, const ColumnAssignments& assignments, const QString& patientId,
                       const QString& idM);

// The new row of a measurement, complete in one statement: key, number, packed samples and
// every assignment. True when it was inserted.
bool insert_whole_measurement(Tdbform& db, const QString& patientId, const QString& idM, int measno,
                              const QByteArray& mdata, const ColumnAssignments& assignments);

// The full update of a measurement's row. True when the row was written.
bool write_measurement(Tdbform& db, TParm& parm, const QString& patientId, const QString& idM,
                       const SignalScale& scale, const RoundingSteps& steps, QStringList* messages = nullptr);

// Packs the recorded pairs (all but the last) into `parm.mdata` and writes them to the row.
bool write_mdata(Tdbform& db, TParm& parm, const std::vector<SamplePair>& pairs, const QString& patientId,
                 const QString& idM);

// Inserts the new row "id, measno, id_m" and flushes the table. True when inserted.
bool insert_measurement_row(Tdbform& db, const QString& patientId, int measno, const QString& idM);

// What the reader derives from the decoded pressure besides the series.
struct SignalReadInfo {
    double zero_level = 0.0;
    bool end_above_100 = false;
    bool end_above_80 = false;
};

// Reads the packed samples (and in signal mode the raw readings) and the signal columns
// into the record; a non-zero `kp` also restores `scale` (offset, display gain). True when
// series were built.
bool read_measurement_signal(Tdbform& db, TParm& parm, const QString& patientId, const QString& idM,
                             bool signalMode, SignalScale& scale, SignalReadInfo* info = nullptr);

// The record's two series decoded from its packed samples (`mdata`), as they are read
// back from a row. False when the samples cannot be decoded; the series are then empty.
bool decode_series(TParm& parm, SignalReadInfo* info = nullptr);

// The whole stored row (column name -> value) of a measurement; empty when there is none.
QVariantMap read_measurement_row(Tdbform& db, const QString& patientId, const QString& idM);

// A stored measurement row as one JSON object (mdata as hex, dates as ISO text), as the
// command-line programs print it.
QJsonObject measurement_row_json(const QVariantMap& row);

// True when the patient has a critical limit above 0 that the measurement breaks.
bool breaks_critical_limits(const TParm& parm, const TPatient& patient);
bool has_critical_limits(const TPatient& patient);

// After a stored measurement is recomputed: the control counter, the patient's count and
// date, the measurement's critical mark and number. Returns the new critical value.
int update_patient_counters(Tdbform& db, TParm& parm, const TPatient& patient, const QString& idM,
                            bool markCritical = false);

// Recount of every patient's count and last date from its measurements.
bool recount_patients(Tdbform& db);

// Deletes one measurement and renumbers the patient's others (the caller has confirmed).
bool delete_measurement(Tdbform& db, const QString& patientId, const QString& idM);

// The program version each of the patient's measurements was last analysed with (id_m -> sw_version).
QHash<QString, QString> measurement_versions(Tdbform& db, const QString& patientId);

// The ids of the patients that have measurements, in id order.
QStringList patients_with_measurements(Tdbform& db);

// The patient row's count, last time and date brought up to its measurements; with no
// measurements left they are cleared.
bool update_patient_summary(Tdbform& db, const QString& patientId, int count, const QString& time, const QDate& date);

// Numbers the patient's measurements 1, 2, ... in the order of its measurement list
// (date, time, then the old number).
bool renumber_measurements(Tdbform& db, const QString& patientId);

// Everything storing a new measurement needs besides the record.
struct NewMeasurementContext {
    TPatient* patient = nullptr;      // its num_m grows by one
    SignalScale scale;
    RoundingSteps steps{};
    int critical_react = 1;
    bool central_awp = false;
    bool monitoring = false;          // no messages in the monitoring mode
    QString dataFolder;               // where recs/pending/ is kept
    QString id_m;                     // the key to store under (the device's id); empty: a new key
    // The analysis of the signal as it will be stored (the record holds its decoded series).
    std::function<void(TParm&)> analyse;
};

struct StoreResult {
    bool stored = false;      // every statement succeeded
    QString id_m;
    QString pendingPath;      // where the measurement was kept when it could not be stored
    // For the user (empty in the monitoring mode); "Write failed" comes first, and the
    // window names pendingPath with it.
    QStringList messages;
};

// Stores a new measurement whole or not at all: the new key, the packed samples and their
// analysis, the critical test, then the row with every value, its number and the patient's
// counters in one unit (see write_pending). The measurement is kept under recs/pending/
// before the first statement and removed once stored; when it cannot be stored it stays
// there, and "Write failed" is reported with how many measurements wait.
StoreResult store_new_measurement(Tdbform& db, TParm& parm, const std::vector<SamplePair>& pairs,
                                  NewMeasurementContext& ctx);

}  // namespace tv
