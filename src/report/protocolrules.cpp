/*
 * Turns parameter values into the protocol's printed texts and the sentences of its medical
 * conclusion. Numbers are rounded to each parameter's step from the parameter table, and "*"
 * replaces values that are zero, non-finite or implausibly small. Each sentence helper returns an
 * empty string when its condition fails, so callers can join the pieces directly.
 */
#include "report/protocolrules.h"

#include "analysis/arith.h"
#include "analysis/hemodynamicindices.h"
#include "analysis/normativeassessment.h"
#include "analysis/parametertable.h"
#include "analysis/roundtostep.h"
#include "core/translation.h"

#include <algorithm>
#include <cmath>

namespace tv {

namespace {

QString number_text(int parameter, double value)
{
    return QString::number(RoundToStep(parameter, value), 'f', StepDecimals(Parameter(parameter).step));
}

} // namespace

QString unit_text(int parameter)
{
    // The resistance's unit as a doctor writes it.
    if (parameter == kSVR)
        return QStringLiteral("dyn·s·cm⁻⁵");
    const std::string_view unit = Parameter(parameter).unit;
    return translate(QString::fromUtf8(unit.data(), static_cast<qsizetype>(unit.size()))).trimmed();
}

QString actual_text(int parameter, double value, double low, bool ageKnown)
{
    // Zero, NaN and infinities all print "*".
    if (value == 0 || !std::isfinite(value))
        return QStringLiteral("*");
    // With a normative low of 60, a value below 3 prints "*" when the age is known.
    if (ageKnown && value < 0.05 * low)
        return QStringLiteral("*");
    return number_text(parameter, value);
}

QString due_text(int parameter, double low, double high)
{
    if (low < 0.01)
        return QStringLiteral("*");
    return number_text(parameter, low) + QStringLiteral(" - ") + number_text(parameter, high);
}

int normal_scale_box(double value, double low, double high)
{
    // A 60 .. 80 range gives part = round(2000 / 4.1) = 488. A value of 70 gives ceil(1000 / 488)
    // = 3, 60 gives 0 and is clamped to 1, and 80 gives ceil(4.098) = 5. A reversed or NaN range
    // gives 0.
    const double part = Round((high - low) * 100 / 4.1);
    if (!(part > 0))
        return 0;
    const int box = static_cast<int>(std::ceil((value - low) * 100 / part));
    return std::clamp(box, 1, 5);
}

QString protocol_bp_category(int systolic, int diastolic)
{
    const int cs = SystolicClass(systolic);
    const int cd = DiastolicClass(diastolic);
    // A systolic class of 4 .. 6 prints degree cs − 3, that is 1 .. 3.
    if (cd < 3 && cs >= 4 && cs <= 6)
        return translate("Isolated systolic hypertension ") + QString::number(cs - 3) + translate(" deg");
    return translate(BpClassText(std::max(cs, cd)).c_str());
}

const char* year_word(int years)
{
    // 21 ends in 1 and gives " year"; 12 and 111 (last two 11) fall in 6 .. 20 and give " years ";
    // 23 gives " years".
    const int lastTwo = std::abs(years) % 100;
    const int last = lastTwo % 10;
    if (lastTwo >= 6 && lastTwo <= 20)
        return TV_TR_NOOP(" years ");
    if (last == 1)
        return TV_TR_NOOP(" year");
    if (last >= 2 && last <= 4)
        return TV_TR_NOOP(" years");
    return TV_TR_NOOP(" years ");
}

QString biological_age_sentence(int age, int biologicalAge)
{
    // Not told for children: the formula is an adult one.
    if (age < 18 || biologicalAge < 1)
        return {};
    return translate("Biological age") + QLatin1Char(' ') + QString::number(biologicalAge) + QLatin1Char(' ')
        + translate(year_word(biologicalAge)) + QStringLiteral(". ");
}

QString functional_state_sentence(double fs)
{
    // Rounding to three decimals before both the text lookup and the printed number keeps them in
    // agreement.
    const double rounded = Round(fs * 1000) / 1000.0;
    return translate("Functional state is") + translate(FunctionalStateText(rounded)) + QLatin1Char('(')
        + QString::number(rounded, 'f', 3) + QStringLiteral("). ");
}

double adaptation_index(double hr, double sbp, double dbp, double weight, int height, int age)
{
    // HR 70, SBP 120, DBP 80, weight 70, height 170 and age 40 give 2.48, printed as 2.5.
    const double a = 0.011 * Round(hr) + 0.014 * Round(sbp) + 0.008 * Round(dbp) + 0.009 * weight
        - 0.009 * height + 0.014 * age - 0.27;
    return Round(a * 10) / 10.0;
}

QString adaptation_sentence(double index)
{
    const char* text = AdaptationText(index);
    if (!*text)
        return {};
    return translate(text) + QStringLiteral(" (") + QString::number(index, 'f', 1) + QStringLiteral("). ");
}

int regulation_index(double dbp, double hr)
{
    const int h = Round(hr);
    // A heart rate that rounds to 0 returns 0 instead of dividing; DBP 80 with HR 72 gives
    // round(111.1) = 111.
    if (h == 0)
        return 0;
    return Round(static_cast<double>(Round(dbp)) / h * 100);
}

QString regulation_sentence(int index)
{
    // Non-positive indices never reach RegulationText and give no sentence.
    const char* text = index > 0 ? RegulationText(index) : "";
    if (!*text)
        return {};
    return translate(text) + QStringLiteral(" (") + QString::number(index) + QStringLiteral("). ");
}

} // namespace tv
