/*
 * Fits a normative set to one patient and grades measured values against it. AdaptSetToPatient
 * sets the MAP band around the proper mean pressure and scales the CO and SV rows from their index
 * rows by the body surface. AdaptResistanceRanges derives the SVR and SPVR rows from the MAP row
 * as it stands. DeviationText, BpGrade and HemodynamicType then word a judgement.
 */
#include "analysis/normativeassessment.h"

#include "analysis/arith.h"
#include "analysis/hemodynamicindices.h"
#include "analysis/parametertable.h"

#include <algorithm>
#include <cmath>

namespace tv {

void AdaptSetToPatient(TMMax& set, double bsa, double mapProper)
{
    // A proper MAP of 90 gives Round(84.6) = 85 .. Round(95.4) = 95.
    if (TMMaxRow* map = set.row(kMAP); map && mapProper > 0 && mapProper < 1e6) {
        map->Min = Round(0.94 * mapProper);
        map->Max = Round(1.06 * mapProper);
    }
    // The test is written as !(bsa > 0), so a NaN surface also returns here.
    if (!(bsa > 0) || bsa > 100)
        return;
    // Rows from a damaged file may hold values no integer can take; those stay.
    try {
        const TMMaxRow* ci = set.row(kCI);
        if (TMMaxRow* co = set.row(kCO); co && ci) {
            // Both limits are computed before either is stored, so a throwing Round leaves the row
            // whole. Example: CI 2.5 .. 4.0 with BSA 1.8 gives CO 4.5 .. 7.2, kept to one decimal.
            const double lo = Round(ci->Min * bsa * 10) / 10.0;
            const double hi = Round(ci->Max * bsa * 10) / 10.0;
            co->Min = lo;
            co->Max = hi;
        }
    } catch (const AnalysisError&) {
    }
    try {
        const TMMaxRow* svi = set.row(kSVI);
        if (TMMaxRow* sv = set.row(kSV); sv && svi) {
            const int lo = Round(svi->Min * bsa);
            const int hi = Round(svi->Max * bsa);
            sv->Min = lo;
            sv->Max = hi;
        }
    } catch (const AnalysisError&) {
    }
}

void AdaptSetToPatient(TMMax& set, MeasurementValues& parm, const IndexInputs& in)
{
    parm.pat_weight = in.weight;
    parm.pat_height = in.height;
    parm.bsa = BodySurfaceArea(in);
    // map_prop is used as it stands, so a 0 there leaves the MAP row unchanged.
    AdaptSetToPatient(set, parm.bsa, parm.map_prop);
}

void AdaptResistanceRanges(TMMax& set, double co, double ci)
{
    const TMMaxRow* map = set.row(kMAP);
    if (!map)
        return;
    // A limit that cannot be an integer (a near-zero divisor) leaves the row as it was.
    try {
        if (TMMaxRow* svr = set.row(kSVR); svr && co != 0 && std::isfinite(co)) {
            // With MAP 85 and CO 5: 85 × 1.333 × 60 / 5 = 1359.66, stored as 1360.
            const int lo = Round(map->Min * 1.333 * 60 / co);
            const int hi = Round(map->Max * 1.333 * 60 / co);
            svr->Min = lo;
            svr->Max = hi;
        }
    } catch (const AnalysisError&) {
    }
    try {
        if (TMMaxRow* spvr = set.row(kSPVR); spvr && ci != 0 && std::isfinite(ci)) {
            const int lo = Round(map->Min / ci);
            const int hi = Round(map->Max / ci);
            spvr->Min = lo;
            spvr->Max = hi;
        }
    } catch (const AnalysisError&) {
    }
}

std::string DeviationText(TMMax& set, int i, double v, double max, double min)
{
    try {
        TMMaxRow* row = set.row(i);
        if (!row || !std::isfinite(v) || !std::isfinite(max) || !std::isfinite(min))
            return "*";
        // A value within 0.5 % of a limit becomes that limit in the row. The tests below still use
        // the max passed in, so max 120 and v 120.5 land above it, round to 0 % and read "Normal".
        if (v > 0 && min > 0 && max > 0) {
            if (std::fabs(v - max) / max < 0.005)
                row->Max = v;
            if (std::fabs(v - min) / min < 0.005)
                row->Min = v;
        }
        if (v >= min) {
            if (v <= max)
                return "Normal";
            if (max <= 0)
                return "*";
            const int p = Round((v - max) / max * 100);
            return p == 0 ? "Normal" : "Deviation: +" + std::to_string(p) + " %";
        }
        if (v < 0.01 * min || min <= 0)
            return "*";
        // Example: min 60 and v 54 give -10, shown as "Deviation: -10 %".
        const int p = Round((v - min) * 100 / min);
        return p == 0 ? "Normal" : "Deviation: " + std::to_string(p) + " %";
    } catch (const AnalysisError&) {
        return "*";
    }
}

int SystolicClass(double s)
{
    // 180 itself is class 5. A value below 100 gives 7, the highest number, so in BpGrade's max,
    // hypotension outranks every other class.
    if (s > 180) return 6;
    if (s >= 160) return 5;
    if (s >= 140) return 4;
    if (s >= 130) return 3;
    if (s >= 120) return 2;
    if (s >= 100) return 1;
    return 7;
}

int DiastolicClass(double d)
{
    if (d > 110) return 6;
    if (d >= 100) return 5;
    if (d >= 90) return 4;
    if (d >= 85) return 3;
    if (d >= 80) return 2;
    if (d >= 60) return 1;
    return 7;
}

std::string BpClassText(int cls)
{
    switch (cls) {
    case 1: return "BP Optimal";
    case 2: return "BP Normal";
    case 3: return "BP High normal";
    case 4: return "Hypertension I deg.";
    case 5: return "Hypertension II deg.";
    case 6: return "Hypertension III deg.";
    case 7: return "Hypotension";
    default: return {};
    }
}

std::string BpGrade(double s, double d)
{
    const int cs = SystolicClass(s);
    const int cd = DiastolicClass(d);
    // 150/80 gives classes 4 and 2 and the text "Isolated systolic hypertension 1 deg"; 150/55 has
    // cd = 7 and reads "Hypotension".
    if (cd < 4 && cs >= 4 && cs <= 6)
        return "Isolated systolic hypertension " + std::to_string(cs - 3) + " deg";
    return BpClassText(std::max(cs, cd));
}

std::string HemodynamicType(const TMMax& set, double ci, double svr, double co)
{
    const TMMaxRow* coRow = set.row(kCO);
    const TMMaxRow* svrRow = set.row(kSVR);
    const TMMaxRow* ciRow = set.row(kCI);
    std::string type;
    // A zero value is a missing one: without both values (and their ranges) the
    // type comes from the cardiac index alone, or is not given.
    if (coRow && svrRow && co > 0 && svr > 0 && coRow->Max > 0 && svrRow->Max > 0) {
        // A later match overwrites an earlier one, and one of the checks always matches; only the
        // SVR upper limit is consulted.
        const bool coWithin = co >= coRow->Min && co <= coRow->Max;
        if (coWithin && svr <= svrRow->Max)
            type = "Eukinetic hemodynamics";
        if (co > coRow->Max && svr > svrRow->Max)
            type = "Mixed-type hemodynamics";
        if (co > coRow->Max && svr <= svrRow->Max)
            type = "Hyperkinetic hemodynamics";
        if (co <= coRow->Max && svr > svrRow->Max)
            type = "Hypokinetic hemodynamics";
        if (co < coRow->Min && svr <= svrRow->Max)
            type = "Hypokinetic hemodynamics";
    }
    if (type.empty() && ci > 0 && ciRow) {
        const double span = ciRow->Max - ciRow->Min;
        // A CI range of 2.5 .. 4.2 gives t1 = 3.1 and t2 = 3.6, so a CI of 3.0 reads hypokinetic.
        const double t1 = Round((ciRow->Min + span * 0.33) * 10) / 10.0;
        const double t2 = Round((ciRow->Min + span * 0.67) * 10) / 10.0;
        if (ci < t1)
            type = "Hypokinetic hemodynamics";
        else if (ci > t2)
            type = "Hyperkinetic hemodynamics";
        else
            type = "Eukinetic hemodynamics";
    }
    if (type.empty())
        type = "Data needed to estimate hemodynamics";
    return type;
}

} // namespace tv
