#pragma once

#include "core/tpatient.h"

#include <QDate>
#include <QSqlRecord>
#include <QString>

#include <optional>
#include <vector>

namespace tv {

class Tdbform;

// Fills `patient` from a row of the patient list and its height/weight history, then sets
// the age- and sex-dependent process values. `altId` is the alternative (short) current id.
void load_patient(TPatient& patient, const QSqlRecord& row, Tdbform& db, PatientProcessValues& values,
                  const QDate& today = QDate::currentDate(), const QString& altId = {});

enum class PatientLookup { Found, Missing, Failed };

// Reads the `adpatient` row of `id` and loads it. Missing only when the server answered that
// there is no such row; Failed when the question did not get through (a dropped connection).
PatientLookup find_patient(TPatient& patient, const QString& id, Tdbform& db, PatientProcessValues& values,
                           const QDate& today = QDate::currentDate(), int* cdays = nullptr);

// Reads the `adpatient` row of `id` and loads it; false when there is no such row.
// `cdays`, when given, receives the row's self-control period.
bool load_patient_by_id(TPatient& patient, const QString& id, Tdbform& db, PatientProcessValues& values,
                        const QDate& today = QDate::currentDate(), int* cdays = nullptr);

// The one writer of `adpatient` rows. The card fields are the identity and body measures,
// the memos, the list fields (division, category, queue, disease code, INN), the AWP and
// supervisor codes and the twelve alarm and critical limits; `cdays` (the card's
// self-control period) is written only when given, so writers without the card keep it.
// Counters kept by the storage and the device transfer (num_m, control, transfers,
// messages) are never written here.

// Inserts a new row under a new key, which is stored into `patient.id`. False when the
// statement failed.
bool insert_patient(Tdbform& db, TPatient& patient, std::optional<int> cdays = std::nullopt);
// Inserts a new row under a key that already names the patient elsewhere (a patient the
// device brings keeps the device's id, under which its measurements are filed).
bool insert_patient_under(Tdbform& db, const TPatient& patient, const QString& id,
                          std::optional<int> cdays = std::nullopt);

// Writes the card fields of `patient` to its row.
bool update_patient(Tdbform& db, const TPatient& patient, std::optional<int> cdays = std::nullopt);

// The one writer of `hwhist` entries. Records height and weight of a patient on a date; one
// entry per patient and date (a second entry for the same date replaces the first).
bool save_hw_entry(Tdbform& db, const QString& patientId, const HwEntry& entry);
bool delete_hw_entry(Tdbform& db, const QString& patientId, const QDate& date);

// The height/weight history of a patient, oldest first; false (and `history` untouched)
// when it cannot be read.
bool read_hw_history(Tdbform& db, const QString& patientId, std::vector<HwEntry>& history);

}
