// The base-selection window of the dynamic protocol: which measurements it offers, the
// running pairwise mean of the checked ones, and the limit of 12 compared.
#include "analysis/parametertable.h"
#include "screens/baseselectionlogic.h"

#include <gtest/gtest.h>

using namespace tv;

namespace {

QList<TParm> measurements(int n)
{
    QList<TParm> list;
    for (int i = 0; i < n; ++i) {
        TParm m;
        m.id_m = QStringLiteral("m%1").arg(i + 1);
        m.d_m = day_number(QDate(2026, 1, 1).addDays(i));
        m.time = QStringLiteral("08:00");
        m.maxk = 100 + 20 * i;
        m.mink = 70;
        m.m_p = 60 + i;
        m.mo = 4.0 + 0.25 * i;
        list << m;
    }
    return list;
}

} // namespace

TEST(BaseSelection, RunningPairwiseMeanOfTheCheckedOnes)
{
    const BaseSelectionLogic logic(measurements(4), {});
    // A line shows the number right-aligned in four columns, then date, time, systolic/diastolic
    // and the m_p value.
    EXPECT_EQ(logic.lines().first(), QStringLiteral("   1 01.01.2026 08:00 100/70 60"));
    // Checked rows 0, 1 and 2 form the base. The unchecked fourth, "m4", is the only one compared
    // with it.
    const BaseSelectionLogic::Outcome o = logic.choose({0, 1, 2});
    ASSERT_TRUE(o.accepted);
    // ((100 + 120) / 2 + 140) / 2 = 125, not the mean 120 of the three.
    EXPECT_DOUBLE_EQ(o.base[kSBP], 125);
    // ((4.0 + 4.25) / 2 + 4.5) / 2 = 4.3125, rounded to its step 0.1.
    EXPECT_DOUBLE_EQ(o.base[kCO], 4.3);
    ASSERT_EQ(o.compared.size(), 1);
    EXPECT_EQ(o.compared.first().id_m, QStringLiteral("m4"));
}

TEST(BaseSelection, NothingCheckedTakesTheFirstAndTwelveIsTheLimit)
{
    const BaseSelectionLogic thirteen(measurements(13), {});
    // With nothing checked, the first measurement becomes the base and the other twelve are
    // compared, which is exactly the limit.
    const BaseSelectionLogic::Outcome first = thirteen.choose({});
    ASSERT_TRUE(first.accepted);
    EXPECT_EQ(first.baseMeasurements.first().id_m, QStringLiteral("m1"));
    EXPECT_EQ(first.compared.size(), 12);

    const BaseSelectionLogic fourteen(measurements(14), {});
    // Fourteen unchecked measurements leave thirteen to compare, one too many. Checking two of
    // them leaves twelve, so that choice is accepted.
    const BaseSelectionLogic::Outcome tooMany = fourteen.choose({});
    EXPECT_FALSE(tooMany.accepted);
    EXPECT_EQ(tooMany.message, QStringLiteral("Please select up to 12 measurements"));
    EXPECT_TRUE(fourteen.choose({0, 5}).accepted);
}

TEST(BaseSelection, OffersTheSelectionWhenItHoldsTwoOrMore)
{
    // A stored selection of a single id is ignored, and all five measurements are offered.
    EXPECT_EQ(BaseSelectionLogic(measurements(5), {QStringLiteral("m2")}).offered().size(), 5);
    const BaseSelectionLogic chosen(measurements(5), {QStringLiteral("m2"), QStringLiteral("m4")});
    ASSERT_EQ(chosen.offered().size(), 2);
    EXPECT_EQ(chosen.offered()[1].id_m, QStringLiteral("m4"));
    // The offered lines are numbered from 1 within the selection, so "m4" is shown as number 2.
    EXPECT_TRUE(chosen.lines()[1].startsWith(QLatin1String("   2 ")));
}
