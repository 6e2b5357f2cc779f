#pragma once

// The hemodynamic indices of one measurement, computed from its pressures,
// heart rate, envelope measures and the patient's age, sex, height and weight.

#include "analysis/indexpatient.h"
#include "analysis/measurementvalues.h"

namespace tv {

// English source texts of the class judgments; the interface translates them.
namespace IndexText {
inline constexpr const char* FsLow = " low ";
inline constexpr const char* FsBelowAverage = " below average ";
inline constexpr const char* FsAverage = " average ";
inline constexpr const char* FsAboveAverage = " above average ";
inline constexpr const char* FsHigh = " high ";
inline constexpr const char* RegVascular = "Vascular regulation type";
inline constexpr const char* RegCardioVascular = "Cardio-vascular regulation type";
inline constexpr const char* RegCardiac = "Cardiac regulation type";
inline constexpr const char* AdaptSatisfying = "Satisfying adaptation";
inline constexpr const char* AdaptStress = "Adaptation stress";
inline constexpr const char* AdaptNotSatisfying = "Adaptation not satisfying";
inline constexpr const char* AdaptShock = "Adaptation shock";
inline constexpr const char* PrecapNormal = "Precapillary state corresponds to CO";
inline constexpr const char* PrecapLessDilated = "Precapillary dilation is less than normal";
inline constexpr const char* PrecapMoreDilated = "Precapillary dilation is greater than normal";
} // namespace IndexText

// The class texts of the three judgements, shared by the indices of one measurement and
// the protocol of several: the functional-state level (" low " .. " high ", by
// 0.375 / 0.525 / 0.675 / 0.825), the adaptation level (rounded to 0.1; empty for one
// that falls between the classes) and the regulation index (empty for exactly 90).
const char* FunctionalStateText(double fs);
const char* AdaptationText(double level);
const char* RegulationText(int index);

struct IndexOutcome {
    // False when an exception (a division by zero, a value out of range) ended
    // the computation: the values computed so far stay, and the review window
    // marks the measurement as not valid.
    bool completed = true;
    // The patient's two computed ages, Round(H1) and Round(ba); set only when
    // the biological age was computed (the record has a patient weight and a
    // cardiac output).
    bool patientAgesSet = false;
    int hemodynamicAge = 0;
    int biologicalAge = 0;
};

// Body surface area, m²: 0 without a weight, the weight-only formula without a
// height, else 0.007184 × W^0.423 × H^0.725 (exponent 0.423 as it always was).
double BodySurfaceArea(double weight, int height);
double BodySurfaceArea(const IndexInputs& in);

// The flow scaled to the body surface: by BSA / 2 above 2 m², by BSA / 1.8
// when positive and below 1.8 m², unchanged in between (and at 2 and 1.8).
double ScaleFlowToBodySurface(double flow, double bsa);

// The corrections of the cardiac output for the mean pressure, school age,
// adolescent boys and infants (age 0 with a birth date: by the month of life),
// applied one after another in that order.
double ApplyOutputFactors(double mo, int p_m, int age, bool male, double birthDate, double today);

// The precapillary state from parm.si, parm.p_m and parm.map_prop: the actual
// and proper specific resistance, the band of ±preCapVal % and the deviation
// and text. Without a known sex, a mean pressure or a cardiac index the text
// is empty and precap_dev is left as it was.
void PrecapillaryState(MeasurementValues& parm, const IndexInputs& in);

// The proper mean pressure by sex and age (any sex other than male takes the
// female rule).
double ProperMeanPressure(bool male, int age);

// Computes every index into `parm`. `age` is the patient's current age in
// whole years (the output factors for children and infants). Stops after the
// pulse and stroke pressures when d_k is not positive, leaving the indices at 0.
IndexOutcome ComputeIndices(MeasurementValues& parm, int age, const IndexInputs& in);

} // namespace tv
