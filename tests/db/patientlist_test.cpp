// The patient list, its filters, the selection table and the daily tags on a real database.
#include "core/optiondata.h"
#include "db/dailytags.h"
#include "db/measurementliststatement.h"
#include "db/patientlistquery.h"
#include "support/dbtest.h"

#include <QFile>
#include <QMap>
#include <QSqlRecord>
#include <string_view>

namespace tv::test {
namespace {

// Builds one filter row as connector, field, operator and value. As FilterTexts shows, connector 0
// adds nothing, 1 adds AND and 2 adds OR.
TXFilter row(int connector, int field, int oper, const char* value)
{
    return TXFilter{connector, field, oper, QString::fromUtf8(value)};
}

// Fixture with four patients whose texts hold a quote, double quotes, %, _ and a backslash. P1 and
// P2 get five measurements over two days; P3 and P4 get none.
class PatientList : public ReadyDbTest {
protected:
    void SetUp() override
    {
        ReadyDbTest::SetUp();
        // A fatal failure in the base setup leaves no database to insert into.
        if (HasFatalFailure())
            return;
        struct P {
            const char* id;
            const char* name;
            const char* birth;
            double weight;
            int height;
            const char* sex;
            const char* diagnoz;
            const char* notes;
            const char* divfld;
            const char* armcode;
        };
        const P patients[] = {
            {"P1", "Иванов Иван", "1950-03-01", 80, 175, "M", "O'Brien's \"syndrome\"", "100% sure", "a\\b", "X"},
            {"P2", "Ivy Smith", "1990-07-15", 60, 165, "W", "none", "100 units", "ab", "Y"},
            {"P3", "Oliver Twist", "1985-01-01", 70, 180, "M", "", "50_50", "", "Y"},
            {"P4", "Zed", "2000-01-01", 90, 0, "M", "", "50-50", "", "Y"},
        };
        // Each row is inserted with bound values, so the quotes and backslash reach the table
        // unchanged.
        for (const P& p : patients) {
            raw(QStringLiteral("INSERT INTO adpatient (id, namp, b_date, weight, height, sex, diagnoz, notes, divfld, "
                               "armcode) VALUES (?,?,?,?,?,?,?,?,?,?)"),
                {QString::fromUtf8(p.id), QString::fromUtf8(p.name), QString::fromUtf8(p.birth), p.weight, p.height,
                 QString::fromUtf8(p.sex), QString::fromUtf8(p.diagnoz), QString::fromUtf8(p.notes),
                 QString::fromUtf8(p.divfld), QString::fromUtf8(p.armcode)});
        }
        struct M {
            const char* id_m;
            const char* id;
            const char* date;
            const char* time;
            int maxk;
        };
        const M meas[] = {
            {"m1", "P1", "2024-05-01", "09:00", 150}, {"m2", "P1", "2024-05-01", "19:00", 130},
            {"m3", "P1", "2024-05-02", "08:00", 120}, {"m4", "P2", "2024-05-01", "10:00", 110},
            {"m5", "P2", "2024-05-01", "20:00", 100},
        };
        for (const M& m : meas) {
            // Every measurement shares p_d 80 and mo 4.25. The mo value is what the "real column"
            // case compares with.
            raw(QStringLiteral("INSERT INTO admeas (id_m, id, d_m, time, maxk, p_d, mo) VALUES (?,?,?,?,?,80,4.25)"),
                {QString::fromUtf8(m.id_m), QString::fromUtf8(m.id), QString::fromUtf8(m.date),
                 QString::fromUtf8(m.time), m.maxk});
        }
    }

    void TearDown() override
    {
        list.reset(); // its result set belongs to the connection DbTest closes
        DbTest::TearDown();
    }

    // Opens the list as the main window does; patient id -> mcnt (0 without a measurement filter).
    QMap<QString, int> open(const TFilterLists& f, const QString& awp = QStringLiteral("X"))
    {
        filters = f;
        list = std::make_unique<PatientListQuery>(options, filters, selections);
        list->setAwpCode(awp);
        QMap<QString, int> ids;
        // When the open fails, the message carries the ordered statement text, so the failing SQL
        // is visible.
        EXPECT_TRUE(list->open(*db)) << list->statement().list.ordered().sql.toStdString();
        if (QSqlQuery* q = list->rows()) {
            // The mcnt column exists only when a measurement filter adds the count. indexOf then
            // gives -1, and each id maps to 0.
            const int mcnt = q->record().indexOf(QStringLiteral("mcnt"));
            while (q->next())
                ids.insert(q->value(0).toString(), mcnt < 0 ? 0 : q->value(mcnt).toInt());
        }
        return ids;
    }

    TFilterLists filters;
    Selections selections;
    std::unique_ptr<PatientListQuery> list;
};

using Ids = QMap<QString, int>;

TEST_F(PatientList, PatientFilterOperatorsAndValues)
{
    struct Case {
        const char* name;
        QList<TXFilter> rows;
        QStringList ids;
    };
    // "contains" with "iv" matches Ivy and Oliver in any case, but not the Cyrillic Иванов. Weight
    // 70 against P1 80, P2 60, P3 70 and P4 90 fixes the comparison results. "and" keeps the men
    // above 75 kg: P1 and P4.
    const Case cases[] = {
        {"contains", {row(0, 0, 4, "iv")}, {"P2", "P3"}},
        {"contains no", {row(0, 0, 5, "iv")}, {"P1", "P4"}},
        {"more", {row(0, 3, 0, "70")}, {"P1", "P4"}},
        {"less", {row(0, 3, 1, "70")}, {"P2"}},
        {"equals", {row(0, 3, 2, "70")}, {"P3"}},
        {"not equal", {row(0, 3, 3, "70")}, {"P1", "P2", "P4"}},
        {"date", {row(0, 2, 1, "1960-01-01")}, {"P1"}},
        {"cyrillic, any case", {row(0, 0, 2, "иванов иван")}, {"P1"}},
        {"quotes", {row(0, 6, 4, "O'Brien's \"syndrome\"")}, {"P1"}},
        {"percent is literal", {row(0, 7, 4, "100%")}, {"P1"}},
        {"underscore is literal", {row(0, 7, 4, "50_50")}, {"P3"}},
        {"backslash", {row(0, 8, 4, "a\\b")}, {"P1"}},
        {"injection equals", {row(0, 0, 2, "x' OR '1'='1")}, {}},
        {"injection contains", {row(0, 0, 4, "x' OR '1'='1")}, {}},
        {"and", {row(0, 5, 2, "M"), row(1, 3, 0, "75")}, {"P1", "P4"}},
        {"or", {row(0, 5, 2, "W"), row(2, 0, 4, "Zed")}, {"P2", "P4"}},
    };
    for (const Case& c : cases) {
        TFilterLists f;
        f.patients = c.rows;
        EXPECT_EQ(open(f).keys(), c.ids) << c.name;
    }
}

TEST_F(PatientList, MeasurementFilterCountsMatchingMeasurements)
{
    struct Case {
        const char* name;
        QList<TXFilter> patients;
        QList<TXFilter> measurements;
        Ids expected;
    };
    // Counts per patient: maxk above 105 keeps P1's 150, 130 and 120 (3) and P2's 110 (1). The age
    // field compares the age on the measurement date: P1, born 1950, is 74; P2, born 1990, is 33
    // or 34.
    const Case cases[] = {
        {"more", {}, {row(0, 0, 0, "140")}, {{"P1", 1}}},
        {"more, two patients", {}, {row(0, 0, 0, "105")}, {{"P1", 3}, {"P2", 1}}},
        {"age more", {}, {row(0, 27, 0, "60")}, {{"P1", 3}}},
        {"age less", {}, {row(0, 27, 1, "60")}, {{"P2", 2}}},
        {"age value that is no number", {}, {row(0, 27, 0, "x' OR '1'='1")}, {}},
        {"time", {}, {row(0, 24, 2, "09:00")}, {{"P1", 1}}},
        {"date", {}, {row(0, 23, 2, "2024-05-02")}, {{"P1", 1}}},
        {"day of week", {}, {row(0, 25, 2, "2")}, {{"P1", 2}, {"P2", 2}}},
        {"month", {}, {row(0, 26, 2, "5")}, {{"P1", 3}, {"P2", 2}}},
        {"real column", {}, {row(0, 8, 2, "4.25")}, {{"P1", 3}, {"P2", 2}}},
        {"or with age", {}, {row(0, 0, 0, "140"), row(2, 27, 1, "60")}, {{"P1", 1}, {"P2", 2}}},
        {"injection", {}, {row(0, 24, 2, "x' OR '1'='1")}, {}},
        {"both lists", {row(0, 5, 2, "W")}, {row(0, 0, 0, "105")}, {{"P2", 1}}},
    };
    for (const Case& c : cases) {
        TFilterLists f;
        f.patients = c.patients;
        f.measurements = c.measurements;
        EXPECT_EQ(open(f), c.expected) << c.name;
    }
}

// The list counts the matching measurements in a derived table. It must give the rows, the
// counts and the order of the grouped join it replaces ("SELECT *, count(id_m) as mcnt ...
// admeas as a WHERE ... a.id=p.id ... GROUP BY a.id"), run here beside it.
TEST_F(PatientList, MeasurementFilterGivesTheRowsAndOrderOfTheGroupedJoin)
{
    // Sixty patients, Q00 to Q59, each get i % 5 measurements, so every fifth patient has none and
    // drops out of the join. Sex, control, unread_mess and cdate vary with i, so the leading order
    // keys differ between rows.
    for (int i = 0; i < 60; ++i) {
        const QString id = QStringLiteral("Q%1").arg(i, 2, 10, QLatin1Char('0'));
        raw(QStringLiteral("INSERT INTO adpatient (id, namp, b_date, sex, control, unread_mess, cdate, cdays) "
                           "VALUES (?,?,?,?,?,?,?,?)"),
            {id, QStringLiteral("%1 %2").arg(i % 2 ? QStringLiteral("Петров") : QStringLiteral("Smith")).arg((i * 37) % 60),
             QDate(1940 + (i * 7) % 60, 1 + i % 12, 1 + i % 28), i % 3 ? QStringLiteral("M") : QStringLiteral("W"),
             i % 11 == 0 ? 1 : 0, i % 7 == 0 ? 2 : 0,
             i % 5 == 0 ? QStringLiteral("2020-01-01 00:00:00") : QStringLiteral("0000-00-00 00:00:00"), i % 5 == 0 ? 3 : 0});
        for (int k = 0; k < i % 5; ++k) {
            raw(QStringLiteral("INSERT INTO admeas (id_m, id, d_m, time, maxk, mink, cond) VALUES (?,?,?,?,?,?,?)"),
                {QStringLiteral("z%1_%2").arg(i).arg(k), id, QDate(2024, 1 + (i + k) % 12, 1 + (i * k) % 28),
                 QStringLiteral("%1:00").arg(7 + (i + 3 * k) % 14, 2, 10, QLatin1Char('0')), 100 + (i * 7 + k * 13) % 90,
                 60 + (i + k) % 40, k % 2 ? QStringLiteral("сидя") : QStringLiteral("лёжа")});
        }
    }
    struct Case {
        const char* name;
        QList<TXFilter> patients;
        QList<TXFilter> measurements;
    };
    const Case cases[] = {
        {"one row", {}, {row(0, 0, 0, "140")}},
        {"matches nothing", {}, {row(0, 0, 0, "500")}},
        {"matches every measurement", {}, {row(0, 0, 0, "0")}},
        {"contains", {}, {row(0, 22, 4, "лёж")}},
        {"and, or", {}, {row(0, 0, 0, "150"), row(1, 1, 1, "80"), row(2, 24, 2, "09:00")}},
        {"age", {}, {row(0, 27, 0, "50")}},
        {"age or pressure", {}, {row(0, 27, 1, "40"), row(2, 0, 0, "170")}},
        {"month and weekday", {}, {row(0, 26, 1, "7"), row(1, 25, 3, "6")}},
        {"with a patient filter", {row(0, 5, 2, "M")}, {row(0, 0, 0, "120")}},
        {"with a patient filter and the age", {row(0, 0, 4, "Петров")}, {row(0, 27, 0, "30"), row(1, 1, 0, "70")}},
    };
    const QDate today = QDate::currentDate();
    for (const Case& c : cases) {
        // The grouped join is built from the same filter fragments and order. The values are
        // appended in placeholder order: patient values, then measurement values.
        BoundSql joined;
        joined.text(QStringLiteral("SELECT *, count(id_m) as mcnt FROM adpatient as p, admeas as a WHERE p.id>'' and "
                                   "a.id=p.id "));
        if (!c.patients.isEmpty()) {
            joined.text(QStringLiteral(" AND ("));
            joined += build_patient_filter_text(c.patients);
            joined.text(QStringLiteral(")"));
        }
        joined += build_measurement_filter_text(c.measurements);
        // The same today goes to the order and to list->open below, so both compare cdate with one
        // day.
        joined.text(QStringLiteral(" GROUP BY a.id ") + build_patient_list_order(today));
        QSqlQuery q = raw(joined.sql, joined.values);
        QStringList expected;
        while (q.next())
            expected << q.value(0).toString() + QLatin1Char('=') + q.value(q.record().indexOf(QStringLiteral("mcnt"))).toString();

        filters = TFilterLists{};
        filters.patients = c.patients;
        filters.measurements = c.measurements;
        list = std::make_unique<PatientListQuery>(options, filters, selections);
        ASSERT_TRUE(list->open(*db, today)) << c.name;
        QStringList got;
        // rows() is read after a successful open. A null there would only come from a failed open,
        // which the ASSERT above stops.
        const int mcnt = list->rows()->record().indexOf(QStringLiteral("mcnt"));
        while (list->rows()->next())
            got << list->rows()->value(0).toString() + QLatin1Char('=') + list->rows()->value(mcnt).toString();
        EXPECT_EQ(got, expected) << c.name;
        // "matches nothing" is the one case allowed to be empty. Every other case must select
        // someone.
        if (std::string_view(c.name) != "matches nothing") {
            EXPECT_FALSE(got.isEmpty()) << c.name; // a case that selects nobody would prove little
        }
    }
}

TEST_F(PatientList, EveryHeadVariantRunsOnTheServer)
{
    // Setup shared by the cases. P1 gets an unanswered message to X and the supervisor code 'X '
    // with a trailing blank. P1 and P2 get num_m 3 and cdays 1, so they fail the urgent list's
    // num_m<1 or cdays=0.
    raw(QStringLiteral("INSERT INTO messages (mess_id, mess_pid, mess_date, mess_read, mess_answered, mess_theme, "
                       "mess_text, mess_to) VALUES ('k1', 'P1', NOW(), 0, 0, 't', 'x', 'X')"));
    raw(QStringLiteral("UPDATE adpatient SET visorcode='X ' WHERE id='P1'"));
    raw(QStringLiteral("UPDATE adpatient SET num_m=3, cdays=1 WHERE id IN ('P1','P2')"));
    struct Case {
        const char* name;
        void (*set)(TOptionData&);
        Ids expected;
    };
    // open passes the code X. With awps Z, only P1, whose armcode is X, qualifies. The urgent list
    // leaves P3 and P4. The central workstation keeps P1 through its message to X and its
    // supervisor code.
    const Case cases[] = {
        {"workstation codes", [](TOptionData& o) { o.networking = 1; o.useawp = 1; o.awps = QStringLiteral("Z"); },
         {{"P1", 0}}},
        {"urgent list", [](TOptionData& o) {
             o.networking = 1; o.urgentfilter = 1; o.filter_dereg = 1; o.filter_critical = 1;
             o.filter_scontrol = 1; o.filter_mail = 1;
         },
         {{"P3", 0}, {"P4", 0}}},
        {"central workstation", [](TOptionData& o) { o.centralawp = 1; o.filter_visor = 1; }, {{"P1", 0}}},
    };
    for (const Case& c : cases) {
        // Each case changes the shared options, so a copy restores them at the end of the loop and
        // the next variant starts from the defaults.
        const TOptionData saved = options;
        c.set(options);
        EXPECT_EQ(open(TFilterLists{}), c.expected) << c.name;
        // The same with both filters: the filters and the grouping must still make one statement.
        TFilterLists f;
        // The patient row starts with connector 2 (OR). Every result must still lie within the
        // head's own list, which shows the filter is bracketed after the head conditions.
        f.patients = {row(2, 5, 3, "Q")};
        f.measurements = {row(0, 0, 0, "105")};
        const Ids filtered = open(f);
        EXPECT_TRUE(list->isOpen()) << c.name;
        for (auto it = filtered.begin(); it != filtered.end(); ++it)
            EXPECT_TRUE(c.expected.contains(it.key())) << c.name << " " << it.key().toStdString();
        options = saved;
    }
}

TEST_F(PatientList, OrderPutsCriticalPatientsFirstAndPagesFollowIt)
{
    // P4 gets control 1, which sorts first. P1 gets unread messages, which sorts second. The rest
    // follow by name: "Ivy Smith" before "Oliver Twist".
    raw(QStringLiteral("UPDATE adpatient SET control=1 WHERE id='P4'"));
    raw(QStringLiteral("UPDATE adpatient SET unread_mess=2 WHERE id='P1'"));
    auto ids = [this](bool paged) {
        QStringList out;
        PatientListQuery q(options, filters, selections);
        // openPage(*db, 1, 2) returns P1 and P2, the rows at offset 1 and 2 of P4, P1, P2, P3. So
        // the arguments work as a LIMIT offset and count, not as a page number.
        EXPECT_TRUE(paged ? q.openPage(*db, 1, 2) : q.open(*db));
        while (q.rows() && q.rows()->next())
            out << q.rows()->value(0).toString();
        return out;
    };
    EXPECT_EQ(ids(false), (QStringList{"P4", "P1", "P2", "P3"}));
    EXPECT_EQ(ids(true), (QStringList{"P1", "P2"}));
}

TEST_F(PatientList, FailingStatementLeavesTheListClosedAndIsLogged)
{
    TFilterLists f;
    // The rejected statement must not leave a result set behind. rows() is null, and the error log
    // holds the statement text.
    f.patients = {row(4, 0, 2, "x")}; // ")" opens no bracket
    list = std::make_unique<PatientListQuery>(options, f, selections);
    EXPECT_FALSE(list->open(*db));
    EXPECT_FALSE(list->isOpen());
    EXPECT_EQ(list->rows(), nullptr);
    QFile log(db->error_log().path());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("FROM adpatient as p"));
}

TEST_F(PatientList, SelectionConditionAndSelectedPatientsTable)
{
    PatientListQuery q(options, filters, selections);
    // P2 is added before P1 and comes first in the table, so the rows follow the order of adding,
    // not the id order.
    selections.patients.add(QStringLiteral("P2"));
    selections.patients.add(QStringLiteral("P1"));
    q.rebuild_selection_condition(*db);
    ASSERT_EQ(q.selectedPatients().rows.size(), 2);
    EXPECT_EQ(q.selectedPatients().rows[0].id, QStringLiteral("P2"));
    EXPECT_EQ(q.selectedPatients().rows[0].sex, QStringLiteral("W"));
    EXPECT_EQ(q.selectedPatients().rows[1].b_date, QDate(1950, 3, 1));
    EXPECT_DOUBLE_EQ(q.selectedPatients().rows[1].weight, 80);
    // Both patients have a weight and a height, so the table is complete.
    EXPECT_FALSE(q.selectedPatients().incomplete);

    const BoundSql cond = q.selectionCondition();
    // The condition begins with its own " AND (", so it can follow "WHERE 1" directly.
    QSqlQuery r = raw(QStringLiteral("SELECT p.id FROM adpatient p WHERE 1") + cond.sql + QStringLiteral(" ORDER BY p.id"),
                      cond.values);
    QStringList ids;
    while (r.next())
        ids << r.value(0).toString();
    EXPECT_EQ(ids, (QStringList{QStringLiteral("P1"), QStringLiteral("P2")}));

    // P4 has height 0, which marks the table incomplete. An id with no row also marks it
    // incomplete and adds no row.
    selections.patients.add(QStringLiteral("P4")); // no height
    q.rebuild_selection_condition(*db);
    EXPECT_TRUE(q.selectedPatients().incomplete);
    selections.patients.clear();
    selections.patients.add(QStringLiteral("gone"));
    q.rebuild_selection_condition(*db);
    EXPECT_TRUE(q.selectedPatients().incomplete);
    EXPECT_TRUE(q.selectedPatients().rows.isEmpty());
}

TEST_F(PatientList, DailyTagsGroupOnePatientDayInsideTheWindow)
{
    // Tags are the patient id, an underscore and the date. Here a time equal to either bound stays
    // untagged: m3 at 08:00 and m5 at 20:00. A lone measurement inside the window, such as m4, is
    // still tagged.
    ASSERT_TRUE(apply_daily_tags(*db, QTime(8, 0), QTime(20, 0)));
    QSqlQuery t = raw(QStringLiteral("SELECT id_m, mtags FROM admeas ORDER BY id_m"));
    QMap<QString, QString> tags;
    while (t.next())
        tags.insert(t.value(0).toString(), t.value(1).toString());
    const QMap<QString, QString> expected{{"m1", "P1_2024-05-01"}, {"m2", "P1_2024-05-01"}, {"m3", ""},
                                          {"m4", "P2_2024-05-01"}, {"m5", ""}};
    EXPECT_EQ(tags, expected);

    // The averaged list groups by the tag.
    options.dailyave = 1;
    // The averaged statement keeps only tagged measurements. P1's day averages (150 + 130) / 2 =
    // 140, and P2 keeps its single 110.
    const BoundSql st = build_measurement_list_statement(options, {});
    QSqlQuery a = raw(st.sql + QStringLiteral(" GROUP BY mtags") + build_measurement_list_order({4}), st.values);
    QMap<QString, int> sbp;
    while (a.next())
        sbp.insert(a.value(a.record().indexOf(QStringLiteral("namp"))).toString(),
                   a.value(a.record().indexOf(QStringLiteral("maxk"))).toInt());
    EXPECT_EQ(sbp, (QMap<QString, int>{{QStringLiteral("Ivy Smith"), 110}, {QStringLiteral("Иванов Иван"), 140}}));

    // A second run starts from empty tags; seconds in a window end compare as they are.
    ASSERT_TRUE(apply_daily_tags(*db, QTime(9, 30), QTime(20, 0, 30)));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT GROUP_CONCAT(id_m ORDER BY id_m) FROM admeas WHERE mtags>''")).toString(),
              QStringLiteral("m2,m4,m5"));
}

TEST_F(PatientList, MeasurementListForOnePatientWithFilterAndOrder)
{
    // Restricted to P1 and to ages above 60, and ordered by date and then time, so m1 at 09:00
    // precedes m2 at 19:00 and m3 comes last.
    const BoundSql st = build_measurement_list_statement(options, {row(0, 27, 0, "60")}, QStringLiteral("P1"));
    QSqlQuery q = raw(st.sql + build_measurement_list_order({2, 3}), st.values);
    QStringList ids;
    while (q.next())
        ids << q.value(0).toString();
    EXPECT_EQ(ids, (QStringList{QStringLiteral("m1"), QStringLiteral("m2"), QStringLiteral("m3")}));
}

}
}
