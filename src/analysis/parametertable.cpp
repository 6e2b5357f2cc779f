/*
 * A constant table of the 22 result parameters, each row's index equal to its position, with
 * read-only lookups over it by index and by English or Russian short code, plus the decimal count
 * of a row's display step. Nothing changes after compile time, so the lookups need no setup and
 * may be called in any order.
 */
#include "analysis/parametertable.h"

#include "analysis/legacytext.h"

#include <cmath>

namespace tv {

namespace {

constexpr std::array<ParameterInfo, kParameterCount> kTable{{
    {0, "SBP", "САД", "Systolic BP", "Systolic", "mmHg", 1, "maxk"},
    {1, "DBP", "ДАД", "Diastolic BP", "Diastolic", "mmHg", 1, "mink"},
    {2, "BPl", "БАД", "Lateral BP", "Lateral", "mmHg", 1, "p_si"},
    {3, "MAP", "СрАД", "Mean BP", "Art mean", "mmHg", 1, "p_m"},
    {4, "BPp", "ПАД", "Pulse BP", "Pulse", "mmHg", 1, "p_puls"},
    {5, "BPa", "СНАД", "BP acceleration", "BP acceleration", "mmHg/s", 1, "v_izgn"},
    {6, "BPstr", "УАД", "Stroke BP", "Stroke", "mmHg", 1, "p_break"},
    {7, "HR", "ЧСС", "Heart rate", "Heart rate", "1/m", 1, "m_p"},
    {8, "CO", "СВ", "Cardiac output", "Cardiac output", "L/m", 0.1, "mo"},
    {9, "CI", "СИ", "Cardiac index", "Cardiac index", "L/(m·sq.m)", 0.1, "si"},
    {10, "SV", "УО", "Stroke volume", "Stroke volume", "ml", 1, "uo"},
    {11, "SVI", "УИ", "Stroke volume index", "Stroke volume index", "ml/sq.m", 1, "ui"},
    {12, "VSS", "ОСВ", "Volumetric stroke speed", "Volumetric str. speed", "ml/s", 1, "osv"},
    {13, "LVSP", "МСЛЖ", "Left ventricular stroke power", "Left ventr. str. power", "W ", 0.1, "mslj"},
    {14, "EE", "РЭ", "Energy expense per 1 l CO per 1 min", "E. expense per 1 l CO", "W ", 0.1, "r_e"},
    {15, "BFV", "ЛСК", "Blood flow velocity", "Blood flow velocity", "cm/s", 1, "omega"},
    {16, "PWV", "СРПВ", "Pulse wave velocity", "Pulse wave velocity", "cm/s", 1, "cpw"},
    {17, "SVC", "ПСС", "Systemic vascular compliance", "Systemic vasc. compl.", "ml/mmHg", 0.01, "ccc"},
    {18, "SVR", "ОПСС", "Systemic vascular resistance", "Systemic vasc. resist.", "dyne·cm /s", 1, "pref"},
    {19, "SPVR", "УПСС", "Specific vascular resistance", "Specific vasc. resist.", "s.u.", 1, "f_upref"},
    {20, "FS", "ФС", "Functional state", "Functional state", "s.u.", 0.001, "fs"},
    {21, "BA ", "БВ", "Biological age", "Biological age", "years", 1, "ba"},
}};

} // namespace

const std::array<ParameterInfo, kParameterCount>& ParameterTable()
{
    return kTable;
}

const ParameterInfo& Parameter(int index)
{
    // at() throws std::out_of_range for an index outside 0 to 21 instead of reading past the
    // table.
    return kTable.at(static_cast<std::size_t>(index));
}

std::optional<int> ParameterByCode(std::string_view code)
{
    // The query is trimmed and lowered; English codes are trimmed too, so "BA " matches "ba",
    // while Russian codes are only lowered. An empty query finds nothing, and the first matching
    // row wins.
    const std::string wanted = Utf8Lower(Trim(code));
    if (wanted.empty())
        return std::nullopt;
    for (const ParameterInfo& p : kTable) {
        if (Utf8Lower(Trim(p.code)) == wanted || Utf8Lower(p.codeRu) == wanted)
            return p.index;
    }
    return std::nullopt;
}

int StepDecimals(double step)
{
    int decimals = 0;
    // Multiplies by 10 until the step is within 1e-9 of a whole number: 0.01 becomes 0.1, then
    // about 1, giving 2; a whole step gives 0, and the cap stops at 6 for steps that never settle.
    while (decimals < 6 && std::fabs(step - std::nearbyint(step)) > 1e-9) {
        step *= 10;
        ++decimals;
    }
    return decimals;
}

} // namespace tv
