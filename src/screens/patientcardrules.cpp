/*
 * Checks a patient card before it is saved. missing_required lists the empty required fields.
 * validate folds that list into one message, then adds date, range, text-width and alarm-limit
 * problems in the order of the card's fields. body_changed decides whether a save adds a history
 * entry. validate_hw_entry applies the same height and weight ranges to one history entry but
 * returns only its first problem.
 */
#include "screens/patientcardrules.h"

#include "core/translation.h"

#include <array>
#include <cmath>

namespace tv {

QString card_sex_letter(bool male)
{
    return male ? QStringLiteral("М") : QStringLiteral("Ж");
}

namespace {

// One lower/upper pair of alarm limits with the caption of its message; a limit of 0 means the
// limit is not set.
struct LimitPair {
    const char* what;
    int low;
    int high;
};

// Column widths of `adpatient`: a longer text would be cut by the server.
struct TextLimit {
    const char* caption;
    // Points into the patient being validated, so the array must not outlive that patient.
    const QString* text;
    int width;
};

}

QStringList PatientCardRules::missing_required(const TPatient& p)
{
    QStringList missing;
    // A name of spaces alone counts as missing, matching the trim that saving applies.
    if (p.namp.trimmed().isEmpty())
        missing << translate("Name");
    if (!p.b_date.isValid())
        missing << translate("Date of birth");
    if (p.sex.isEmpty())
        missing << translate("Gender");
    if (p.height <= 0)
        missing << translate("Height");
    if (!(p.weight > 0))  // NaN is no weight either
        missing << translate("Weight");
    return missing;
}

QString PatientCardRules::required_caption(const QString& caption)
{
    return caption + QStringLiteral(" *");
}

bool PatientCardRules::body_changed(const TPatient& before, const TPatient& after)
{
    // Weight is compared in whole kilograms, so 70.4 against 70.0 is no change (70 and 70), while
    // 70.6 against 70.0 is a change (71 and 70); height is compared exactly.
    return before.height != after.height || std::lround(before.weight) != std::lround(after.weight);
}

QStringList PatientCardRules::validate(const PatientCard& card, const QDate& today)
{
    const TPatient& p = card.patient;
    QStringList problems;
    // All missing fields go into one message. The later checks skip invalid or zero values, so a
    // missing field is never reported twice.
    const QStringList missing = missing_required(p);
    if (!missing.isEmpty())
        problems << translate("Please fill in the required fields:") + QLatin1Char(' ')
                + missing.join(QStringLiteral(", "));
    if (p.b_date.isValid() && p.b_date > today)
        problems << translate("The date of birth lies in the future");
    if (p.b_date.isValid() && p.b_date.year() < 1900)
        problems << translate("The date of birth is before 1900");
    // A height of 0 is left to the required check; 15 gives the range message, while 20 and 260
    // pass.
    if (p.height > 0 && (p.height < kMinHeight || p.height > kMaxHeight))
        problems << translate("Height must be between %1 and %2 cm").arg(kMinHeight).arg(kMaxHeight);
    // NaN fails p.weight > 0, so a NaN weight is reported only as missing, never as out of range.
    if (p.weight > 0 && (p.weight < kMinWeight || p.weight > kMaxWeight || !std::isfinite(p.weight)))
        problems << translate("Weight must be between %1 and %2 kg").arg(kMinWeight).arg(kMaxWeight);

    // Widths of the columns: the record cuts the name and the AWP code only for printing.
    const std::array<TextLimit, 10> texts{{{"Name", &p.namp, 50},
                                           {"Document", &p.ncart, 15},
                                           {"Diagnosis", &p.diagnoz, 255},
                                           {"Information", &p.notes, 255},
                                           {"Division", &p.divfld, 30},
                                           {"Category", &p.catfld, 15},
                                           {"Queue", &p.quefld, 15},
                                           {"Disease code", &p.icdfld, 12},
                                           {"AWP code", &p.armcode_s, 15},
                                           {"Supervisor code", &p.visorcode, 34}}};
    // size() counts UTF-16 units: a name of 50 passes and one of 51 is reported.
    for (const TextLimit& t : texts)
        if (t.text->size() > t.width)
            problems << translate("%1 is longer than %2 characters").arg(translate(t.caption)).arg(t.width);

    const std::array<LimitPair, 6> limits{{{"Alarm limits of SBP", p.sad_low, p.sad_hi},
                                           {"Alarm limits of DBP", p.dad_low, p.dad_hi},
                                           {"Alarm limits of HR", p.pulse_low, p.pulse_hi},
                                           {"Critical limits of SBP", p.c_sad_low, p.c_sad_hi},
                                           {"Critical limits of DBP", p.c_dad_low, p.c_dad_hi},
                                           {"Critical limits of HR", p.c_pulse_low, p.c_pulse_hi}}};
    for (const LimitPair& l : limits) {
        // A negative limit gives only that message. A 0 on either side skips the order check, so
        // (0, 120) passes while (120, 120) fails.
        if (l.low < 0 || l.high < 0)
            problems << translate(l.what) + QStringLiteral(": ") + translate("a limit cannot be negative");
        else if (l.low > 0 && l.high > 0 && l.low >= l.high)
            problems << translate(l.what) + QStringLiteral(": ") + translate("the lower limit must be below the upper");
    }
    if (card.cdays < 0)
        problems << translate("The self-control period cannot be negative");
    return problems;
}

// Returns an empty string when the entry is valid. Unlike the card, an entry with a height or
// weight of 0 is reported as out of range here, not as missing.
QString validate_hw_entry(const HwEntry& e, const QDate& today)
{
    if (!e.date.isValid())
        return translate("Please enter a valid date");
    if (e.date > today)
        return translate("The date lies in the future");
    if (e.height < PatientCardRules::kMinHeight || e.height > PatientCardRules::kMaxHeight)
        return translate("Height must be between %1 and %2 cm")
            .arg(PatientCardRules::kMinHeight)
            .arg(PatientCardRules::kMaxHeight);
    if (e.weight < PatientCardRules::kMinWeight || e.weight > PatientCardRules::kMaxWeight)
        return translate("Weight must be between %1 and %2 kg")
            .arg(PatientCardRules::kMinWeight)
            .arg(PatientCardRules::kMaxWeight);
    return {};
}

}
