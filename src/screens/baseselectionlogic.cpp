/*
 * Turns the patient's measurements into the check-list of the base-selection window. The
 * constructor fixes the offered list. lines() numbers it from 1, while choose() takes 0-based
 * indices into the same list, splits it into base and compared measurements and merges the base
 * ones with running_pairwise_base.
 */
#include "screens/baseselectionlogic.h"

#include "analysis/parametervalues.h"
#include "analysis/roundtostep.h"

#include <algorithm>

namespace tv {

BaseSelectionLogic::BaseSelectionLogic(const QList<TParm>& listed, const QStringList& selection)
{
    // A selection of only one key counts as none, so every listed measurement is offered, in list
    // order.
    for (const TParm& m : listed)
        if (selection.size() < 2 || selection.contains(m.id_m))
            m_offered.append(m);
}

QStringList BaseSelectionLogic::lines() const
{
    QStringList out;
    int n = 0;
    for (const TParm& m : m_offered) {
        ++n;
        const QDate date = date_of_day_number(m.d_m);
        out << QString::number(n).rightJustified(4) + QLatin1Char(' ')
                + (date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString()) + QLatin1Char(' ')
                + m.time + QLatin1Char(' ') + QString::number(m.maxk) + QLatin1Char('/') + QString::number(m.mink)
                + QLatin1Char(' ') + QString::number(m.m_p);
    }
    return out;
}

BaseSelectionLogic::Outcome BaseSelectionLogic::choose(QList<int> checked) const
{
    Outcome o;
    // Out-of-range indices are dropped first, so ticks that are all invalid fall back to the first
    // line, as no ticks do.
    checked.erase(std::remove_if(checked.begin(), checked.end(),
                                 [this](int i) { return i < 0 || i >= m_offered.size(); }),
                  checked.end());
    // Nothing offered gives the default Outcome: not accepted, and the message is empty.
    if (m_offered.isEmpty())
        return o;
    if (checked.isEmpty())
        checked << 0;
    std::sort(checked.begin(), checked.end());
    // std::unique only removes adjacent repeats, hence the sort first; a line ticked twice counts
    // once.
    checked.erase(std::unique(checked.begin(), checked.end()), checked.end());
    for (int i = 0; i < m_offered.size(); ++i) {
        if (checked.contains(i))
            o.baseMeasurements.append(m_offered[i]);
        else
            o.compared.append(m_offered[i]);
    }
    o.base = running_pairwise_base(o.baseMeasurements);
    // The split and the base are filled even when rejected; for example, 15 offered with 2 ticked
    // leaves 13 compared, over 12.
    if (o.compared.size() > kMaxCompared) {
        o.message = too_many();
        return o;
    }
    o.accepted = true;
    return o;
}

std::array<double, kParameterCount> running_pairwise_base(const QList<TParm>& list)
{
    std::array<double, kParameterCount> base{};
    for (int k = 0; k < list.size(); ++k) {
        const ParameterValues v = ParameterValuesOf(list[k]);
        for (std::size_t i = 0; i < base.size(); ++i)
            base[i] = k == 0 ? v[i] : (base[i] + v[i]) / 2;
    }
    for (int i = 0; i < kParameterCount; ++i)
        base[static_cast<std::size_t>(i)] = RoundToStep(i, base[static_cast<std::size_t>(i)]);
    return base;
}

}
