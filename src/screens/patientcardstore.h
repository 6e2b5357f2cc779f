#pragma once

#include "screens/patientcardrules.h"

#include <QDate>
#include <QList>
#include <QStringList>

namespace tv {

class Tdbform;

// Reading and saving the patient card and its height/weight history, through the one
// writer of patient rows and history entries (patientstore.h).
class PatientCardStore {
public:
    explicit PatientCardStore(Tdbform& db);

    // The card of patient `id` with its history; false when there is no such patient.
    bool load(const QString& id, PatientCard& card);

    enum class SaveResult { saved, invalid, failed };
    // Saves a valid card: a new patient (id "0") gets a new id, stored into the card; the
    // row is written; a new height or weight (against `before`) adds the history entry of
    // `today`. `problems` receives the validation messages of an invalid card.
    SaveResult save(PatientCard& card, const TPatient& before, const QDate& today, QStringList* problems = nullptr);

    // The history entries of a patient, oldest first.
    QList<HwEntry> history(const QString& id);
    // Adds or replaces the entry of its date (one per patient and date).
    bool saveEntry(const QString& id, const HwEntry& entry);
    // Moves an entry to another date (replacing an entry there) with new values.
    bool replaceEntry(const QString& id, const QDate& oldDate, const HwEntry& entry);
    bool deleteEntry(const QString& id, const QDate& date);

    // Dictionaries of the card's lists (system/cbdiv, cbcat, cbque, cbicode): one entry a line.
    static QStringList read_dictionary(const QString& programFolder, const QString& name);
    static bool write_dictionary(const QString& programFolder, const QString& name, const QStringList& entries);

private:
    Tdbform& m_db;
};

}
