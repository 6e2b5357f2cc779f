/*
 * Loads and saves patient cards and their height/weight history through the patient store
 * functions on one Tdbform. load reads the record with load_patient_by_id, then reads the name and
 * AWP code again untrimmed. save validates first and writes the row, and only then adds a history
 * entry, so an invalid card leaves no history behind. The history methods pass straight through,
 * and the dictionary helpers read and write line files in the program folder's system directory.
 */
#include "screens/patientcardstore.h"

#include "core/textfile.h"
#include "db/patientstore.h"
#include "db/tdbform.h"

#include <QDir>
#include <QSqlQuery>
#include <cmath>

namespace tv {

PatientCardStore::PatientCardStore(Tdbform& db)
    : m_db(db)
{
}

bool PatientCardStore::load(const QString& id, PatientCard& card)
{
    PatientProcessValues values; // the card does not change what the analysis reads
    // Reset before loading, so the card never keeps an earlier card's period if the load leaves it
    // untouched.
    card.cdays = 0;
    if (!load_patient_by_id(card.patient, id, m_db, values, QDate::currentDate(), &card.cdays))
        return false;
    // The record cuts the name and the AWP code to their printing widths; the card edits the
    // stored texts whole, or saving it would shorten them.
    if (!m_db.run_sql(QStringLiteral("SELECT namp, armcode FROM `adpatient` WHERE id = ?"), true, {id},
                      WorkQuery::temp3))
        return false;
    // Reads the temp3 work query that run_sql just filled; no row there counts as a failed load.
    QSqlQuery& q = m_db.query(WorkQuery::temp3);
    if (!q.next())
        return false;
    card.patient.namp = q.value(0).toString();
    card.patient.armcode_s = q.value(1).toString();
    return true;
}

PatientCardStore::SaveResult PatientCardStore::save(PatientCard& card, const TPatient& before, const QDate& today,
                                                    QStringList* problems)
{
    // problems is written even on success, where it becomes an empty list.
    const QStringList found = PatientCardRules::validate(card, today);
    if (problems)
        *problems = found;
    if (!found.isEmpty())
        return SaveResult::invalid;
    TPatient& p = card.patient;
    // Trimmed only after validation, which already treats a blank name as missing.
    p.namp = p.namp.trimmed();
    // Both an empty id and "0" mean a patient not yet in the table. The id that insert stores into
    // p is the key of the history entry below.
    const bool isNew = p.id.isEmpty() || p.id == QLatin1String("0");
    if (isNew ? !insert_patient(m_db, p, card.cdays) : !update_patient(m_db, p, card.cdays))
        return SaveResult::failed;
    // The history starts with the first measures of a new card and follows every change.
    if (isNew || PatientCardRules::body_changed(before, p)) {
        // Whole kilograms, halves to even as every rounding of the system.
        const HwEntry entry{today, p.height, static_cast<int>(std::nearbyint(p.weight))};
        // A weight of 68.5 gives 68 and 69.5 gives 70. If this entry fails, the row already
        // written stays written and save reports failed.
        if (!save_hw_entry(m_db, p.id, entry))
            return SaveResult::failed;
    }
    return SaveResult::saved;
}

QList<HwEntry> PatientCardStore::history(const QString& id)
{
    std::vector<HwEntry> entries;
    read_hw_history(m_db, id, entries);
    return QList<HwEntry>(entries.begin(), entries.end());
}

bool PatientCardStore::saveEntry(const QString& id, const HwEntry& entry)
{
    return save_hw_entry(m_db, id, entry);
}

bool PatientCardStore::replaceEntry(const QString& id, const QDate& oldDate, const HwEntry& entry)
{
    if (!entry.date.isValid())
        return false;
    // An entry kept on its date is simply overwritten by saveEntry. A moved entry is deleted at
    // its old date first, and nothing is written if that delete fails. An invalid oldDate means
    // there is nothing to delete.
    if (oldDate.isValid() && oldDate != entry.date && !deleteEntry(id, oldDate))
        return false;
    return saveEntry(id, entry);
}

bool PatientCardStore::deleteEntry(const QString& id, const QDate& date)
{
    return delete_hw_entry(m_db, id, date);
}

QStringList PatientCardStore::read_dictionary(const QString& programFolder, const QString& name)
{
    QStringList entries;
    // Blank lines and repeats are dropped; the first occurrence keeps its place.
    for (const QString& line : read_text_lines(programFolder + QStringLiteral("system/") + name)) {
        const QString t = line.trimmed();
        if (!t.isEmpty() && !entries.contains(t))
            entries << t;
    }
    return entries;
}

bool PatientCardStore::write_dictionary(const QString& programFolder, const QString& name, const QStringList& entries)
{
    // The directory result is not checked; the file write alone decides the return. Every entry
    // ends with CRLF, so an empty list writes a lone CRLF, which reads back as no entries.
    QDir().mkpath(programFolder + QStringLiteral("system"));
    return write_text_file(programFolder + QStringLiteral("system/") + name,
                           entries.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

}
