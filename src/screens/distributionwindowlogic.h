#pragma once

// The distribution window without the window: the chosen parameter with its minimum,
// maximum, mean and default interval, the check of the typed class count and interval, and
// the calculation with its failure message.

#include "analysis/distribution.h"
#include "analysis/tstatarray.h"

#include <QString>

namespace tv {

class DistributionWindowLogic {
public:
    explicit DistributionWindowLogic(const TStatArray& stat) : m_stat(stat) {}

    // Choosing a parameter: the shown minimum, maximum and mean (rounded to the step) and
    // the interval mean - sigma .. mean + sigma; the results are cleared.
    void choose(int parameter);
    int parameter() const { return m_parameter; }
    QString minText() const;
    QString maxText() const;
    QString meanText() const;
    QString fromText() const { return m_from; }
    QString tillText() const { return m_till; }
    // "(recommended" + long name + unit "units" line pieces.
    QString unitText() const;

    // "Calculate": the class count must be an integer from 0 to 29; unparsable bounds fall
    // back to the minimum and maximum. Empty message and the result on success.
    struct Outcome {
        QString message; // the failure shown to the user, empty on success
        DistributionResult result;
        double from = 0, till = 0;
    };
    Outcome calculate(const QString& classes, const QString& from, const QString& till);

    // Texts of the results panel.
    static QString verdict(const DistributionResult& r);

private:
    const TStatRec& rec() const { return m_stat.recs[static_cast<std::size_t>(m_parameter)]; }

    const TStatArray& m_stat;
    int m_parameter = 0;
    QString m_from, m_till;
};

} // namespace tv
