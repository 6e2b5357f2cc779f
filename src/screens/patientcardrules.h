#pragma once

#include "core/tpatient.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace tv {

// The patient card being edited: the record and its self-control period.
struct PatientCard {
    TPatient patient;
    int cdays = 0; // self-control period in days; 0 = none
};

// The sex letters the card stores ("М" male, "Ж" female, as the rest of the system writes them).
QString card_sex_letter(bool male);

// The card's rules, without the window. A card is saved only when `validate` finds nothing.
class PatientCardRules {
public:
    // Plausible ranges of the body measures (the analysis divides by them).
    static constexpr int kMinHeight = 20, kMaxHeight = 260;
    static constexpr int kMinWeight = 1, kMaxWeight = 400;

    // The messages of every problem of the card, in the order of the card's fields; empty
    // when it may be saved.
    static QStringList validate(const PatientCard& card, const QDate& today);
    // The required fields (name, birth date, sex, height, weight) that are missing.
    static QStringList missing_required(const TPatient& patient);
    // A caption marked as required ("Name *").
    static QString required_caption(const QString& caption);
    // True when height or weight differ: the history gets an entry for the day.
    static bool body_changed(const TPatient& before, const TPatient& after);
};

// Validation of one height/weight history entry.
QString validate_hw_entry(const HwEntry& entry, const QDate& today);

}
