/*
 * Builds the BP levels table from the assessment's own SystolicClass and DiastolicClass. For each
 * grade, range_of tries every whole pressure from 0 to 400 mmHg. It keeps the lowest and highest
 * pressure that give the grade and formats them as an open or closed range.
 */
#include "screens/bplevelslogic.h"

#include "analysis/normativeassessment.h"
#include "core/translation.h"

#include <functional>

namespace tv {

namespace {

// The pressures 0 .. 400 mmHg cover every grade's bounds.
constexpr int kHighest = 400;

QString range_of(int grade, const std::function<int(double)>& classOf)
{
    int lo = -1, hi = -1;
    // Only the first and last matching pressure are kept; pressures between them are not looked
    // at.
    for (int p = 0; p <= kHighest; ++p) {
        if (classOf(p) != grade)
            continue;
        if (lo < 0)
            lo = p;
        hi = p;
    }
    if (lo < 0)
        return QStringLiteral("-");
    // Open bottom: a grade matched from 0 to 99 prints "< 100". The lo == 0 test comes first, so a
    // grade matching every pressure prints "< 401".
    if (lo == 0)
        return QStringLiteral("< %1").arg(hi + 1);
    if (hi == kHighest)
        return QStringLiteral("> %1").arg(lo - 1);
    return QStringLiteral("%1 - %2").arg(lo).arg(hi);
}

}

QList<BpLevelRow> BpLevelsLogic::rows()
{
    QList<BpLevelRow> out;
    for (int grade = 1; grade <= 7; ++grade) {
        BpLevelRow r;
        r.grade = grade;
        r.text = translate(QString::fromStdString(BpClassText(grade)));
        r.systolic = range_of(grade, [](double s) { return SystolicClass(s); });
        r.diastolic = range_of(grade, [](double d) { return DiastolicClass(d); });
        out << r;
    }
    return out;
}

QString BpLevelsLogic::isolated_note()
{
    return translate("Isolated systolic hypertension") + QStringLiteral(": ")
        + translate("systolic grade 4 - 6 with a diastolic grade below 4");
}

}
