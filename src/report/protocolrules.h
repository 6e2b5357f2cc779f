#pragma once

// The rules by which the examination protocol turns values into its printed texts: the
// cells of a result row and the sentences of the medical conclusion. English source texts;
// the protocol translates them when it prints.

#include "analysis/tmmax.h"

#include <QString>

namespace tv {

// A parameter's unit as printed, translated.
QString unit_text(int parameter);

// "Actual": the value rounded to the parameter's step; "*" when it is 0, and when the
// patient's age is known and the value is below 5 % of the normative low.
QString actual_text(int parameter, double value, double low, bool ageKnown);
// "Working(Due)": low + " - " + high at the parameter's step; "*" when low is below 0.01.
QString due_text(int parameter, double low, double high);
// Box 1 .. 5 of the five-box scale beside a "Normal" estimation: the value's place in the
// range cut into 4.1 equal parts; 0 when the range is empty.
int normal_scale_box(double value, double low, double high);

// The blood-pressure category of the conclusion: the larger of the two classes, or the
// isolated systolic text when the systolic class is 4 .. 6 and the diastolic pressure is
// within the normal classes (1, 2). A diastolic pressure of 85 .. 89 (class 3) with a
// systolic of 140 and more is graded by the larger class ("Hypertension I deg.").
QString protocol_bp_category(int systolic, int diastolic);

// " year" for numbers ending in 1, " years" for those ending in 2 .. 4, otherwise (and
// for 6 .. 20) " years " (the catalogues give each its own grammatical form).
const char* year_word(int years);

// Pieces of the medical conclusion, each with its closing ". " (empty when its
// condition does not hold).
QString biological_age_sentence(int age, int biologicalAge);
QString functional_state_sentence(double fs);
// Adaptation index from the means (HR, SBP, DBP rounded to whole numbers), rounded to 0.1.
double adaptation_index(double hr, double sbp, double dbp, double weight, int height, int age);
QString adaptation_sentence(double index);
// Regulation index round(round(DBP) / round(HR) * 100); 0 without a heart rate.
int regulation_index(double dbp, double hr);
QString regulation_sentence(int index);

} // namespace tv
