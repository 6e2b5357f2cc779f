#pragma once

// The base-selection window of the dynamic protocol ("Choose measurements for averaging as
// a base") without its widgets: the check-list lines, and what "Protocol" makes of the
// checked ones.

#include "analysis/parametertable.h"
#include "core/tparm.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>

namespace tv {

class BaseSelectionLogic {
public:
    static constexpr int kMaxCompared = 12;

    // `listed`: the patient's measurements in list order, with their stored values;
    // `selection`: the keys of the measurement selection. With at least two selected only
    // those are offered, else all of them.
    BaseSelectionLogic(const QList<TParm>& listed, const QStringList& selection);

    static QString caption() { return QStringLiteral("Choose measurements for averaging as a base"); }
    static QString too_many() { return QStringLiteral("Please select up to 12 measurements"); }

    // One line per offered measurement: its number right-aligned in 4 characters, then the
    // date, time, SBP/DBP and heart rate, separated by blanks.
    QStringList lines() const;
    const QList<TParm>& offered() const { return m_offered; }

    struct Outcome {
        bool accepted = false; // false: show `message` and close with Cancel
        QString message;
        std::array<double, kParameterCount> base{};
        QList<TParm> baseMeasurements;
        QList<TParm> compared; // the offered ones not checked, in list order
    };
    // "Protocol" with the lines `checked` (0-based) ticked; none ticked takes the first.
    Outcome choose(QList<int> checked) const;

private:
    QList<TParm> m_offered;
};

// The base: the first measurement's values, each further one merged as
// base = (base + value) / 2 (a running pairwise mean, not the mean of all), then each
// rounded to its parameter's step.
std::array<double, kParameterCount> running_pairwise_base(const QList<TParm>& baseMeasurements);

}
