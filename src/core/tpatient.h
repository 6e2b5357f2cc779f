#pragma once

#include <QDate>
#include <QString>
#include <array>
#include <vector>

namespace tv {

// One entry of a patient's height/weight history (table `hwhist`).
struct HwEntry {
    QDate date;
    int height = 0;
    int weight = 0;
};

// The selected patient: one row of `adpatient` with its height and weight history.
struct TPatient {
    int messages_left = 0;
    int sad_low = 0, dad_low = 0, pulse_low = 0, sad_hi = 0, dad_hi = 0, pulse_hi = 0;
    // Critical limits; a limit of 0 takes no part in the critical test.
    int c_sad_low = 0, c_dad_low = 0, c_pulse_low = 0, c_sad_hi = 0, c_dad_hi = 0, c_pulse_hi = 0;
    int age_months = 0; // months beyond the whole years of age, set by age_on
    int transfers_to_add = 0, transfers = 0, transferred = 0;
    QString armcode_s;   // AWP code, at most 13 characters
    QString armcode_pad; // AWP code padded with blanks to 14 characters
    QString visorcode, innfld, catfld, quefld, divfld, icdfld;
    QString id = QStringLiteral("0"); // "0" means no patient
    QString ncart;
    QString namp;     // name, at most 28 characters (fixed-width printing)
    QString namp_pad; // name padded with blanks to 28 characters
    bool flag = false;
    QString sex;      // "М", "Ж", "M" or "W" after normalisation, empty when unknown
    int male = 0;
    int age = 0;      // whole years
    double weight = 0;
    int height = 0;
    std::vector<HwEntry> hw_history;
    QDate b_date;     // invalid when the row holds no birth date
    int num_m = 0;
    QString diagnoz, notes;
};

// Fixed-width forms of the name and the AWP code.
constexpr int kNameWidth = 28;
constexpr int kArmcodePadWidth = 14;
constexpr int kArmcodeWidth = 13;

void clear_patient(TPatient& patient);

// Upper-case form of a stored sex letter (Cyrillic or Latin); `male` follows from it.
QString normalise_sex(const QString& stored);
int male_of(const QString& normalisedSex);

// Whole years between the birth date and `date` (days / 365.25, truncated); also sets
// `age_months`. 0 when there is no birth date or it is not before `date`.
int age_on(TPatient& patient, const QDate& date);

// The weight (height) of the first history entry dated on or after `date`, else the current one.
double weight_on(const TPatient& patient, const QDate& date);
int height_on(const TPatient& patient, const QDate& date);

// Values the analysis and the storage read that depend on the loaded patient's age and sex.
struct PatientProcessValues {
    int referenceValue = 80;
    int infantMonths = 0;
    // Rounding step per parameter number (0 = the parameter is not rounded by a step).
    std::array<double, 23> roundingSteps{};
    PatientProcessValues();
};

// Sets the age- and sex-dependent values for `patient` (also for a cleared record).
void apply_age_values(const TPatient& patient, const QDate& today, PatientProcessValues& values);

}
