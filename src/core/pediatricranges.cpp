/*
 * Decides whether a child's blood-pressure ranges are swapped for pediatric ones. When they are,
 * it packs the child and the mean pressures into a PediatricRequest for PediatricPercentiles,
 * which rewrites the set in place.
 */
#include "core/pediatricranges.h"

#include "core/optiondata.h"
#include "core/xlsworkbook.h"

namespace tv {

bool pediatric_ranges_apply(const TOptionData& options, const PediatricChild& child)
{
    // Only a pediatric setting of exactly 1 counts, and an age of 0 or 18 leaves the adult ranges.
    return options.pediatric == 1 && child.ageKnown && child.age >= 1 && child.age <= 17;
}

std::string apply_pediatric_ranges(TMMax& set, const TOptionData& options, const std::filesystem::path& minmaxDir,
                                   const std::string& setName, const PediatricChild& child, int grade,
                                   double meanSystolic, double meanDiastolic, std::string* reportNote)
{
    std::string text;
    if (!pediatric_ranges_apply(options, child))
        return text;
    PediatricRequest request;
    request.pediatric = options.pediatric;
    request.minmaxDir = minmaxDir;
    request.setName = setName;
    request.age = child.age;
    request.male = child.male;
    request.height = child.height;
    request.meanSystolic = meanSystolic;
    request.meanDiastolic = meanDiastolic;
    PediatricPercentiles(grade, text, set, request, XlsWorkbook::opener(), reportNote);
    return text;
}

}
