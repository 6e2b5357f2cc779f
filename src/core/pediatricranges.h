#pragma once

#include "analysis/pediatricpercentiles.h"

#include <filesystem>
#include <string>

namespace tv {

struct TOptionData;

// A child's data as the pediatric ranges need it.
struct PediatricChild {
    int age = 0;            // whole years
    bool ageKnown = false;  // false without a birth date
    int male = 0;           // 1 for a male patient
    double height = 0.0;    // cm
};

// Whether a child's ranges are replaced: the settings ask for it (`pediatric` 1) and the
// patient is 1 to 17 whole years old.
bool pediatric_ranges_apply(const TOptionData& options, const PediatricChild& child);

// The pediatric replacement of `set`'s systolic and diastolic ranges from the set's
// percentile workbook, where pediatric_ranges_apply says so. The protocol, the statistics
// and "To device" all go through here so that they judge a child by the same bounds. Grade 1 also classes the
// mean pressures. Returns the class text (empty when nothing was replaced); `reportNote`
// as PediatricPercentiles gives it.
std::string apply_pediatric_ranges(TMMax& set, const TOptionData& options, const std::filesystem::path& minmaxDir,
                                   const std::string& setName, const PediatricChild& child, int grade = 0,
                                   double meanSystolic = 0.0, double meanDiastolic = 0.0,
                                   std::string* reportNote = nullptr);

}
