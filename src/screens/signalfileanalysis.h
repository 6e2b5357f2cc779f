#pragma once

// Re-analysis of one signal file as the workstation reads back a stored
// measurement: sample pairs → packed mdata → decoded series → analysis,
// pulse contour and indices.

#include "analysis/measurementvalues.h"
#include "core/signalcodec.h"

#include <string>
#include <string_view>
#include <vector>

namespace tv {

// What the command line tells about the patient. Dates are day numbers.
struct PatientOptions {
    double birthDate = 0;  // 0: not given
    double measured = 0;   // date of the measurement
    double today = 0;      // the infant factor counts months of life up to today
    std::string sex;       // "M", "F" or empty
    double weight = 0;     // kg, 0: not given
    int height = 0;        // cm, 0: not given
    int age = -1;          // whole years; -1: from the birth date to today
};

// The result code of a record whose samples cannot be read back (its packed
// form is empty or beyond the decoding limit).
inline constexpr int kSamplesUnreadable = -1;

struct SignalFileResult {
    int code = 0;
    MeasurementValues values;        // the record as the caller keeps it (stored values on failure)
    std::vector<std::string> log;    // diagnostic lines of the systolic correction
    int32_t pressureMax = 0;         // `Max` of the pressure series as the analysis left it
};

SignalFileResult AnalyzeSignalBytes(std::string_view bytes, const PatientOptions& patient);
// The same for sample pairs already read (the import window scales their pressure first).
SignalFileResult AnalyzeSignalPairs(const std::vector<SamplePair>& pairs, const PatientOptions& patient);

} // namespace tv
