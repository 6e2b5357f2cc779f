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

// Computes every index into `parm`. `age` is the patient's current age in
// whole years (the output factors for children and infants). Stops after the
// pulse and stroke pressures when d_k is not positive, leaving the indices at 0.
IndexOutcome ComputeIndices(MeasurementValues& parm, int age, const IndexInputs& in);

} // namespace tv
