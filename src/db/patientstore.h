#pragma once

#include "core/tpatient.h"

#include <QDate>
#include <QSqlRecord>
#include <QString>

namespace tv {

class Tdbform;

// Fills `patient` from a row of the patient list and its height/weight history, then sets
// the age- and sex-dependent process values. `altId` is the alternative (short) current id.
void load_patient(TPatient& patient, const QSqlRecord& row, Tdbform& db, PatientProcessValues& values,
                  const QDate& today = QDate::currentDate(), const QString& altId = {});

// Reads the `adpatient` row of `id` and loads it; false when there is no such row.
bool load_patient_by_id(TPatient& patient, const QString& id, Tdbform& db, PatientProcessValues& values,
                        const QDate& today = QDate::currentDate());

// Inserts a new `adpatient` row for the card fields of `patient` under a new key, which is
// stored into `patient.id`. False when the statement failed.
bool insert_patient(Tdbform& db, TPatient& patient);

// Writes the card fields of `patient` to its row.
bool update_patient(Tdbform& db, const TPatient& patient);

// Records height and weight of a patient on a date; one entry per patient and date (a second
// entry for the same date replaces the first).
bool save_hw_entry(Tdbform& db, const QString& patientId, const HwEntry& entry);

}
