// Texts of the patient-list and measurement-list statements: fragments, blanks and order,
// with "?" where a value is bound.
#include "core/optiondata.h"
#include "db/measurementliststatement.h"
#include "db/patientliststatement.h"

#include <gtest/gtest.h>

namespace tv::test {
namespace {

// A fixed day, because the order compares cdate with midnight of that day, as kOrder shows.
const QDate kToday(2026, 12, 13);
// Order keys, in turn: control, an overdue control (cdate set and before today, with cdays > 0),
// unread messages, unread answers and unread online messages. After those come name, birth date,
// divfld and ncart.
const QString kOrder = QStringLiteral(
    " ORDER BY p.control>0 desc, ((p.cdate<'2026-12-13 00:00:00') and (p.cdate>'0000-00-00 00:00:00') and "
    "(p.cdays>0)) desc, (unread_mess>0) desc , (unread_answers>0) desc, (unread_online>0) desc , p.namp, p.b_date, "
    "p.divfld, p.ncart");

TXFilter row(int connector, int field, int oper, const char* value)
{
    return TXFilter{connector, field, oper, QString::fromUtf8(value)};
}

TEST(PatientListStatement, BareStatementIsHeadAndOrder)
{
    TOptionData o;
    // Default options and no filters. The head keeps every row with a non-empty id.
    const PatientListStatement st = build_patient_list_statement(o, QStringLiteral("A0001"), TFilterLists{}, kToday);
    EXPECT_EQ(st.list.ordered().sql, QStringLiteral("SELECT * FROM adpatient as p WHERE p.id>''") + kOrder);
    EXPECT_TRUE(st.list.ordered().values.isEmpty());
    // The unordered form is the same text without the order. The join is inactive because no
    // measurement filter is set.
    EXPECT_EQ(st.list.unordered().sql, QStringLiteral("SELECT * FROM adpatient as p WHERE p.id>''"));
    EXPECT_FALSE(st.join.active());
}

// Every form above the database layer reads is made from the parts, with the values of the
// conditions in their places.
TEST(PatientListStatement, FormsOfTheList)
{
    TOptionData o;
    TFilterLists f;
    f.patients = {row(0, 0, 4, "Iv")};
    // One patient filter. Each form below must carry its single bound value, %Iv%, unchanged.
    const ListStatement list = build_patient_list_statement(o, QStringLiteral("A0001"), f, kToday).list;
    const QString from = QStringLiteral(" FROM adpatient as p WHERE p.id>'' AND (  p.namp  LIKE  ? )");
    const QVariantList values{QStringLiteral("%Iv%")};
    // tiedBy appends the given key as the last order term, ", p.id", to every form it produces.
    const ListStatement tied = list.tiedBy(QStringLiteral("p.id"));
    const struct {
        const char* form;
        BoundSql statement;
        QString sql;
    } cases[] = {
        {"ordered", list.ordered(), QStringLiteral("SELECT *") + from + kOrder},
        {"counting", list.counting(), QStringLiteral("SELECT COUNT(*) FROM (SELECT *") + from + QStringLiteral(") AS list")},
        {"keys", tied.keyReading(QStringLiteral("p.id, p.namp")), QStringLiteral("SELECT p.id, p.namp") + from + kOrder + QStringLiteral(", p.id")},
        {"page", tied.page(200, 100), QStringLiteral("SELECT *") + from + kOrder + QStringLiteral(", p.id LIMIT 200, 100")},
        {"other order", list.orderedBy(QStringLiteral(" ORDER BY namp desc")).ordered(),
         QStringLiteral("SELECT *") + from + QStringLiteral(" ORDER BY namp desc")},
        {"unordered tied", list.orderedBy({}).tiedBy(QStringLiteral("p.id")).ordered(), QStringLiteral("SELECT *") + from},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.statement.sql, c.sql) << c.form;
        EXPECT_EQ(c.statement.values, values) << c.form;
    }
}

TEST(PatientListStatement, HeadVariants)
{
    struct Case {
        const char* name;
        void (*set)(TOptionData&);
        const char* awp;
        const char* head;
        QVariantList values;
    };
    // The own code comes first, then each entry of awps. " X " is trimmed to X. An empty entry
    // ends the list, so "A1,,B2" gives only X and A1.
    const Case cases[] = {
        {"two AWP entries",
         [](TOptionData& o) { o.networking = 1; o.useawp = 1; o.awps = QStringLiteral("A1,B2"); }, "X",
         "SELECT * FROM adpatient as p WHERE p.id>'' and (p.deregistered=0) and ((p.armcode=?) or (p.armcode=?) or "
         "(p.armcode=?))",
         {QStringLiteral("X"), QStringLiteral("A1"), QStringLiteral("B2")}},
        {"empty AWP entry ends the list",
         [](TOptionData& o) { o.networking = 1; o.useawp = 1; o.awps = QStringLiteral("A1,,B2"); }, " X ",
         "SELECT * FROM adpatient as p WHERE p.id>'' and (p.deregistered=0) and ((p.armcode=?) or (p.armcode=?))",
         {QStringLiteral("X"), QStringLiteral("A1")}},
        {"AWP settings without networking are ignored",
         [](TOptionData& o) { o.useawp = 1; o.urgentfilter = 1; o.awps = QStringLiteral("A1"); }, "X",
         "SELECT * FROM adpatient as p WHERE p.id>''", {}},
        {"urgent list with every option",
         [](TOptionData& o) {
             o.networking = 1; o.urgentfilter = 1; o.filter_dereg = 1; o.filter_critical = 1;
             o.filter_scontrol = 1; o.filter_mail = 1;
         },
         "X",
         "SELECT * FROM adpatient as p WHERE p.id>''   and ((p.num_m<1) or (p.cdays=0) or (p.control>0) or "
         "(p.selfcntrltag>0) or (p.unread_mess>0) or (p.unread_online>0) or (p.deregistered=1)  )",
         {}},
        {"urgent list without options",
         [](TOptionData& o) { o.networking = 1; o.urgentfilter = 1; }, "X",
         "SELECT * FROM adpatient as p WHERE p.id>'' and (p.deregistered=0) and ((p.num_m<1) or (p.cdays=0)  )", {}},
        {"central workstation with supervisor filter",
         [](TOptionData& o) { o.centralawp = 1; o.filter_visor = 1; }, " X1 ",
         "SELECT * FROM adpatient as p, messages as m WHERE p.id>'' and ((m.mess_pid=p.id) and (m.mess_to=?) and "
         "(mess_answered=0)) and (p.visorcode like ?) group by p.id",
         {QStringLiteral("X1"), QStringLiteral("%X1 %")}},
    };
    for (const Case& c : cases) {
        TOptionData o;
        c.set(o);
        const BoundSql head = build_patient_list_head(o, QString::fromUtf8(c.awp), MeasurementJoin{});
        EXPECT_EQ(head.sql, QString::fromUtf8(c.head)) << c.name;
        EXPECT_EQ(head.values, c.values) << c.name;
    }
}

TEST(PatientListStatement, FilterTexts)
{
    struct Case {
        const char* name;
        QList<TXFilter> patients;
        QList<TXFilter> measurements;
        const char* patientText;
        const char* measurementText;
        QVariantList values; // patient values, then measurement values
    };
    // A patient list with no rows gives one blank, while an empty measurement list gives no text.
    // Measurement text opens with " AND (" and closes the bracket at its end.
    const Case cases[] = {
        {"contains on name", {row(0, 0, 4, "Iv")}, {}, "  p.namp  LIKE  ? ", "", {QStringLiteral("%Iv%")}},
        {"every row keeps its connector",
         {row(1, 3, 0, "70"), row(2, 5, 2, "M"), row(0, 12, 5, "2024")},
         {},
         "  AND  p.weight  >  ?  OR  p.sex  =  ?  p.d_m  NOT LIKE  ? ",
         "",
         {QStringLiteral("70"), QStringLiteral("M"), QStringLiteral("%2024%")}},
        {"age row is bound unquoted",
         {},
         {row(0, 27, 0, "60")},
         " ",
         " AND (  (FLOOR(DATEDIFF(a.d_m,p.b_date)/365.25)  > ?))",
         {qlonglong(60)}},
        {"measurement columns and the age",
         {},
         {row(0, 0, 0, "140"), row(2, 25, 2, "0"), row(1, 27, 1, "30")},
         " ",
         " AND (  a.maxk  >  ?  OR  WEEKDAY(a.d_m)  =  ?  AND  (FLOOR(DATEDIFF(a.d_m,p.b_date)/365.25)  < ?))",
         {QStringLiteral("140"), QStringLiteral("0"), qlonglong(30)}},
        {"LIKE wildcards typed by the user are matched literally",
         {row(0, 7, 4, "50%_a\\b")},
         {},
         "  p.notes  LIKE  ? ",
         "",
         {QStringLiteral("%50\\%\\_a\\\\b%")}},
    };
    for (const Case& c : cases) {
        const BoundSql p = build_patient_filter_text(c.patients);
        const BoundSql m = build_measurement_filter_text(c.measurements);
        EXPECT_EQ(p.sql, QString::fromUtf8(c.patientText)) << c.name;
        EXPECT_EQ(m.sql, QString::fromUtf8(c.measurementText)) << c.name;
        EXPECT_EQ(p.values + m.values, c.values) << c.name;
    }
}

// The matching measurements are counted per patient in a derived table joined by the
// patient's key (one pass over the measurements), instead of the grouped join of every
// patient with its measurements.
TEST(PatientListStatement, MeasurementFilterCountsInADerivedTable)
{
    TOptionData o;
    TFilterLists f;
    f.measurements = {row(0, 0, 0, "140")};
    // The derived table reads admeas without an index hint list, counts the matching measurements
    // per a.id as mcnt, and joins on mf.mid=p.id.
    const PatientListStatement st = build_patient_list_statement(o, QStringLiteral("X"), f, kToday);
    const QString head = QStringLiteral(
        "SELECT * FROM adpatient as p, (SELECT a.id as mid, count(id_m) as mcnt FROM admeas as a USE INDEX () WHERE "
        "(  a.maxk  >  ? ) GROUP BY a.id) as mf WHERE p.id>'' and mf.mid=p.id ");
    EXPECT_EQ(st.list.ordered().sql, head + kOrder);
    EXPECT_EQ(st.list.unordered().sql, head);
    EXPECT_EQ(st.list.ordered().values, QVariantList{QStringLiteral("140")});
    EXPECT_TRUE(st.join.active());

    // The age needs the birth date: only then is the patient table joined inside.
    f.measurements = {row(0, 0, 0, "140"), row(1, 27, 0, "60")};
    // With the age row, the inner query adds adpatient as p and a.id=p.id, then brackets the
    // measurement conditions after AND.
    EXPECT_EQ(build_patient_list_statement(o, QStringLiteral("X"), f, kToday).list.unordered().sql,
              QStringLiteral("SELECT * FROM adpatient as p, (SELECT a.id as mid, count(id_m) as mcnt FROM admeas as a "
                             "USE INDEX (), adpatient as p WHERE a.id=p.id AND (  a.maxk  >  ?  AND  "
                             "(FLOOR(DATEDIFF(a.d_m,p.b_date)/365.25)  > ?)) GROUP BY a.id) as mf WHERE p.id>'' and "
                             "mf.mid=p.id "));
}

TEST(PatientListStatement, PatientFilterIsBracketedAfterTheHeadConditions)
{
    TOptionData o;
    o.networking = 1;
    o.useawp = 1;
    TFilterLists f;
    // A leading "Or" must not open the workstation restriction to every patient.
    f.patients = {row(2, 5, 2, "M"), row(1, 0, 4, "Iv")};
    // Inside the brackets, the first row's OR is dropped and the second row's AND stays, unlike
    // the bare filter text in FilterTexts. Empty awps leaves only the own code.
    const PatientListStatement st = build_patient_list_statement(o, QStringLiteral("X"), f, kToday);
    EXPECT_EQ(st.list.unordered().sql, QStringLiteral("SELECT * FROM adpatient as p WHERE p.id>'' and (p.deregistered=0) and "
                                               "((p.armcode=?)) AND (  p.sex  =  ?  AND  p.namp  LIKE  ? )"));
    EXPECT_EQ(st.list.unordered().values,
              (QVariantList{QStringLiteral("X"), QStringLiteral("M"), QStringLiteral("%Iv%")}));
}

TEST(PatientListStatement, CentralGroupingFollowsTheFilters)
{
    TOptionData o;
    o.centralawp = 1;
    TFilterLists f;
    f.patients = {row(0, 0, 4, "Iv")};
    f.measurements = {row(0, 0, 0, "140")};
    // The derived table comes first in FROM, then messages. group by p.id follows the patient
    // filter and comes before the order.
    const PatientListStatement st = build_patient_list_statement(o, QStringLiteral("X"), f, kToday);
    EXPECT_EQ(st.list.ordered().sql,
              QStringLiteral("SELECT * FROM adpatient as p, (SELECT a.id as mid, count(id_m) as mcnt FROM admeas as a "
                             "USE INDEX () WHERE (  a.maxk  >  ? ) GROUP BY a.id) as mf, messages as m WHERE p.id>'' and mf.mid=p.id  "
                             "and ((m.mess_pid=p.id) and (m.mess_to=?) and (mess_answered=0)) AND (  p.namp  LIKE  ? ) "
                             "group by p.id")
                  + kOrder);
    // Values in the order of their placeholders.
    EXPECT_EQ(st.list.ordered().values,
              (QVariantList{QStringLiteral("140"), QStringLiteral("X"), QStringLiteral("%Iv%")}));
}

TEST(PatientListStatement, SelectionCondition)
{
    TBmarks none;
    // No bookmarks give an empty condition, so nothing is appended to the list.
    EXPECT_TRUE(build_selection_condition(none).isEmpty());
    TBmarks two;
    two.add(QStringLiteral("a1"));
    two.add(QStringLiteral("b2"));
    const BoundSql s = build_selection_condition(two);
    // One placeholder per bookmark, joined by OR, and the values follow the order of adding.
    EXPECT_EQ(s.sql, QStringLiteral(" AND ( p.ID=? OR p.ID=? ) "));
    EXPECT_EQ(s.values, (QVariantList{QStringLiteral("a1"), QStringLiteral("b2")}));
}

TEST(MeasurementListStatement, Forms)
{
    TOptionData o;
    const BoundSql plain = build_measurement_list_statement(o, {});
    EXPECT_TRUE(plain.sql.startsWith(QStringLiteral("SELECT a.id_m, a.time,a.id, a.measno, a.d_m,  a.p_d,")));
    EXPECT_TRUE(plain.sql.endsWith(
        QStringLiteral("a.timeend, p.namp, p.control FROM `admeas` a, `adpatient` p WHERE (a.id = p.id) ")));

    o.networking = 1;
    o.dailyave = 1;
    // With dailyave, pressures are averaged and rounded to 0 places, mo and si to 1, and ccc and
    // fs to 2. Only measurements with p_d > 0 and a tag remain.
    const BoundSql averaged = build_measurement_list_statement(o, {row(0, 27, 0, "60")}, QStringLiteral("P1"));
    EXPECT_TRUE(averaged.sql.contains(QStringLiteral(
        "a.p_syk,a.ba, a.ratio , ROUND(AVG(a.maxk),0) as maxk, ROUND(AVG(a.mink),0) as mink")));
    EXPECT_TRUE(averaged.sql.contains(QStringLiteral(", ROUND(AVG(a.mo),1) as mo, ROUND(AVG(a.si),1) as si,")));
    EXPECT_TRUE(averaged.sql.contains(QStringLiteral(", ROUND(AVG(a.ccc),2) as ccc,")));
    EXPECT_TRUE(averaged.sql.contains(QStringLiteral(
        ", ROUND(AVG(a.fs),2) as fs, ROUND(AVG(a.ba),0) as ba, a.Cond, a.d_m, a.time, WEEKDAY(a.d_m), a.ds,")));
    EXPECT_TRUE(averaged.sql.endsWith(QStringLiteral(
        " FROM `admeas` a, `adpatient` p WHERE (a.id = p.id)  and (a.p_d>0)  and (a.mtags>'')  AND (a.id=?) "
        " AND (  (FLOOR(DATEDIFF(a.d_m,p.b_date)/365.25)  > ?))")));
    // The patient id is bound before the age, matching the placeholder order in the text.
    EXPECT_EQ(averaged.values, (QVariantList{QStringLiteral("P1"), qlonglong(60)}));

    // The last argument set to true leaves out the p_d>0 condition.
    const BoundSql unmeasured = build_measurement_list_statement(o, {}, {}, true);
    EXPECT_FALSE(unmeasured.sql.contains(QStringLiteral("p_d>0")));
}

TEST(MeasurementListStatement, Order)
{
    // An empty code list gives no ORDER BY. Codes 2, 3 and 4 map to a.d_m, a.time and p.namp.
    EXPECT_EQ(build_measurement_list_order({}), QString());
    EXPECT_EQ(build_measurement_list_order({2}), QStringLiteral(" ORDER BY a.d_m"));
    // Code 1 adds nothing after the other three. The list {0, 8, 7} yields p.ncart alone.
    EXPECT_EQ(build_measurement_list_order({4, 2, 3, 1}), QStringLiteral(" ORDER BY p.namp, a.d_m, a.time"));
    EXPECT_EQ(build_measurement_list_order({0, 8, 7}), QStringLiteral(" ORDER BY p.ncart"));
}

}
}
