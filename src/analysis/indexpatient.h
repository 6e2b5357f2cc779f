#pragma once

// What the index computation needs to know about the patient, as plain values
// so that it reads neither the database nor the process-wide patient record.

#include "analysis/roundtostep.h"
#include "analysis/tindex.h"

#include <string>
#include <vector>

namespace tv {

// Dates are day numbers counted from 1899-12-30 (day 0), as the record keeps them.
int DayNumber(int year, int month, int day);
void CivilDate(int dayNumber, int& year, int& month, int& day);

// One row of the height/weight history.
struct HeightWeightEntry {
    double date = 0.0; // day number
    int height = 0;    // cm
    int weight = 0;    // kg
};

// The patient record as far as the indices read it.
struct PatientBody {
    double birthDate = 0.0;  // day number; 0 (or earlier) = not set
    std::string sex;         // the sex letter, UTF-8 ("M", "М", "Ж", "W", ...)
    double weight = 0.0;     // current weight, kg
    int height = 0;          // current height, cm
    std::vector<HeightWeightEntry> history; // in the order the database returned it
};

// Weight and height of the first history entry dated on or after d, else the
// current values.
double WeightAt(const PatientBody& p, double d);
int HeightAt(const PatientBody& p, double d);
// Whole years at d (0 without a birth date); months beyond them go to *months.
int AgeAt(const PatientBody& p, double d, int* months = nullptr);
// Whole years from the birth date to `today`; 0 without a birth date or when
// the birth date is not before today (the patient card's age).
int WholeYears(const PatientBody& p, double today);

// Male is М, м, M or m; a sex is known when the letter is one of
// F, M, W, f, m, w, Ж, М, м.
bool IsMale(const std::string& sex);
bool IsSexKnown(const std::string& sex);

// The inputs of the index computation beside the measurement itself.
struct IndexInputs {
    double weight = 0.0;    // WeightAt(d_m), kg
    int height = 0;         // HeightAt(d_m), cm
    int ageAt = 0;          // AgeAt(d_m), whole years
    std::string sex;        // sex letter
    double birthDate = 0.0; // day number, 0 = not set (infant output factor)
    double today = 0.0;     // day number of today (infant output factor)
    int preCapVal = 6;      // setting PreCapVal: half-width in % of the normal precapillary band
    StepTable steps = StepTable::Default(); // StepTable::ForAge(current age) as the patient loader sets it

    // A manual correction asks once for the auxiliary positions to be placed
    // again on the pressure series (cleared when served).
    bool* correctionRequest = nullptr;
    const TIndex* pressure = nullptr;

    // Everything above taken from the patient at the date of the measurement.
    static IndexInputs FromPatient(const PatientBody& p, double measured, double today, int currentAge);
};

} // namespace tv
