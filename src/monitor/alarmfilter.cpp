/*
 * Evaluates alarm-filter rows against one channel's 22 current values and reports whether the
 * filter holds, along with a text of the limits that were crossed. Each row is parsed, compared
 * and folded into the running result in the same pass. The order of the rows therefore decides the
 * grouping: rows A, B, C with AND then OR read as (A AND B) OR C.
 */
#include "monitor/alarmfilter.h"

#include "analysis/parametertable.h"
#include "monitor/channelstatistics.h"

namespace tv {

namespace {

enum Operator { More = 0, Less = 1, Equals = 2, NotEqual = 3 };

QString value_text(double v)
{
    return shortest_number_text(v);
}

} // namespace

AlarmJudgement judge_alarm_filter(const QList<TXFilter>& rows, const std::array<double, 22>& current)
{
    AlarmJudgement j;
    bool first = true;
    for (const TXFilter& row : rows) {
        bool truth = false;
        bool ok = false;
        double x = row.value.trimmed().toDouble(&ok);
        // A value with a decimal comma, such as "1,5", fails the first parse and reads as 1.5
        // here; text that still does not parse leaves ok false, so the row is false.
        if (!ok) {
            QString comma = row.value.trimmed();
            x = comma.replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        }
        const bool parameter = row.field >= 0 && row.field < kParameterCount;
        if (ok && parameter) {
            const double v = current[static_cast<size_t>(row.field)];
            switch (row.oper) {
            case More: truth = v > x; break;
            case Less: truth = v < x; break;
            case Equals: truth = v == x; break;
            case NotEqual: truth = v != x; break;
            default: truth = false;
            }
            // Only a crossed More or Less limit adds a line; Equals and NotEqual rows count toward
            // matched but write no text.
            if (truth && (row.oper == More || row.oper == Less))
                j.text += QString::fromLatin1(Parameter(row.field).code.data(),
                                              static_cast<qsizetype>(Parameter(row.field).code.size()))
                              .trimmed()
                          + QLatin1Char(' ') + value_text(v) + (row.oper == More ? QLatin1String(" > ") : QLatin1String(" < "))
                          + value_text(x) + QLatin1String("\n\r");
        }
        // The first row sets the result outright, whatever its connector, so an empty list returns
        // matched false and empty text.
        if (first) {
            j.matched = truth;
            first = false;
        } else if (row.connector == 0 && row.oper >= More && row.oper <= NotEqual) {
            j.matched = j.matched && truth;
        } else {
            j.matched = j.matched || truth;
        }
    }
    return j;
}

} // namespace tv
