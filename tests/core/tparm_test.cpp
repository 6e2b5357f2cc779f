/*
 * Checks how core/tparm.h turns a database measurement row into a TParm: the sampling code read
 * from text, rounding and clamping of numeric columns, the separate older-form block, reporting of
 * a missing column, and the day numbers used for dates. parm_from_row takes the row, patient data
 * and the current sampling code by reference and writes the code back, so the tests also check
 * that in/out value.
 */
#include "core/tparm.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace tv {
namespace {

// A normal `admeas` row as the driver delivers it (integers, doubles, texts, a date).
QVariantMap normal_row()
{
    // Every column parm_from_row requires is present, so a test can remove or overwrite one column
    // and see its effect alone.
    QVariantMap row;
    for (const char* c : {"p_dk", "p_mk", "p_sik", "p_syk", "amp_ns", "amp_m", "p_puls", "p_break", "mink",
                          "maxk", "omega", "cpw", "pref", "w_upref", "f_upref", "q_upref", "v_izgn", "critical"})
        row.insert(c, 0);
    for (const char* c : {"d_k", "mo", "uo", "ca1", "ca_rel", "v_ad", "osv", "mslj", "r_e", "fs", "ui", "si",
                          "ds", "ca", "ccc", "time_v", "ba", "timecorr", "timestart", "timeend"})
        row.insert(c, 0.0);
    row.insert("LPeriod", 98);
    row.insert("PRZ_K", 1);
    row.insert("D_M", QDate(2024, 1, 5));
    row.insert("Time", "09:41");
    row.insert("M_P", 72.5);
    row.insert("P_D", 80);
    row.insert("P_M", 95);
    row.insert("P_Si", 110);
    row.insert("P_SY", 131);
    row.insert("add3", "conclusion");
    row.insert("cond", "sitting");
    row.insert("ratio", 2);
    row.insert("serial", "111111");
    return row;
}

TEST(SamplingPeriod, OlderCodesMeanHundredPerSecond)
{
    struct Case {
        const char* text;
        int previous;
        int expected;
    };
    const Case cases[] = {
        {"0", 98, 100}, {"32", 98, 100}, {"50", 98, 100}, {"99", 98, 100}, {"98", 100, 98},
        {"", 98, 98},   {"abc", 77, 77}, {"", 0, 100},    {" 120 ", 100, 120},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lperiod_from_text(c.text, c.previous), c.expected) << '"' << c.text << "\" after " << c.previous;
}

TEST(ParmFromRow, ReadsNormalRowWithRounding)
{
    QVariantMap row = normal_row();
    row.insert("uo", 71.6);
    row.insert("p_dk", 120.5);   // half to even: 120
    row.insert("p_mk", 121.5);   // 122
    row.insert("mo", 5.25);      // real fields are not rounded
    row.insert("critical", 1);
    row.insert("timestart", 45296.5);
    TParm parm;
    int lperiod = 100;
    QString missing;
    // The row's LPeriod of 98 goes both into parm and into the caller's variable, which started at
    // 100.
    ASSERT_TRUE(parm_from_row(parm, row, RowPatient{81.5, 176}, lperiod, &missing)) << missing.toStdString();
    EXPECT_EQ(lperiod, 98);
    EXPECT_EQ(parm.lperiod, 98);
    EXPECT_EQ(parm.rec_kind, '2');
    EXPECT_TRUE(parm.prz_k);
    // D_M is stored as a day number, 2024-01-05 being 45296; M_P 72.5 rounds half to even to 72,
    // while uo 71.6 comes back as 72.0.
    EXPECT_DOUBLE_EQ(parm.d_m, 45296.0);
    EXPECT_EQ(parm.time, "09:41");
    EXPECT_EQ(parm.m_p, 72);
    EXPECT_DOUBLE_EQ(parm.uo, 72.0);
    EXPECT_EQ(parm.p_dk, 120);
    EXPECT_EQ(parm.p_mk, 122);
    EXPECT_DOUBLE_EQ(parm.mo, 5.25);
    EXPECT_EQ(parm.p_si, 110);
    EXPECT_EQ(parm.p_sy, 131);
    EXPECT_EQ(parm.critical, 1);
    EXPECT_EQ(parm.ratio, "2");
    EXPECT_EQ(parm.add3, "conclusion");
    EXPECT_EQ(parm.cond, "sitting");
    EXPECT_DOUBLE_EQ(parm.timestart, 45296.5);
    EXPECT_FALSE(parm.stored_low_pressure);
    EXPECT_DOUBLE_EQ(parm.pat_weight, 81.5);
    EXPECT_EQ(parm.pat_height, 176);
}

TEST(ParmFromRow, FlagIsTrueOnlyForOne)
{
    // A value of 2, 0, null or the text "1 " with a trailing space each clear a flag that was set
    // beforehand.
    for (const QVariant& v : {QVariant(2), QVariant(0), QVariant(), QVariant("1 ")}) {
        QVariantMap row = normal_row();
        row.insert("PRZ_K", v);
        TParm parm;
        parm.prz_k = true;
        int lperiod = 100;
        ASSERT_TRUE(parm_from_row(parm, row, {}, lperiod));
        EXPECT_FALSE(parm.prz_k) << v.toString().toStdString();
    }
}

TEST(ParmFromRow, OlderFormRowFillsOnlyTheOlderBlock)
{
    QVariantMap row = normal_row();
    row.insert("P_Si", -2.4);  // rounds to -2
    row.insert("P_D", 805);
    row.insert("P_M", 951);
    row.insert("P_SY", 1300);
    row.insert("p_dk", 400);
    row.insert("p_mk", 500);
    row.insert("p_syk", 700);
    row.insert("p_sik", 612.5);
    row.insert("LPeriod", 50);
    TParm parm;
    parm.p_d = 77;
    parm.p_dk = 11;
    parm.cond = "kept";
    parm.pat_weight = 60;
    int lperiod = 98;
    // With this row the call sets stored_low_pressure and fills the old_ fields, where P_D 805
    // becomes 80.5, P_M 951 becomes 95.1 and P_SY 1300 becomes 130.0, while LPeriod 50 becomes
    // 100.
    ASSERT_TRUE(parm_from_row(parm, row, RowPatient{81.5, 176}, lperiod));
    EXPECT_EQ(lperiod, 100);
    EXPECT_TRUE(parm.stored_low_pressure);
    EXPECT_EQ(parm.old_p_dk, 400);
    EXPECT_EQ(parm.old_p_mk, 500);
    EXPECT_EQ(parm.old_p_syk, 700);
    EXPECT_EQ(parm.old_p_sik, 612.5L);
    EXPECT_EQ(parm.old_p_d, 80.5L);
    EXPECT_EQ(parm.old_p_m, 95.1L);
    EXPECT_EQ(parm.old_p_sy, 130.0L);
    // The normal fields keep what they held.
    EXPECT_EQ(parm.p_d, 77);
    EXPECT_EQ(parm.p_dk, 11);
    EXPECT_EQ(parm.cond, "kept");
    EXPECT_DOUBLE_EQ(parm.pat_weight, 60.0);
    EXPECT_EQ(parm.m_p, 72);  // read before the older-form test
}

TEST(ParmFromRow, MissingColumnIsReportedButSamplingPeriodIsNot)
{
    QVariantMap row = normal_row();
    row.remove("LPeriod");
    TParm parm;
    int lperiod = 98;
    QString missing;
    ASSERT_TRUE(parm_from_row(parm, row, {}, lperiod, &missing));
    EXPECT_EQ(lperiod, 98);
    EXPECT_TRUE(missing.isEmpty());

    row.remove("q_upref");
    // The absent LPeriod is passed over silently and leaves the code as it was, but another absent
    // column makes the call fail and names that column.
    EXPECT_FALSE(parm_from_row(parm, row, {}, lperiod, &missing));
    EXPECT_EQ(missing, "q_upref");
}

TEST(ParmFromRow, HostileValuesDoNotCrash)
{
    QVariantMap row = normal_row();
    row.insert("p_dk", 1e20);
    row.insert("p_mk", -1e20);
    row.insert("p_sik", "not a number");
    row.insert("d_m", "0000-00-00");
    TParm parm;
    int lperiod = 100;
    ASSERT_TRUE(parm_from_row(parm, row, {}, lperiod));
    // Values out of int range clamp to its limits and text that is not a number reads as 0, rather
    // than failing the row.
    EXPECT_EQ(parm.p_dk, INT32_MAX);
    EXPECT_EQ(parm.p_mk, INT32_MIN);
    EXPECT_EQ(parm.p_sik, 0);
    EXPECT_EQ(parm.d_m, 0.0);
}

TEST(ParmFromRow, CodeOfTheLoadedSignalIsUsedAndKept)
{
    SignalScale loaded;
    loaded.lperiod = 98;
    QVariantMap row = normal_row();
    row.insert("LPeriod", "");
    TParm parm;
    // An empty LPeriod keeps 98 from the loaded signal; a 0 turns the loaded signal's own code
    // into 100.
    ASSERT_TRUE(parm_from_row(parm, row, {}, loaded.lperiod));
    EXPECT_EQ(parm.lperiod, 98);
    row.insert("LPeriod", 0);
    ASSERT_TRUE(parm_from_row(parm, row, {}, loaded.lperiod));
    EXPECT_EQ(loaded.lperiod, 100);
}

TEST(DayNumbers, CountFromThirtiethOfDecember1899)
{
    // Day 0 is 1899-12-30, so 1900-01-01 is day 2; the fraction is the time of day, 18:00 giving
    // .75; an invalid date gives 0, while day 0 or a huge number gives no valid date.
    EXPECT_EQ(day_number(QDate(1899, 12, 30)), 0.0);
    EXPECT_EQ(day_number(QDate(1900, 1, 1)), 2.0);
    EXPECT_EQ(day_number(QDate(2024, 1, 5)), 45296.0);
    EXPECT_EQ(day_number(QDate()), 0.0);
    EXPECT_DOUBLE_EQ(day_number(QDateTime(QDate(2024, 1, 5), QTime(18, 0))), 45296.75);
    EXPECT_EQ(date_of_day_number(45296.75), QDate(2024, 1, 5));
    EXPECT_FALSE(date_of_day_number(0.0).isValid());
    EXPECT_FALSE(date_of_day_number(1e300).isValid());
}

}  // namespace
}  // namespace tv
