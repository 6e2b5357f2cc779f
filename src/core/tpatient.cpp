/*
 * Resets a patient record, normalises the stored sex letter, derives age, weight and height for a
 * given date, and sets the reference value and rounding steps that depend on age. apply_age_values
 * reads patient.age, which age_on sets, so age_on is called first for the result to match the
 * date.
 */
#include "core/tpatient.h"

#include <cmath>

namespace tv {

void clear_patient(TPatient& patient)
{
    // Fields not listed here, such as the birth date, keep their values.
    patient.id = QStringLiteral("0");
    patient.namp.clear();
    patient.namp_pad.clear();
    patient.num_m = 0;
    patient.ncart.clear();
    patient.diagnoz.clear();
    patient.notes.clear();
    patient.flag = false;
}

QString normalise_sex(const QString& stored)
{
    if (stored.isEmpty())
        return stored;
    // Only the first character counts: "male" gives "M", and an unknown letter is returned alone,
    // unchanged.
    const QChar c = stored.at(0);
    switch (c.unicode()) {
    case 0x043C: return QStringLiteral("М"); // м
    case 0x0436: return QStringLiteral("Ж"); // ж
    case 'm': return QStringLiteral("M");
    case 'w': return QStringLiteral("W");
    default: return QString(c);
    }
}

int male_of(const QString& s)
{
    return (s == QStringLiteral("M") || s == QStringLiteral("М")) ? 1 : 0;
}

namespace {
// Whole days between the birth date and `date`; negative or no birth date gives -1.
qint64 days_since_birth(const QDate& birth, const QDate& date)
{
    if (!birth.isValid() || !date.isValid())
        return -1;
    // Day 0 of the old date arithmetic; a birth date not after it counts as missing.
    if (birth <= QDate(1899, 12, 30))
        return -1;
    return birth.daysTo(date);
}
}

int age_on(TPatient& patient, const QDate& date)
{
    const qint64 days = days_since_birth(patient.b_date, date);
    if (days <= 0) {
        patient.age = 0;
        patient.age_months = 0;
        return 0;
    }
    // A year is 365.25 days and a month 30 days: 400 days give 1 year and trunc(34.75 / 30) = 1
    // month, while 365 days give 0 years and 12 months.
    const int years = static_cast<int>(std::trunc(static_cast<double>(days) / 365.25));
    const double rest = static_cast<double>(days) - years * 365.25;
    patient.age = years;
    patient.age_months = static_cast<int>(std::trunc(rest / 30.0));
    return years;
}

double weight_on(const TPatient& patient, const QDate& date)
{
    // Takes the first entry in list order dated on or after `date`, and falls back to the current
    // weight when there is none.
    for (const HwEntry& e : patient.hw_history)
        if (e.date.isValid() && e.date >= date)
            return e.weight;
    return patient.weight;
}

int height_on(const TPatient& patient, const QDate& date)
{
    for (const HwEntry& e : patient.hw_history)
        if (e.date.isValid() && e.date >= date)
            return e.height;
    return patient.height;
}

PatientProcessValues::PatientProcessValues()
{
    roundingSteps[5] = 1;
    roundingSteps[8] = 0.1;
    roundingSteps[9] = 0.1;
    roundingSteps[10] = 1;
    roundingSteps[11] = 1;
    roundingSteps[12] = 1;
    roundingSteps[13] = 0.1;
    roundingSteps[14] = 0.1;
    roundingSteps[17] = 0.01;
    roundingSteps[20] = 0.001;
}

void apply_age_values(const TPatient& patient, const QDate& today, PatientProcessValues& values)
{
    values.referenceValue = 80;
    // Men get 80 below 30, 85 from 30 and 90 from 55; everyone else gets 80 below 35 and 85 from
    // 35.
    if (patient.male == 1) {
        if (patient.age >= 55)
            values.referenceValue = 90;
        else if (patient.age >= 30)
            values.referenceValue = 85;
    } else if (patient.age >= 35) {
        values.referenceValue = 85;
    }
    if (patient.age == 0) {
        // The age difference is read as a date counted from day 0 (30.12.1899), and its
        // month is taken, as the program always did: 45 days gives February, 0 days December.
        const qint64 days = (patient.b_date.isValid() && today.isValid()) ? patient.b_date.daysTo(today) : 0;
        values.infantMonths = QDate(1899, 12, 30).addDays(days).month();
    }
    // Under one year, the steps at indexes 8, 10, 11 and 13 are ten times finer; the other indexes
    // keep the constructor's values.
    const bool infant = patient.age < 1;
    values.roundingSteps[8] = infant ? 0.01 : 0.1;
    values.roundingSteps[10] = infant ? 0.1 : 1;
    values.roundingSteps[11] = infant ? 0.1 : 1;
    values.roundingSteps[13] = infant ? 0.01 : 0.1;
}

}
