// Treatment-scheme statements on a real database.
#include "core/tpatient.h"
#include "db/patientstore.h"
#include "db/schemestore.h"
#include "support/dbtest.h"

namespace tv::test {
namespace {

// Every test starts from a ready database with one patient inserted in SetUp; patient keeps the id
// that insert_patient filled in.
class Schemes : public ReadyDbTest {
protected:
    void SetUp() override
    {
        ReadyDbTest::SetUp();
        // Stops before the insert when the base setup failed fatally.
        if (HasFatalFailure())
            return;
        TPatient p;
        p.namp = QStringLiteral("Иванов Пётр");
        p.sex = QStringLiteral("M");
        p.b_date = QDate(1960, 3, 1);
        ASSERT_TRUE(insert_patient(*db, p));
        patient = p.id;
    }

    // The patient's unread_online counter: schemes inserted or edited directly leave it at 0, and
    // a save naming only a consulting doctor raises it to 1.
    int unread() { return rawValue(QStringLiteral("select unread_online from adpatient where id=?"), {patient}).toInt(); }

    QString patient;
    // The spaces around the code are trimmed on the way in: the list reports awpCode "A0042" and
    // setBy "A0042 Dr C". Per the tests, origin 0 gives type "a2c" and origin 1 gives "c2a".
    SchemeOrigin local{QStringLiteral(" A0042 "), 0};
    SchemeOrigin central{QStringLiteral("C0001"), 1};
};

// Four schemes are inserted, three for the patient; the list holds only those three, newest first,
// numbered from the count down so that the oldest is 1, each with a 30-character id.
TEST_F(Schemes, ListedNewestFirstAndNumberedDown)
{
    const QDateTime t1(QDate(2026, 1, 5), QTime(10, 0));
    const QDateTime t2(QDate(2026, 3, 1), QTime(9, 30));
    const QDateTime t3(QDate(2026, 6, 30), QTime(8, 0));
    QString id1;
    ASSERT_TRUE(insert_scheme(*db, local, patient, "Dr A", "first", t1, t1, false, false, t1, &id1));
    ASSERT_TRUE(insert_scheme(*db, central, patient, "Dr B", "second", t2, t2, false, false, t2));
    ASSERT_TRUE(insert_scheme(*db, local, patient, "Dr C", "третья схема", t3, t3, false, false, t3));
    ASSERT_TRUE(insert_scheme(*db, local, QStringLiteral("someone else"), "Dr D", "x", t3, t3, false, false, t3));

    const std::vector<SchemeListEntry> list = list_schemes(*db, patient);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].appointments, QStringLiteral("третья схема"));
    EXPECT_EQ(list[2].appointments, QStringLiteral("first"));
    EXPECT_EQ(list[0].number, 3);
    EXPECT_EQ(list[1].number, 2);
    EXPECT_EQ(list[2].number, 1);
    EXPECT_EQ(list[1].type, QStringLiteral("c2a"));
    EXPECT_EQ(list[0].type, QStringLiteral("a2c"));
    EXPECT_EQ(list[0].setBy, QStringLiteral("A0042 Dr C"));
    EXPECT_EQ(list[0].awpCode, QStringLiteral("A0042"));
    EXPECT_EQ(list[2].id, id1);
    EXPECT_EQ(list[2].id.size(), 30);
    EXPECT_EQ(unread(), 0);

    // A scheme saved without options reads back degree "2", graph colour "0" and not finished; an
    // unknown id gives an empty optional.
    const std::optional<SchemeDetails> d = load_scheme(*db, id1);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->description, QStringLiteral("first"));
    EXPECT_EQ(d->author, QStringLiteral("Dr A"));
    EXPECT_EQ(d->degree, QStringLiteral("2"));
    EXPECT_EQ(d->graphColor, QStringLiteral("0"));
    EXPECT_EQ(d->begin.date(), t1.date());
    EXPECT_FALSE(d->finished);
    EXPECT_FALSE(load_scheme(*db, QStringLiteral("no such id")));

    QStringList lines;
    // Today is passed in as 2026-12-13, which fixes the last period's end at 2027-12-13; each
    // period comes with one text line.
    const std::vector<SchemePeriod> periods = load_scheme_periods(*db, patient, &lines, QDate(2026, 12, 13));
    ASSERT_EQ(periods.size(), 3u);
    ASSERT_EQ(lines.size(), 3);
    // The last period always ends one year after today.
    std::vector<SchemeTime> begins;
    for (const SchemePeriod& p : periods)
        begins.push_back(p.begin);
    // The latest start is compared without relying on order, since the later check pins the order
    // separately.
    EXPECT_EQ(*std::max_element(begins.begin(), begins.end()), *ParseSchemeTime("2026-06-30"));
    EXPECT_EQ(periods.back().end, *ParseSchemeTime("2027-12-13"));
    // Ordered by start whatever the random keys: each period ends where the next begins.
    EXPECT_EQ(periods.front().begin, *ParseSchemeTime("2026-01-05"));
    EXPECT_EQ(periods[0].end, periods[1].begin);
    EXPECT_EQ(periods[1].end, periods[2].begin);
    // Lines read "dd.MM.yyyy description (author)", and the oldest scheme comes first.
    EXPECT_EQ(lines.first(), QStringLiteral("05.01.2026 first (Dr A)"));
    EXPECT_TRUE(lines.contains(QStringLiteral("05.01.2026 first (Dr A)")));
}

// The save names no id and no author, only a consulting doctor. An empty message means it was
// accepted, and the row is stored as "online" with type "onl", the doctor as author, default
// options, a zero finish date and an unread mark for the patient.
TEST_F(Schemes, ConsultingDoctorOnlySchemeIsOnlineAndTellsThePatient)
{
    const SchemeSave save = PrepareSchemeSave({"", "", "Prof. Сидоров", "принимать\n утром "});
    ASSERT_TRUE(save.message.empty());
    const QDateTime now(QDate(2026, 12, 13), QTime(11, 12, 13));
    ASSERT_TRUE(save_scheme(*db, local, patient, {}, save, now));
    QSqlQuery q = raw(QStringLiteral("select sch_authawp, sch_type, sch_author, sch_desc, sch_options, "
                                     "cast(sch_findate as char), sch_finished from schemes where sch_pid=?"),
                      {patient});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("online"));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("onl"));
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("Prof. Сидоров"));
    // The newline with the following space collapses to one space, and the trailing space is
    // dropped.
    EXPECT_EQ(q.value(3).toString(), QStringLiteral("принимать утром"));
    EXPECT_EQ(q.value(4).toString(),
              QStringLiteral("<degree>2</degree><graph_color>0</graph_color><trend_color>0</trend_color>"));
    EXPECT_EQ(q.value(5).toString(), QStringLiteral("0000-00-00 00:00:00"));
    EXPECT_EQ(q.value(6).toInt(), 0);
    EXPECT_EQ(unread(), 1);
}

// Saving a central scheme through the local origin sets its start to the save date, records the
// local code and the edit time, and keeps type "c2a"; the unread counter is not raised.
TEST_F(Schemes, EditingRewritesTheStartAndKeepsTheType)
{
    const QDateTime first(QDate(2026, 1, 5), QTime(10, 0));
    QString id;
    ASSERT_TRUE(insert_scheme(*db, central, patient, "Dr A", "old text", first, first, false, false, first, &id));
    const QDateTime now(QDate(2026, 12, 13), QTime(11, 0));
    const SchemeSave save = PrepareSchemeSave({id.toStdString(), "Dr B", "", "new text"});
    ASSERT_TRUE(save_scheme(*db, local, patient, id, save, now));
    QSqlQuery q = raw(QStringLiteral("select sch_datebeg, sch_type, sch_author, sch_desc, sch_authawp, "
                                     "cast(sch_edit as char) from schemes where sch_id=?"),
                      {id});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toDate(), now.date());
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("c2a"));
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("Dr B"));
    EXPECT_EQ(q.value(3).toString(), QStringLiteral("new text"));
    EXPECT_EQ(q.value(4).toString(), QStringLiteral("A0042"));
    EXPECT_EQ(q.value(5).toString(), QStringLiteral("2026-12-13 11:00:00"));
    EXPECT_FALSE(q.next());
    EXPECT_EQ(unread(), 0);

    // An update names the patient too: another patient's id changes nothing.
    ASSERT_TRUE(update_scheme(*db, local, QStringLiteral("other"), id, "Mallory", "x", now, now, true, now));
    EXPECT_EQ(rawValue(QStringLiteral("select sch_author from schemes where sch_id=?"), {id}).toString(),
              QStringLiteral("Dr B"));
}

// The text holds a quote, a field assignment, a statement end, a comment marker, a backslash and
// double quotes, and comes back unchanged while sch_type stays "a2c".
TEST_F(Schemes, QuotesInTextsAreStoredAsTyped)
{
    const QString text = QStringLiteral("x' , sch_type='c2a'; -- \\ \"q\"");
    QString id;
    ASSERT_TRUE(insert_scheme(*db, local, patient, text, text, QDateTime::currentDateTime(),
                              QDateTime::currentDateTime(), false, false, QDateTime::currentDateTime(), &id));
    const std::optional<SchemeDetails> d = load_scheme(*db, id);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->description, text);
    EXPECT_EQ(rawValue(QStringLiteral("select sch_type from schemes where sch_id=?"), {id}).toString(),
              QStringLiteral("a2c"));
}

} // namespace
} // namespace tv::test
