/*
 * Turns the statistics record of the chosen parameter into the window's texts and runs the
 * distribution calculation on it. All texts and calculate() read rec(), the record at m_parameter,
 * which starts at parameter 0 until choose() picks another. calculate() checks the typed class
 * count, fills a DistributionRequest from the record and the checked inputs, and returns any
 * failure as a message in the Outcome.
 */
#include "screens/distributionwindowlogic.h"

#include "analysis/parametertable.h"
#include "analysis/roundtostep.h"
#include "core/translation.h"

namespace tv {

namespace {

QString number(int p, double v)
{
    // Rounds to the parameter's step and prints with as many decimals as the step has, so every
    // shown value matches that step.
    return QString::number(RoundToStep(p, v), 'f', StepDecimals(Parameter(p).step));
}

}

void DistributionWindowLogic::choose(int parameter)
{
    // An out-of-range parameter leaves the previous choice and its interval texts unchanged.
    if (parameter < 0 || parameter >= kParameterCount)
        return;
    m_parameter = parameter;
    m_from = number(parameter, rec().mean - rec().sigma);
    m_till = number(parameter, rec().mean + rec().sigma);
}

QString DistributionWindowLogic::minText() const
{
    return number(m_parameter, rec().min);
}

QString DistributionWindowLogic::maxText() const
{
    return number(m_parameter, rec().max);
}

QString DistributionWindowLogic::meanText() const
{
    return number(m_parameter, rec().mean);
}

QString DistributionWindowLogic::unitText() const
{
    const std::string_view u = Parameter(m_parameter).unit;
    return QString::fromUtf8(u.data(), static_cast<qsizetype>(u.size()));
}

DistributionWindowLogic::Outcome DistributionWindowLogic::calculate(const QString& classes, const QString& from,
                                                                    const QString& till)
{
    Outcome o;
    bool ok = false;
    // Trimming lets " 12 " pass, while "12.5" or an empty field fails the integer parse and gets
    // the first message.
    const int k = classes.trimmed().toInt(&ok);
    if (!ok) {
        o.message = QStringLiteral("Корректно введите число классов");
        return o;
    }
    if (k > 29 || k < 0) {
        o.message = QStringLiteral("Введите число классов, меньшее 30 и большее нуля");
        return o;
    }
    bool fromOk = false, tillOk = false;
    o.from = from.trimmed().toDouble(&fromOk);
    o.till = till.trimmed().toDouble(&tillOk);
    // An unparsable bound is not an error: "abc" as the lower bound becomes the record's minimum,
    // and the value used is returned in the Outcome so the window can show it.
    if (!fromOk)
        o.from = rec().min;
    if (!tillOk)
        o.till = rec().max;
    DistributionRequest rq;
    rq.values = rec().values;
    rq.sigma = rec().sigma;
    rq.parameter = m_parameter;
    rq.classes = k;
    rq.from = o.from;
    rq.till = o.till;
    o.result = ComputeDistribution(rq);
    // On a failed calculation the result is still returned with the message.
    if (!o.result.ok)
        o.message = QStringLiteral("Не удалось рассчитать показатели. Попробуйте изменить количество интервалов");
    return o;
}

QString DistributionWindowLogic::verdict(const DistributionResult& r)
{
    return r.normal() ? QStringLiteral(TV_TR_NOOP("Difference with normal distribution is non-significant (P=0.95)"))
                      : QStringLiteral(TV_TR_NOOP("Difference with normal distribution is significant (P=0.95)"));
}

} // namespace tv
