// The data-analysis window's logic on a private database: measurements stored as a live
// measurement stores them, then listed, selected, averaged by day, deleted and summed up.
#include "analysis/parametertable.h"
#include "core/datafolder.h"
#include "core/textfile.h"
#include "db/patientstore.h"
#include "screens/dataanalysislogic.h"
#include "screens/workstationsession.h"
#include "support/dbtest.h"
#include "support/storedmeasurement.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace tv;

namespace {

// A fixed "today" keeps ages and the window of listed measurements independent of the real date.
const QDate kToday(2026, 12, 13);

class DataAnalysisLogicTest : public test::ReadyDbTest {
protected:
    // Each test starts with the factory files installed and one patient, born 1970-05-01, loaded
    // into the session.
    void SetUp() override
    {
        ReadyDbTest::SetUp();
        install_factory_files(folder.path());
        patientId = addPatient(QStringLiteral("Analysis Patient"), QDate(1970, 5, 1));
        load(patientId);
    }

    QString addPatient(const QString& name, const QDate& born)
    {
        TPatient p;
        p.namp = name;
        p.b_date = born;
        p.sex = QStringLiteral("M");
        p.weight = 80;
        p.height = 178;
        p.diagnoz = name + QStringLiteral(" diagnosis");
        EXPECT_TRUE(insert_patient(*db, p));
        return p.id;
    }

    void load(const QString& id)
    {
        // Loading fills the session's patient and values, so later store() calls belong to this
        // patient.
        ASSERT_TRUE(load_patient_by_id(session.patient, id, *db, session.patientValues, kToday));
    }

    // A recorded signal stored for the session's patient, its systolic pressure then set to
    // `sbp` so that the statistics have known values.
    QString store(const QDate& date, const char* time, int sbp)
    {
        // The measurement is stored through the same path as a live recording. Only maxk is
        // overwritten afterwards, and the returned id_m identifies the row.
        const StoreResult r = test::store_recorded_measurement(*db, options, session, "devsim-classic-normal.sga",
                                                               date, time, kToday);
        EXPECT_TRUE(r.stored) << r.messages.join(';').toStdString();
        raw(QStringLiteral("UPDATE admeas SET maxk=? WHERE id_m=?"), {sbp, r.id_m});
        return r.id_m;
    }

    QList<int> systolics(const DataAnalysisLogic& logic)
    {
        QList<int> out;
        // The systolic values come in list order, so comparing the lists checks the sort.
        for (const AnalysisRow& r : logic.rows())
            out << int(r.parm.maxk);
        return out;
    }

    QString patientId;
    WorkstationSession session;
};

TEST_F(DataAnalysisLogicTest, StatisticsFollowTheListAndTheSelection)
{
    // The measurements are stored out of date order, March first, so the by-date listing is
    // visible in the result.
    const QString a = store(QDate(2026, 3, 1), "10:00", 140);
    const QString b = store(QDate(2026, 1, 1), "10:00", 120);
    const QString c = store(QDate(2026, 2, 1), "10:00", 130);
    DataAnalysisLogic logic(*db, options, session, kToday);
    ASSERT_TRUE(logic.open());
    ASSERT_EQ(logic.count(), 3);
    EXPECT_EQ(systolics(logic), (QList<int>{120, 130, 140})); // by date
    EXPECT_FALSE(logic.severalPatients());
    // Age is taken at the measurement date: on 2026-01-01 the patient born 1970-05-01 has not yet
    // turned 56, so the age is 55.
    EXPECT_EQ(logic.ageAt(0), 55);

    const TStatArray& all = logic.statistics();
    ASSERT_EQ(all.size(), 3);
    EXPECT_DOUBLE_EQ(all.recs[kSBP].mean, 130);
    // 8.165 is the population deviation of 120, 130 and 140.
    EXPECT_NEAR(all.recs[kSBP].sigma, 8.165, 0.001);
    EXPECT_EQ(all.entries[0].idM, b.toStdString());
    EXPECT_EQ(all.entries[0].dateText, "01.01.2026");
    EXPECT_EQ(all.entries[0].diagnosis, "Analysis Patient diagnosis");
    EXPECT_EQ(all.entries[2].age, 55);
    EXPECT_EQ(logic.statisticsMeanAge(), 55);
    // Judged against the resting set, which has a systolic range.
    EXPECT_GT(logic.statisticsSet().Rows[kSBP].Max, logic.statisticsSet().Rows[kSBP].Min);
    EXPECT_GT(logic.statisticsSet().Rows[kSBP].Min, 0);
    // The stored values stand, each at its step, beside the changed systolic pressure.
    EXPECT_GT(all.recs[kHR].mean, 0);
    EXPECT_GT(all.recs[kCO].values[0], 0);

    // One selected measurement is no selection; two are.
    logic.toggleSelection(2);
    EXPECT_EQ(logic.statistics().size(), 3);
    logic.toggleSelection(0);
    EXPECT_TRUE(logic.isSelected(0));
    EXPECT_FALSE(logic.isSelected(1));
    const TStatArray& two = logic.statistics();
    ASSERT_EQ(two.size(), 2);
    EXPECT_DOUBLE_EQ(two.recs[kSBP].mean, 130); // 120 and 140
    EXPECT_EQ(logic.usedMeasurements().size(), 2);
    // The selection is kept in "mb" in the order it was made.
    EXPECT_EQ(read_text_lines(options.programFolder + QStringLiteral("mb")),
              (QStringList{QStringLiteral("2"), a, b}));

    logic.toggleSelection(2);
    EXPECT_EQ(logic.statistics().size(), 3);
    // Selecting by drag adds rows 1 and 2 to the remaining row 0, giving 3.
    logic.selectRow(1);
    logic.selectRow(1); // the drag never unselects
    logic.selectRow(2);
    EXPECT_EQ(logic.selectedCount(), 3);
    logic.clearSelection();
    EXPECT_EQ(logic.selectedCount(), 0);
    // Clearing rewrites the file with a zero count and no ids.
    EXPECT_EQ(read_text_lines(options.programFolder + QStringLiteral("mb")), (QStringList{QStringLiteral("0")}));
    Q_UNUSED(c);
}

TEST_F(DataAnalysisLogicTest, TitleClicksSortAndColumnMarksStopAtThree)
{
    store(QDate(2026, 1, 1), "10:00", 130);
    store(QDate(2026, 1, 2), "10:00", 150);
    store(QDate(2026, 1, 3), "10:00", 110);
    DataAnalysisLogic logic(*db, options, session, kToday);
    ASSERT_TRUE(logic.open());
    // The first click on a title sorts ascending and the second descending.
    ASSERT_TRUE(logic.sortBy(QStringLiteral("maxk")));
    EXPECT_EQ(systolics(logic), (QList<int>{110, 130, 150}));
    ASSERT_TRUE(logic.sortBy(QStringLiteral("maxk")));
    EXPECT_EQ(systolics(logic), (QList<int>{150, 130, 110}));
    // A field that is not a column of the list keeps the date order rather than reach the SQL.
    ASSERT_TRUE(logic.sortBy(QStringLiteral("maxk; DROP TABLE admeas")));
    // The rejected field still returns true, and the list falls back to date order: 130, 150, 110
    // as stored on the 1st, 2nd and 3rd.
    EXPECT_EQ(systolics(logic), (QList<int>{130, 150, 110}));

    // The fourth mark is refused while three are set.
    for (const int p : {kSBP, kDBP, kHR, kCO})
        logic.toggleMark(p);
    EXPECT_EQ(logic.marks(), (QList<int>{kSBP, kDBP, kHR}));
    logic.toggleMark(kDBP);
    // Unmarking DBP frees a place, so CO can now be marked, after HR.
    logic.toggleMark(kCO);
    EXPECT_EQ(logic.marks(), (QList<int>{kSBP, kHR, kCO}));
    // Opening again forgets the marks.
    ASSERT_TRUE(logic.open());
    EXPECT_TRUE(logic.marks().isEmpty());
    EXPECT_TRUE(logic.shownParameters().contains(kFS));
}

TEST_F(DataAnalysisLogicTest, DailyAveragingMakesOneRowPerPatientDayInsideTheWindow)
{
    store(QDate(2026, 4, 1), "09:00", 120);
    store(QDate(2026, 4, 1), "19:00", 140);
    store(QDate(2026, 4, 1), "08:00", 200); // on the bound: left out
    store(QDate(2026, 4, 2), "12:00", 101);
    DataAnalysisLogic logic(*db, options, session, kToday);
    ASSERT_TRUE(logic.open());
    ASSERT_EQ(logic.count(), 4);
    logic.toggleSelection(0);
    logic.toggleSelection(1);
    EXPECT_TRUE(logic.protocolEnabled());

    // Switching the mode saves the window bounds into the options.
    ASSERT_TRUE(logic.setDailyAverage(true, QTime(8, 0), QTime(20, 0)));
    EXPECT_TRUE(logic.dailyAverage());
    EXPECT_EQ(options.avetime1, QStringLiteral("08:00"));
    EXPECT_EQ(options.avetime2, QStringLiteral("20:00"));
    EXPECT_EQ(logic.selectedCount(), 0); // emptied with the change of mode
    ASSERT_EQ(logic.count(), 2);
    // 1 April gives (120 + 140) / 2 = 130 and 2 April gives 101, one row per day.
    EXPECT_EQ(systolics(logic), (QList<int>{130, 101}));
    EXPECT_FALSE(logic.protocolEnabled());
    EXPECT_FALSE(logic.dynamicEnabled());
    EXPECT_EQ(logic.deleteMeasurement(0), -1); // no deleting an average
    // The statistics follow the averaged rows: (130 + 101) / 2 = 115.5.
    EXPECT_DOUBLE_EQ(logic.statistics().recs[kSBP].mean, 115.5);

    // "Back" leaves the mode, and the settings file keeps it off.
    logic.leave();
    EXPECT_EQ(options.dailyave, 0);
    TOptionData reread;
    load_settings(reread, options.programFolder);
    EXPECT_EQ(reread.dailyave, 0);
    EXPECT_EQ(reread.avetime1, QStringLiteral("08:00"));
    // Turning the mode off restores the four single measurements.
    ASSERT_TRUE(logic.setDailyAverage(false, QTime(8, 0), QTime(20, 0)));
    EXPECT_EQ(logic.count(), 4);
}

TEST_F(DataAnalysisLogicTest, SeveralSelectedPatientsAreAnalysedTogether)
{
    store(QDate(2026, 1, 1), "10:00", 120);
    const QString other = addPatient(QStringLiteral("Another Patient"), QDate(1990, 1, 1));
    // The third patient's measurement of 170 must stay out, since that patient is not selected.
    const QString third = addPatient(QStringLiteral("Not Selected"), QDate(1980, 1, 1));
    load(other);
    store(QDate(2026, 1, 5), "10:00", 150);
    load(third);
    store(QDate(2026, 1, 6), "10:00", 170);
    load(patientId);
    session.selections.patients.add(patientId);
    session.selections.patients.add(other);

    DataAnalysisLogic logic(*db, options, session, kToday);
    ASSERT_TRUE(logic.open());
    EXPECT_TRUE(logic.severalPatients());
    ASSERT_EQ(logic.count(), 2);
    // Ordered by name.
    EXPECT_EQ(logic.row(0).patientName, QStringLiteral("Analysis Patient"));
    EXPECT_EQ(logic.row(1).patientName, QStringLiteral("Another Patient"));
    EXPECT_EQ(logic.patientOf(1).diagnoz, QStringLiteral("Another Patient diagnosis"));
    // The other patient, born 1990-01-01, is 36 on the measurement day 2026-01-05.
    EXPECT_EQ(logic.ageAt(1), 36);
    EXPECT_FALSE(logic.graphsEnabled());
    EXPECT_FALSE(logic.dynamicEnabled());
    const TStatArray& a = logic.statistics();
    ASSERT_EQ(a.size(), 2);
    EXPECT_EQ(a.entries[1].name, "Another Patient");
    EXPECT_EQ(a.entries[1].diagnosis, "Another Patient diagnosis");
    EXPECT_EQ(a.entries[1].patientKey, other.toStdString());
    // (120 + 150) / 2 = 135; the unselected 170 is excluded.
    EXPECT_DOUBLE_EQ(a.recs[kSBP].mean, 135);
}

TEST_F(DataAnalysisLogicTest, DeletingRemovesTheMeasurementAndMarksTheCountersStale)
{
    const QString a = store(QDate(2026, 1, 1), "10:00", 120);
    const QString b = store(QDate(2026, 1, 2), "10:00", 130);
    const QString c = store(QDate(2026, 1, 3), "10:00", 140);
    DataAnalysisLogic logic(*db, options, session, kToday);
    ASSERT_TRUE(logic.open());
    logic.toggleSelection(1);
    EXPECT_FALSE(logic.countersStale());
    // The returned index is where the view moves: the row that followed takes index 1.
    EXPECT_EQ(logic.deleteMeasurement(1), 1); // the next row takes its place
    EXPECT_TRUE(logic.countersStale());
    EXPECT_EQ(systolics(logic), (QList<int>{120, 140}));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM admeas WHERE id_m=?"), {b}).toInt(), 0);
    EXPECT_FALSE(session.selections.measurements.contains(b));
    EXPECT_EQ(logic.statistics().size(), 2);
    // Deleting the last row moves back to the one before it, index 0.
    EXPECT_EQ(logic.deleteMeasurement(1), 0); // the last row: back to the one before
    EXPECT_EQ(logic.deleteMeasurement(0), -1); // the list is empty now
    EXPECT_EQ(logic.count(), 0);
    EXPECT_TRUE(logic.statistics().empty());
    Q_UNUSED(a);
    Q_UNUSED(c);
}

TEST_F(DataAnalysisLogicTest, DynamicProtocolAsksForASelectionOfLongLists)
{
    // The rows are inserted directly into admeas with only the listed fields set, so fourteen
    // measurements are available without recorded signals.
    for (int day = 1; day <= 14; ++day)
        raw(QStringLiteral("INSERT INTO admeas SET id=?, id_m=?, d_m=?, time='10:00', maxk=120, mink=80"),
            {patientId, QStringLiteral("m%1").arg(day), QDate(2026, 1, day)});
    DataAnalysisLogic logic(*db, options, session, kToday);
    ASSERT_TRUE(logic.open());
    ASSERT_EQ(logic.count(), 14);
    // With fourteen rows and nothing selected, the dynamic protocol refuses; two selected rows
    // clear the refusal.
    EXPECT_EQ(logic.dynamicRefusal(), QStringLiteral("Please select 2 or more measurements"));
    logic.toggleSelection(3);
    logic.toggleSelection(5);
    EXPECT_TRUE(logic.dynamicRefusal().isEmpty());
    // An infant's list leaves out the functional state and the biological age.
    raw(QStringLiteral("UPDATE adpatient SET b_date=? WHERE id=?"), {QDate(2025, 9, 1), patientId});
    load(patientId);
    ASSERT_TRUE(logic.open());
    EXPECT_FALSE(logic.shownParameters().contains(kFS));
    EXPECT_FALSE(logic.shownParameters().contains(kBA));
    EXPECT_TRUE(logic.shownParameters().contains(kSBP));
}

} // namespace
