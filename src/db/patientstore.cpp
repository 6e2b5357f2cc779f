/*
 * Moves patient cards between SQL rows and TPatient objects, and keeps the height/weight history
 * in the hwhist table. Reading goes from find_patient to load_patient, which copies the columns,
 * tolerates columns absent from older schemas, pulls the history through read_hw_history and ends
 * with apply_age_values. Writing shares one list of card columns: card_values builds the bound
 * values in the same order as the placeholders of kCardAssignments. insert_patient_under puts the
 * id in front of them and update_patient puts it after them for the WHERE clause. cdays is bound
 * last, and only when it is given.
 */
#include "db/patientstore.h"

#include "db/keygenerator.h"
#include "db/tdbform.h"

#include <QSqlField>
#include <QSqlError>
#include <QSqlQuery>

namespace tv {

namespace {

QString text_of(const QSqlRecord& row, const char* name)
{
    // A missing column and a NULL both give an empty string here, unlike read_int and read_text,
    // which report that the column is absent.
    return row.value(QLatin1String(name)).toString();
}

// Reads an integer column; false when the row has no such column (older database).
bool read_int(const QSqlRecord& row, const char* name, int& out)
{
    const int i = row.indexOf(QLatin1String(name));
    if (i < 0)
        return false;
    out = row.value(i).toInt();
    return true;
}

bool read_text(const QSqlRecord& row, const char* name, QString& out)
{
    const int i = row.indexOf(QLatin1String(name));
    // When the column is absent, out is left unchanged, so the caller's earlier value survives.
    if (i < 0)
        return false;
    out = row.value(i).toString();
    return true;
}

QString padded(const QString& s, int width)
{
    // Truncates as well as pads, so the result is always exactly width characters: with width 5,
    // "Ann" becomes "Ann  " and "Abcdefg" becomes "Abcde".
    return s.leftJustified(width, QLatin1Char(' '), true);
}

QString cleaned_memo(const QString& s)
{
    QString t = s.trimmed();
    // Trims the ends first, then turns each "\n\r" pair inside the text into one space; other line
    // breaks are kept as they are.
    t.replace(QStringLiteral("\n\r"), QStringLiteral(" "));
    return t;
}

void load_history(TPatient& patient, Tdbform& db)
{
    read_hw_history(db, patient.id, patient.hw_history);
}

}

void load_patient(TPatient& patient, const QSqlRecord& row, Tdbform& db, PatientProcessValues& values,
                  const QDate& today, const QString& altId)
{
    patient.id = text_of(row, "id");
    // An empty id is treated as "0", so a row without an id takes the same path as the zero id.
    if (patient.id.isEmpty())
        patient.id = QStringLiteral("0");
    // Only the zero id with an empty altId clears the card; with an altId the row's columns are
    // still copied. Both branches end in apply_age_values.
    if (patient.id == QLatin1String("0") && altId.isEmpty()) {
        clear_patient(patient);
    } else {
        patient.ncart = text_of(row, "ncart");
        const QString name = text_of(row, "namp");
        // namp keeps at most kNameWidth characters, while namp_pad is always exactly that wide.
        patient.namp = name.left(kNameWidth);
        patient.namp_pad = padded(name, kNameWidth);
        const QString armcode = text_of(row, "armcode");
        patient.armcode_pad = padded(armcode, kArmcodePadWidth);
        patient.armcode_s = armcode.left(kArmcodeWidth);

        const QString sex = text_of(row, "sex");
        // An empty sex column leaves the previous patient.sex in place; male is then derived from
        // whatever sex holds.
        if (!sex.isEmpty())
            patient.sex = normalise_sex(sex);
        patient.male = male_of(patient.sex);

        const QVariant birth = row.value(QStringLiteral("b_date"));
        patient.b_date = birth.toDate(); // a zero date reads as invalid: no birth date
        age_on(patient, today);

        patient.weight = row.value(QStringLiteral("weight")).toDouble();
        patient.height = row.value(QStringLiteral("height")).toInt();
        patient.num_m = row.value(QStringLiteral("num_m")).toInt();
        patient.diagnoz = cleaned_memo(text_of(row, "diagnoz"));
        patient.notes = cleaned_memo(text_of(row, "notes"));

        // Later columns are missing in older databases: stop at the first one absent.
        [&] {
            // Text columns are read before integer ones. A missing text column therefore leaves
            // every later field, integers included, at the value it had before this call; nothing
            // is reset.
            for (auto [name, field] : {std::pair{"icdfld", &patient.icdfld}, {"divfld", &patient.divfld},
                                       {"catfld", &patient.catfld}, {"quefld", &patient.quefld},
                                       {"innfld", &patient.innfld}, {"visorcode", &patient.visorcode}})
                if (!read_text(row, name, *field))
                    return;
            for (auto [name, field] :
                 {std::pair{"sad_low", &patient.sad_low}, {"dad_low", &patient.dad_low},
                  {"pulse_low", &patient.pulse_low}, {"sad_hi", &patient.sad_hi}, {"dad_hi", &patient.dad_hi},
                  {"pulse_hi", &patient.pulse_hi}, {"c_sad_low", &patient.c_sad_low},
                  {"c_dad_low", &patient.c_dad_low}, {"c_pulse_low", &patient.c_pulse_low},
                  {"c_sad_hi", &patient.c_sad_hi}, {"c_dad_hi", &patient.c_dad_hi},
                  {"c_pulse_hi", &patient.c_pulse_hi}, {"messages_left", &patient.messages_left},
                  {"transfers", &patient.transfers}, {"transfers_to_add", &patient.transfers_to_add},
                  {"transferred", &patient.transferred}})
                if (!read_int(row, name, *field))
                    return;
        }();
        // The history is read only for a loaded card. A failed read leaves patient.hw_history as
        // it was and is not reported.
        load_history(patient, db);
    }
    apply_age_values(patient, today, values);
}

PatientLookup find_patient(TPatient& patient, const QString& id, Tdbform& db, PatientProcessValues& values,
                           const QDate& today, int* cdays)
{
    // A statement that cannot run gives Failed, never Missing.
    if (!db.run_sql(QStringLiteral("SELECT * FROM `adpatient` WHERE id = ?"), true, {id}, WorkQuery::temp3))
        return PatientLookup::Failed;
    QSqlQuery& q = db.query(WorkQuery::temp3);
    // An empty result counts as Missing only when the query holds no error; an error means the
    // read broke off, so it is Failed.
    if (!q.next())
        return q.lastError().isValid() ? PatientLookup::Failed : PatientLookup::Missing;
    // The record is taken out before load_patient, which runs its own history query on the tempp
    // work query of the same Tdbform.
    const QSqlRecord row = q.record();
    if (cdays)
        *cdays = row.value(QStringLiteral("cdays")).toInt();
    load_patient(patient, row, db, values, today);
    return PatientLookup::Found;
}

bool load_patient_by_id(TPatient& patient, const QString& id, Tdbform& db, PatientProcessValues& values,
                        const QDate& today, int* cdays)
{
    // Missing and Failed both give false, so callers of this form cannot tell an absent row from a
    // failed read.
    return find_patient(patient, id, db, values, today, cdays) == PatientLookup::Found;
}

namespace {
QVariantList card_values(const TPatient& p, std::optional<int> cdays)
{
    // A missing birth date is stored as the zero date, the column's own "no value".
    const QVariant birth = p.b_date.isValid() ? QVariant(p.b_date.toString(Qt::ISODate))
                                              : QVariant(QStringLiteral("0000-00-00"));
    // The order must match kCardAssignments placeholder by placeholder (27 values). namp is
    // written unpadded, and armcode is written from its short form, trimmed.
    QVariantList values{p.ncart, p.namp, birth, p.weight, p.height, p.sex, p.diagnoz, p.notes, p.icdfld, p.divfld,
                        p.catfld, p.quefld, p.innfld, p.armcode_s.trimmed(), p.visorcode,
                        p.sad_low, p.dad_low, p.pulse_low, p.sad_hi, p.dad_hi, p.pulse_hi,
                        p.c_sad_low, p.c_dad_low, p.c_pulse_low, p.c_sad_hi, p.c_dad_hi, p.c_pulse_hi};
    // cdays goes last, to fill the ", cdays=?" that card_assignments appends.
    if (cdays)
        values << *cdays;
    return values;
}

const QString kCardAssignments = QStringLiteral(
    "ncart=?, namp=?, b_date=?, weight=?, height=?, sex=?, diagnoz=?, notes=?, icdfld=?, divfld=?, catfld=?, "
    "quefld=?, innfld=?, armcode=?, visorcode=?, sad_low=?, dad_low=?, pulse_low=?, sad_hi=?, dad_hi=?, "
    "pulse_hi=?, c_sad_low=?, c_dad_low=?, c_pulse_low=?, c_sad_hi=?, c_dad_hi=?, c_pulse_hi=?");

QString card_assignments(std::optional<int> cdays)
{
    return cdays ? kCardAssignments + QStringLiteral(", cdays=?") : kCardAssignments;
}
}

bool insert_patient(Tdbform& db, TPatient& patient, std::optional<int> cdays)
{
    // patient.id changes only after the insert succeeds. On failure it keeps its old value and the
    // new key is not used.
    const QString id = new_key();
    if (!insert_patient_under(db, patient, id, cdays))
        return false;
    patient.id = id;
    return true;
}

bool insert_patient_under(Tdbform& db, const TPatient& patient, const QString& id, std::optional<int> cdays)
{
    // The id comes first, to fill the "id=?" placed before the card assignments.
    QVariantList values{id};
    values += card_values(patient, cdays);
    return db.run_sql(QStringLiteral("INSERT INTO `adpatient` SET id=?, ") + card_assignments(cdays), false, values);
}

bool update_patient(Tdbform& db, const TPatient& patient, std::optional<int> cdays)
{
    QVariantList values = card_values(patient, cdays);
    // The id is appended after all card values, for the WHERE placeholder.
    values << patient.id;
    return db.run_sql(QStringLiteral("UPDATE `adpatient` SET ") + card_assignments(cdays) + QStringLiteral(" WHERE id=?"),
                        false, values);
}

bool save_hw_entry(Tdbform& db, const QString& patientId, const HwEntry& entry)
{
    // An invalid date is refused before any statement runs.
    if (!entry.date.isValid())
        return false;
    // When a row for this patient and date already exists, the duplicate-key branch replaces its
    // height and weight instead of failing.
    return db.run_sql(QStringLiteral("INSERT INTO `hwhist` (hw_id, hw_date, hw_height, hw_weight) VALUES (?, ?, ?, ?) "
                                       "ON DUPLICATE KEY UPDATE hw_height = VALUES(hw_height), hw_weight = VALUES(hw_weight)"),
                        false, {patientId, entry.date.toString(Qt::ISODate), entry.height, entry.weight});
}

bool delete_hw_entry(Tdbform& db, const QString& patientId, const QDate& date)
{
    return db.run_sql(QStringLiteral("DELETE FROM `hwhist` WHERE hw_id=? AND hw_date=?"), false,
                        {patientId, date.toString(Qt::ISODate)});
}

bool read_hw_history(Tdbform& db, const QString& patientId, std::vector<HwEntry>& history)
{
    // Ordered by date: weight_on and height_on take the first entry on or after a date.
    if (!db.run_sql(QStringLiteral("SELECT hw_date, hw_height, hw_weight FROM `hwhist` WHERE hw_id = ? ORDER BY hw_date"),
                    true, {patientId}, WorkQuery::tempp))
        return false;
    QSqlQuery& q = db.query(WorkQuery::tempp);
    // Rows are collected in a local vector and replace history only after the loop. A SELECT that
    // fails returns before this point, so the old history stays.
    std::vector<HwEntry> entries;
    while (q.next())
        entries.push_back({q.value(0).toDate(), q.value(1).toInt(), q.value(2).toInt()});
    history = std::move(entries);
    return true;
}

}
