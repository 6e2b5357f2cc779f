// The review window's logic on a private database server: measurements stored as a live
// measurement stores them, then opened, navigated, deleted and recomputed.
#include "analysis/arith.h"
#include "analysis/parametertable.h"
#include "core/datafolder.h"
#include "core/signalcodec.h"
#include "core/textfile.h"
#include "core/version.h"
#include "db/measurementstore.h"
#include "db/patientstore.h"
#include "screens/reviewlogic.h"
#include "screens/workstationsession.h"
#include "db/pendingstore.h"
#include "support/dbtest.h"
#include "support/storedmeasurement.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace tv;

namespace {

// A fixed "today" is used for every load and store, so ages, the pediatric cases and the
// "tomorrow" date check give the same results on any day.
const QDate kToday(2026, 12, 13);

// Fixture with a fresh database and factory files in the data folder. It holds one patient (born 1
// May 1970, 80 kg, 178 cm), loaded into the session that ReviewLogic reads.
class ReviewLogicTest : public test::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        createDatabase();
        // The factory files give ReviewLogic its resting normative set and its list files.
        install_factory_files(folder.path());
        TPatient p;
        p.namp = QStringLiteral("Review Patient");
        p.b_date = QDate(1970, 5, 1);
        p.sex = QStringLiteral("M");
        p.weight = 80;
        p.height = 178;
        ASSERT_TRUE(insert_patient(*db, p));
        // insert_patient filled p.id, which every later query and reload uses.
        patientId = p.id;
        reload();
    }

    // Reloads the patient into the session after raw SQL or a store has changed the patient row.
    void reload() { ASSERT_TRUE(load_patient_by_id(session.patient, patientId, *db, session.patientValues, kToday)); }

    // Reads a recorded signal from the fixtures folder and decodes it into sample pairs with
    // read_sga. A file that fails to open gives a failed expectation naming it.
    static std::vector<SamplePair> pairsOf(const char* file)
    {
        QFile f(QStringLiteral(TAVRIN_FIXTURES "/analysis/") + QLatin1String(file));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file;
        const QByteArray bytes = f.readAll();
        return read_sga(std::string_view(bytes.constData(), bytes.size()));
    }

    // A measurement as the measurement window hands it over: a recorded signal, taken now.
    static FreshMeasurement fresh(const char* file)
    {
        FreshMeasurement m;
        m.pairs = pairsOf(file);
        // The recording is dated today at 11:30. It started at 11:29:00 and ended 40 s later, the
        // span the timecorr check in the fresh-measurement test relies on.
        m.record.d_m = day_number(kToday);
        m.record.time = QStringLiteral("11:30");
        m.record.ratio = QStringLiteral("1");
        m.record.timestart = day_number(QDateTime(kToday, QTime(11, 29, 0)));
        m.record.timeend = day_number(QDateTime(kToday, QTime(11, 29, 40)));
        return m;
    }

    // Counts the measurement rows of every patient, not just this one.
    int storedRows() { return rawValue(QStringLiteral("SELECT COUNT(*) FROM admeas")).toInt(); }

    // Stores a recorded signal as a live measurement is stored: new row, samples, analysis.
    QString store(const char* file, const QDate& date, const char* time)
    {
        // The row is stored for the session's patient. A failed store prints its messages joined
        // by ';', and the returned id is then whatever the result holds.
        const StoreResult r = test::store_recorded_measurement(*db, options, session, file, date, time, kToday);
        EXPECT_TRUE(r.stored) << r.messages.join(';').toStdString();
        return r.id_m;
    }

    QVariant column(const QString& idM, const char* name)
    {
        // The column name is put into the SQL in backticks, while the id is bound. The deletion
        // test expects an invalid QVariant for a row that is gone.
        return rawValue(QStringLiteral("SELECT `%1` FROM admeas WHERE id_m=?").arg(QLatin1String(name)), {idM});
    }

    QString patientId;
    WorkstationSession session;
};

}  // namespace

TEST_F(ReviewLogicTest, OpensOnTheLastMeasurementAndMovesThroughTheList)
{
    // Stored out of order: the list is in date order.
    const QString b = store("devsim-hypertensive.sga", QDate(2026, 2, 1), "09:00");
    const QString a = store("devsim-classic-normal.sga", QDate(2026, 1, 1), "10:00");
    const QString c = store("synthetic-adult.sga", QDate(2026, 3, 1), "08:00");
    // A history entry dated 20 Jan 2026 records 177 cm and 83 kg.
    ASSERT_TRUE(save_hw_entry(*db, patientId, HwEntry{QDate(2026, 1, 20), 177, 83}));
    reload();

    ReviewLogic logic(*db, options, session, kToday);
    ASSERT_TRUE(logic.openPatient());
    ASSERT_EQ(logic.count(), 3);
    // current is 1-based: 3 of 3 is the last row, c, and that is where the logic opens.
    EXPECT_EQ(logic.current(), 3);
    EXPECT_EQ(logic.record().id_m, c);
    // resultCode 0 and valid automatic points mean the stored samples were analysed again on
    // opening.
    EXPECT_EQ(logic.resultCode(), 0);
    EXPECT_TRUE(logic.automatic().valid);
    // A measurement stored as analysed shows its automatic points: nothing red, nothing to save.
    EXPECT_EQ(logic.record().p_syk, logic.automatic().p_syk);
    EXPECT_EQ(logic.view().corrected, (std::array<bool, 4>{}));
    EXPECT_FALSE(logic.changedMark());
    EXPECT_EQ(logic.view().version, QString::fromLatin1(version()));
    EXPECT_FALSE(logic.view().bpGrade.isEmpty());
    // Judged against the resting set: every shown parameter has its text.
    EXPECT_EQ(logic.view().normativeSetName, QStringLiteral("В покое"));
    EXPECT_FALSE(logic.view().deviations[kSBP].isEmpty());
    EXPECT_FALSE(logic.view().deviations[kHR].isEmpty());
    EXPECT_FALSE(logic.view().cardIncomplete);
    // Age at the measurement's date: born 1 May 1970, measured 1 March 2026.
    EXPECT_EQ(logic.view().ageYears, 55);
    EXPECT_EQ(logic.view().ageMonths, 10);
    EXPECT_FALSE(logic.view().pediatric);

    // next from the last row fails and leaves the row shown.
    EXPECT_FALSE(logic.next());
    EXPECT_TRUE(logic.prior());
    EXPECT_EQ(logic.record().id_m, b);
    // Weight and height at the date: the first history entry on or after it, else the card's.
    EXPECT_DOUBLE_EQ(logic.view().weight, 80.0);
    EXPECT_TRUE(logic.first());
    EXPECT_EQ(logic.current(), 1);
    EXPECT_EQ(logic.record().id_m, a);
    EXPECT_DOUBLE_EQ(logic.view().weight, 83.0);
    EXPECT_EQ(logic.view().height, 177);
    // prior from the first row fails and stays at 1.
    EXPECT_FALSE(logic.prior());
    EXPECT_EQ(logic.current(), 1);
    EXPECT_TRUE(logic.last());
    EXPECT_EQ(logic.record().id_m, c);
}

TEST_F(ReviewLogicTest, PediatricSuffixFollowsTheAgeAtTheMeasurement)
{
    // One measurement, dated 1 Jan 2026, is stored for all the cases.
    store("devsim-classic-normal.sga", QDate(2026, 1, 1), "10:00");
    const struct {
        QDate birth;
        int pediatric;
        bool suffix;
    } cases[] = {
        {QDate(2015, 6, 1), 1, true},    // 10 years
        {QDate(2015, 6, 1), 0, false},   // setting off
        {QDate(2008, 1, 2), 1, true},    // 17 years
        {QDate(2008, 1, 1), 1, false},   // 18 on the day
        {QDate(2025, 6, 1), 1, false},   // 7 months: 0 whole years
    };
    // Each case rewrites the birth date, reloads the session and builds a new logic, so the view
    // reflects that case alone.
    for (const auto& c : cases) {
        raw(QStringLiteral("UPDATE adpatient SET b_date=? WHERE id=?"), {c.birth, patientId});
        reload();
        options.pediatric = c.pediatric;
        ReviewLogic logic(*db, options, session, kToday);
        ASSERT_TRUE(logic.openPatient());
        EXPECT_EQ(logic.view().pediatric, c.suffix) << c.birth.toString().toStdString();
        // The set name ends in " (pediatria)" exactly when the view is pediatric.
        EXPECT_EQ(logic.view().normativeSetName.endsWith(QStringLiteral(" (pediatria)")), c.suffix);
    }
}

TEST_F(ReviewLogicTest, PointsMovedMoreThanTenSamplesShowAsCorrected)
{
    const QString id = store("devsim-classic-normal.sga", QDate(2026, 1, 1), "10:00");
    // The automatic diastolic point as stored, before any shift.
    const int automatic = column(id, "p_dk").toInt();
    for (const int shift : {0, 10, 11, -40}) {
        // The stored diastolic point is moved by shift, and prz_k is set for any nonzero shift.
        // The logic still reports the automatic point, so the distance between the two is known.
        raw(QStringLiteral("UPDATE admeas SET p_dk=?, prz_k=? WHERE id_m=?"), {automatic + shift, shift != 0, id});
        ReviewLogic logic(*db, options, session, kToday);
        ASSERT_TRUE(logic.openPatient());
        ASSERT_EQ(logic.automatic().p_dk, automatic);
        // A move of more than 10 samples either way shows red: 0 and 10 stay black, 11 and -40
        // show red.
        const bool red = std::abs(shift) > 10;
        EXPECT_EQ(logic.view().corrected[0], red) << shift;
        EXPECT_EQ(logic.view().manualDiastolic, red) << shift;
        // The point at index 3 is not touched by any case, so it stays black.
        EXPECT_FALSE(logic.view().corrected[3]) << shift;
        EXPECT_EQ(logic.changedMark(), red) << shift;
        // The stored point wins over the automatic one.
        EXPECT_EQ(logic.record().p_dk, automatic + shift);
    }
}

TEST_F(ReviewLogicTest, DeletingTheLastShowsTheNewLastAndRenumbers)
{
    const QString a = store("devsim-classic-normal.sga", QDate(2026, 1, 1), "10:00");
    const QString b = store("devsim-hypertensive.sga", QDate(2026, 2, 1), "09:00");
    const QString c = store("synthetic-adult.sga", QDate(2026, 3, 1), "08:00");
    ReviewLogic logic(*db, options, session, kToday);
    ASSERT_TRUE(logic.openPatient());
    // a is put in the averaging selection before the delete.
    session.selections.measurements.add(a);
    EXPECT_EQ(ReviewLogic::delete_question(), "Confirm deleting");

    // The shown row, c, is deleted. The new last, b, is shown as 2 of 2, the selection is emptied,
    // and the mb file holds just the count 0.
    ASSERT_TRUE(logic.deleteCurrent());
    EXPECT_EQ(logic.count(), 2);
    EXPECT_EQ(logic.current(), 2);
    EXPECT_EQ(logic.record().id_m, b);
    EXPECT_FALSE(column(c, "id_m").isValid());
    EXPECT_TRUE(session.selections.measurements.isEmpty());
    EXPECT_EQ(read_text_lines(folder.filePath(QStringLiteral("mb"))), QStringList{"0"});

    // Deleting the first shows the one that moved into its place, numbered 1.
    ASSERT_TRUE(logic.first());
    ASSERT_TRUE(logic.deleteCurrent());
    EXPECT_EQ(logic.count(), 1);
    EXPECT_EQ(logic.current(), 1);
    EXPECT_EQ(logic.record().id_m, b);
    // After a is deleted, b moves up into its place, and its stored measno is 1 too.
    EXPECT_EQ(column(b, "measno").toInt(), 1);

    ASSERT_TRUE(logic.deleteCurrent());
    EXPECT_EQ(logic.count(), 0);
    EXPECT_EQ(logic.current(), 0);
    // With no rows left, updatePatientSummary writes num_m 0 to the patient row.
    EXPECT_TRUE(logic.updatePatientSummary());
    EXPECT_EQ(rawValue(QStringLiteral("SELECT num_m FROM adpatient WHERE id=?"), {patientId}).toInt(), 0);
}

TEST_F(ReviewLogicTest, RecomputeAllKeepsCorrectedRowsAndStampsOnlyRecomputedOnes)
{
    const QString a = store("devsim-classic-normal.sga", QDate(2026, 1, 1), "10:00");
    const QString b = store("devsim-hypertensive.sga", QDate(2026, 2, 1), "09:00");
    const QString bad = store("flat-oscillation.sga", QDate(2026, 2, 15), "09:00");
    const QString c = store("synthetic-adult.sga", QDate(2026, 3, 1), "08:00");
    // As an older program left them: no version, other numbers, other results; b corrected.
    raw(QStringLiteral("UPDATE admeas SET sw_version='', measno=measno+10, maxk=1, m_p=1"));
    // b's diastolic point is moved 30 samples and marked corrected, so the run must skip b.
    const int bDia = column(b, "p_dk").toInt() + 30;
    raw(QStringLiteral("UPDATE admeas SET prz_k=1, p_dk=? WHERE id_m=?"), {bDia, b});
    // The failed row's maxk before the run, compared with its value after.
    const QVariant badMaxk = column(bad, "maxk");

    ReviewLogic logic(*db, options, session, kToday);
    ASSERT_TRUE(logic.openPatient());
    // prior from the last row shows 3 of 4. After the run the logic is still on row 3.
    ASSERT_TRUE(logic.prior());  // the remembered row is shown again afterwards
    int calls = 0;
    // The progress callback is called once per row, with done running 1..4 and total 4. Returning
    // true lets the run go on.
    const QList<RecomputedRow> rows = logic.recomputeAll([&](int done, int total) {
        ++calls;
        EXPECT_EQ(total, 4);
        EXPECT_EQ(done, calls);
        return true;
    });
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(logic.current(), 3);
    EXPECT_FALSE(logic.changedMark());

    using O = RecomputedRow::Outcome;
    EXPECT_EQ(rows[0].outcome, O::recomputed);
    EXPECT_EQ(rows[1].outcome, O::skippedCorrected);
    // The flat-oscillation row fails. Its message calls it number 3, its place in the date order,
    // not its stored measno 13.
    EXPECT_EQ(rows[2].outcome, O::failed);
    EXPECT_EQ(rows[3].outcome, O::recomputed);
    EXPECT_TRUE(rows[2].message.startsWith(QStringLiteral("Проверьте корректность или удалите измерение № 3")))
        << rows[2].message.toStdString();
    EXPECT_NE(rows[2].newCode, 0);
    // oldSbp is the maxk of 1 set above, and newSbp is the recomputed value.
    EXPECT_EQ(rows[0].oldSbp, 1);
    EXPECT_GT(rows[0].newSbp, 60);

    const QString v = QString::fromLatin1(version());
    for (const QString& id : {a, c}) {
        EXPECT_EQ(column(id, "sw_version").toString(), v);
        EXPECT_GT(column(id, "maxk").toInt(), 60);
        EXPECT_EQ(column(id, "prz_k").toInt(), 0);
    }
    // Recomputed rows are renumbered by their place in the list: a is 1 and c is 4. The skipped
    // and failed rows keep 12 and 13.
    EXPECT_EQ(column(a, "measno").toInt(), 1);
    EXPECT_EQ(column(c, "measno").toInt(), 4);
    // The corrected row and the failed row are left exactly as they were.
    EXPECT_EQ(column(b, "sw_version").toString(), QString());
    EXPECT_EQ(column(b, "measno").toInt(), 12);
    EXPECT_EQ(column(b, "p_dk").toInt(), bDia);
    EXPECT_EQ(column(b, "maxk").toInt(), 1);
    EXPECT_EQ(column(bad, "sw_version").toString(), QString());
    EXPECT_EQ(column(bad, "measno").toInt(), 13);
    EXPECT_EQ(column(bad, "maxk"), badMaxk);
}

TEST_F(ReviewLogicTest, RecomputeThisIsRefusedForACorrectedRowAndStopsLeaveWholeRows)
{
    const QString a = store("devsim-classic-normal.sga", QDate(2026, 1, 1), "10:00");
    const QString b = store("devsim-hypertensive.sga", QDate(2026, 2, 1), "09:00");
    raw(QStringLiteral("UPDATE admeas SET sw_version='', maxk=1"));
    raw(QStringLiteral("UPDATE admeas SET prz_k=1 WHERE id_m=?"), {b});
    ReviewLogic logic(*db, options, session, kToday);
    ASSERT_TRUE(logic.openPatient());
    // The logic opens on b, the last row, which is corrected. recomputeCurrent refuses, and b's
    // maxk stays 1.
    EXPECT_FALSE(logic.recomputeCurrent());
    EXPECT_EQ(column(b, "maxk").toInt(), 1);
    ASSERT_TRUE(logic.first());
    EXPECT_TRUE(logic.recomputeCurrent());
    EXPECT_GT(column(a, "maxk").toInt(), 60);
    EXPECT_EQ(column(a, "sw_version").toString(), QString::fromLatin1(version()));
    // The shown record takes the new maxk that was written to the row.
    EXPECT_EQ(logic.record().maxk, column(a, "maxk").toInt());

    // A run stopped after its first row leaves the rest untouched.
    raw(QStringLiteral("UPDATE admeas SET sw_version='', maxk=1, prz_k=0"));
    ASSERT_TRUE(logic.openPatient());
    // The callback returns false after the first row. The run stops with one result: a, first in
    // date order, is recomputed and b is left alone.
    const QList<RecomputedRow> rows = logic.recomputeAll([](int, int) { return false; });
    EXPECT_EQ(rows.size(), 1);
    EXPECT_GT(column(a, "maxk").toInt(), 60);
    EXPECT_EQ(column(b, "maxk").toInt(), 1);
}

TEST_F(ReviewLogicTest, UnreadableSamplesGiveResultMinusOne)
{
    // A row inserted with no samples at all; the id column here is the patient's id.
    raw(QStringLiteral("INSERT INTO admeas SET id=?, id_m='empty', measno=1, d_m='2026-01-01', time='10:00'"),
        {patientId});
    ReviewLogic logic(*db, options, session, kToday);
    ASSERT_TRUE(logic.openPatient());
    ASSERT_EQ(logic.count(), 1);
    // Samples that cannot be read give result -1 and no valid automatic points.
    EXPECT_EQ(logic.resultCode(), -1);
    EXPECT_FALSE(logic.automatic().valid);
}

TEST_F(ReviewLogicTest, FreshMeasurementIsStoredAndShownAsTheLastOfTheList)
{
    const QString older = store("devsim-hypertensive.sga", QDate(2026, 2, 1), "09:00");
    reload();
    // osccorr2 1 turns the quality check on; the check-off case below uses 0.
    options.osccorr2 = 1;
    ReviewLogic logic(*db, options, session, kToday);
    // A good recording is stored. It brings no advice and no messages, the window stays open and
    // navigation is on.
    const OpenFreshResult r = logic.openFresh(fresh("devsim-classic-normal.sga"));
    EXPECT_EQ(r.outcome, OpenFreshResult::Outcome::stored);
    EXPECT_EQ(r.resultCode, 0);
    EXPECT_TRUE(r.advice.isEmpty());
    EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join('|').toStdString();
    EXPECT_FALSE(r.close);
    EXPECT_TRUE(r.navigation);

    ASSERT_EQ(logic.count(), 2);
    // The fresh row is listed last, as 2 of 2. It is stored with measno 2, the current version and
    // the maxk shown.
    EXPECT_EQ(logic.current(), 2);
    EXPECT_FALSE(logic.freshUnlisted());
    const QString id = logic.record().id_m;
    EXPECT_NE(id, older);
    EXPECT_EQ(column(id, "measno").toInt(), 2);
    EXPECT_EQ(column(id, "sw_version").toString(), QString::fromLatin1(version()));
    EXPECT_EQ(column(id, "maxk").toInt(), logic.record().maxk);
    EXPECT_GT(logic.record().maxk, 60);
    EXPECT_FALSE(logic.changedMark());
    // 40 s over 4045 samples: a hundredth of a second per sample minus one.
    EXPECT_NEAR(column(id, "timecorr").toDouble(), 4000.0 / 4045 - 1, 1e-6);
    // The patient row and the session both count the two measurements.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT num_m FROM adpatient WHERE id=?"), {patientId}).toInt(), 2);
    EXPECT_EQ(session.patient.num_m, 2);
}

TEST_F(ReviewLogicTest, QualityCheckAdvisesAndStoresNothing)
{
    const struct {
        const char* what;
        int osccorr2;
        int startPressure;
        bool endFlag;
        int samples;  // 0: the recording as it is
        const char* firstLine;  // nullptr: stored without advice
        int mark;
    } cases[] = {
        {"start pressure 4", 1, 4, true, 0, "Loosen the cuff and repeat the measurement.", -1},
        {"start pressure -4", 1, -4, true, 0, "Loosen the cuff and repeat the measurement.", -1},
        {"start pressure 3", 1, 3, true, 0, nullptr, -1},
        {"check off", 0, 4, true, 0, nullptr, -1},
        {"no end flag", 1, 0, false, 0, "Increase stop pressure by 40 mm", 2},
        // The last problem found wins.
        {"too slow", 1, 4, true, 7000, "Increase the compression speed -", 1},
    };
    for (const auto& c : cases) {
        // Each case starts with an empty measurement table, so storedRows counts only that case's
        // row.
        raw(QStringLiteral("DELETE FROM admeas"));
        options.osccorr2 = c.osccorr2;
        FreshMeasurement m = fresh("devsim-classic-normal.sga");
        // Samples 10..12 are given the start pressure. 4 or -4 brings the loosen-cuff advice and 3
        // does not. With osccorr2 0 the check is skipped, and startPressure is reported as 0.
        for (int i : {10, 11, 12})
            m.pairs[static_cast<std::size_t>(i)].press = static_cast<int16_t>(c.startPressure);
        if (c.samples > 0)
            m.pairs.resize(static_cast<std::size_t>(c.samples), m.pairs.back());
        m.endFlag = c.endFlag;
        ReviewLogic logic(*db, options, session, kToday);
        const OpenFreshResult r = logic.openFresh(m);
        EXPECT_EQ(r.startPressure, c.osccorr2 ? c.startPressure : 0) << c.what;
        if (!c.firstLine) {
            EXPECT_EQ(r.outcome, OpenFreshResult::Outcome::stored) << c.what;
            EXPECT_EQ(storedRows(), 1) << c.what;
            continue;
        }
        EXPECT_EQ(r.outcome, OpenFreshResult::Outcome::notStored) << c.what;
        EXPECT_EQ(storedRows(), 0) << c.what;
        EXPECT_EQ(r.resultCode, -4) << c.what;
        ASSERT_EQ(r.advice.size(), 3) << c.what;
        EXPECT_EQ(r.advice.first(), QLatin1String(c.firstLine)) << c.what;
        EXPECT_EQ(r.adviceMarks[1], c.mark == 1) << c.what;
        EXPECT_EQ(r.adviceMarks[2], c.mark == 2) << c.what;
        // An analysed but poor recording is still shown, outside the list.
        EXPECT_FALSE(r.close) << c.what;
        EXPECT_TRUE(logic.freshUnlisted()) << c.what;
        EXPECT_EQ(logic.count(), 0) << c.what;
        EXPECT_EQ(logic.resultCode(), -4) << c.what;
        EXPECT_TRUE(logic.automatic().valid) << c.what;
        EXPECT_GT(logic.record().maxk, 60) << c.what;
    }
}

TEST_F(ReviewLogicTest, FailedAnalysisOfAFreshRecordIsNotStored)
{
    options.osccorr2 = 1;
    for (const char* file : {"flat-oscillation.sga", "too-short.sga"}) {
        ReviewLogic logic(*db, options, session, kToday);
        const OpenFreshResult r = logic.openFresh(fresh(file));
        EXPECT_EQ(r.outcome, OpenFreshResult::Outcome::notStored) << file;
        EXPECT_NE(r.analysisCode, 0) << file;
        EXPECT_EQ(r.resultCode, -4) << file;
        EXPECT_TRUE(r.adviceMarks[0] && r.adviceMarks[2]) << file;
        EXPECT_TRUE(r.close) << file;
        EXPECT_EQ(storedRows(), 0) << file;
    }
}

TEST_F(ReviewLogicTest, RefusedStoreIsKeptPendingAndTheUserIsTold)
{
    // The server address is pointed at a free port and the connection dropped, so the store cannot
    // reach the database.
    options.Server_l = QStringLiteral("127.0.0.1:%1").arg(test::free_port());
    db->disconnect();
    ReviewLogic logic(*db, options, session, kToday);
    const OpenFreshResult r = logic.openFresh(fresh("devsim-classic-normal.sga"));
    // The measurement is kept as a pending file under the program folder. The messages start with
    // "Write failed" and end with the file's path.
    EXPECT_EQ(r.outcome, OpenFreshResult::Outcome::kept);
    ASSERT_TRUE(QFileInfo::exists(r.pendingPath));
    EXPECT_EQ(count_pending(options.programFolder), 1);
    ASSERT_FALSE(r.messages.isEmpty());
    EXPECT_EQ(r.messages.first(), "Write failed");
    EXPECT_TRUE(r.messages.last().contains(r.pendingPath)) << r.messages.join('|').toStdString();
    // The measurement is still shown, analysed, outside the (unreadable) list.
    EXPECT_TRUE(logic.freshUnlisted());
    EXPECT_GT(logic.record().maxk, 60);
}

TEST_F(ReviewLogicTest, AnonymousAndMonitoringMeasurements)
{
    // Without a registered patient: shown, never stored; or hidden as the settings ask.
    session.patient = TPatient{};
    // A patient id of "0" means no registered patient.
    session.patient.id = QStringLiteral("0");
    for (const int hide : {0, 1}) {
        // With hide_unreg_meas 1 the measurement is hidden and the window closes. With 0 it is
        // shown as anonymous under the not-registered name. It is never stored either way.
        options.hide_unreg_meas = hide;
        ReviewLogic logic(*db, options, session, kToday);
        const OpenFreshResult r = logic.openFresh(fresh("devsim-classic-normal.sga"));
        EXPECT_EQ(storedRows(), 0);
        if (hide) {
            EXPECT_EQ(r.outcome, OpenFreshResult::Outcome::hidden);
            EXPECT_TRUE(r.close);
            continue;
        }
        EXPECT_EQ(r.outcome, OpenFreshResult::Outcome::anonymous);
        EXPECT_EQ(r.patientName, "< Not registered >");
        EXPECT_FALSE(r.close);
        EXPECT_GT(logic.record().maxk, 60);
        // An unregistered patient's empty card does not count as incomplete.
        EXPECT_FALSE(logic.view().cardIncomplete);
    }
    // A failed anonymous measurement says how to measure.
    options.hide_unreg_meas = 0;
    {
        ReviewLogic logic(*db, options, session, kToday);
        const OpenFreshResult r = logic.openFresh(fresh("flat-oscillation.sga"));
        EXPECT_TRUE(r.messages.contains(QStringLiteral(
            "Recommended measure time is about 30 seconds. Decrease compression speed and repeat the measurement")))
            << r.messages.join('|').toStdString();
    }

    // A monitoring cycle: no quality check, stored, handed to the run, closed.
    reload();
    options.osccorr2 = 1;
    FreshMeasurement m = fresh("devsim-classic-normal.sga");
    m.monitoring = true;
    // Sample 11 gets pressure 9, which the quality check would act on. A monitoring cycle skips
    // the check, so no advice comes back.
    m.pairs[11].press = 9;
    TParm handed;
    ReviewLogic logic(*db, options, session, kToday);
    const OpenFreshResult r = logic.openFresh(m, [&](const TParm& p) { handed = p; });
    EXPECT_EQ(r.outcome, OpenFreshResult::Outcome::stored);
    EXPECT_TRUE(r.handedOver);
    EXPECT_TRUE(r.close);
    EXPECT_TRUE(r.advice.isEmpty());
    EXPECT_EQ(storedRows(), 1);
    // The TParm given to the callback carries the stored row's maxk and id.
    EXPECT_EQ(handed.maxk, logic.record().maxk);
    EXPECT_FALSE(handed.id_m.isEmpty());
}

TEST_F(ReviewLogicTest, MarkerCorrectionPicksStrictlyBetweenNeighboursAndMarksLargeMoves)
{
    const QString id = store("devsim-classic-normal.sga", QDate(2026, 1, 1), "10:00");
    // The version is set to 'old' so that applying a correction is seen to write the current
    // version.
    raw(QStringLiteral("UPDATE admeas SET sw_version='old'"));
    ReviewLogic logic(*db, options, session, kToday);
    ASSERT_TRUE(logic.openPatient());
    ASSERT_TRUE(logic.beginCorrection());
    const AutomaticPoints a = logic.automatic();
    // The automatic points lie in order p_dk < p_mk < p_sik < p_syk, with more than 20 samples
    // between neighbours, so the picks below never reach past a neighbour.
    ASSERT_LT(a.p_dk + 20, a.p_mk);
    ASSERT_LT(a.p_mk + 20, a.p_sik);
    ASSERT_LT(a.p_sik + 20, a.p_syk);
    // Converts a sample index to seconds, at 0.01 s per sample.
    const auto at = [](int sample) { return sample * 0.01; };

    // Each point only strictly between its neighbours: at a neighbour's time is refused.
    const struct {
        Marker marker;
        int refused, accepted;
    } picks[] = {
        {Marker::diastolic, a.p_mk, a.p_mk - 1},
        {Marker::mean, a.p_dk, a.p_dk + 1},
        {Marker::mean, a.p_sik, a.p_sik - 1},
        {Marker::lateral, a.p_mk, a.p_mk + 1},
        {Marker::lateral, a.p_syk, a.p_syk - 1},
        {Marker::systolic, a.p_sik, a.p_sik + 1},
    };
    for (const auto& p : picks) {
        logic.chooseMarker(p.marker);
        // Saved to show that a refused pick leaves the candidate as it was.
        const MarkerEdit before = logic.markerEdit();
        EXPECT_FALSE(logic.pick(at(p.refused))) << int(p.marker) << " at " << p.refused;
        EXPECT_EQ(logic.markerEdit().candidate, before.candidate);
        EXPECT_TRUE(logic.pick(at(p.accepted))) << int(p.marker) << " at " << p.accepted;
        EXPECT_EQ(logic.markerEdit().candidate, p.accepted);
        // pressures is indexed by marker minus one and holds the cuff pressure at the accepted
        // sample.
        EXPECT_EQ(logic.markerEdit().pressures[static_cast<std::size_t>(p.marker) - 1],
                  logic.analysedSignal().press_series.Get(p.accepted));
    }
    // A negative time is refused.
    EXPECT_FALSE(logic.pick(-0.5));
    // "Back" leaves every point where it was.
    logic.backCorrection();
    EXPECT_FALSE(logic.markerEdit().open);
    EXPECT_EQ(logic.record().p_dk, a.p_dk);
    EXPECT_EQ(logic.record().p_mk, a.p_mk);

    // 10 samples: black, yet a change to save; 11: red.
    for (const int shift : {10, 11}) {
        ASSERT_TRUE(logic.beginCorrection());
        logic.chooseMarker(Marker::mean);
        ASSERT_TRUE(logic.pick(at(a.p_mk + shift)));
        // applyCorrection writes p_mk, prz_k 1 and the current version to the row at once. p_m
        // becomes the cuff pressure at the new point, and the row stays 1 in the list.
        ASSERT_TRUE(logic.applyCorrection());
        EXPECT_EQ(logic.record().p_mk, a.p_mk + shift);
        EXPECT_EQ(logic.record().p_m, logic.analysedSignal().press_series.Get(a.p_mk + shift));
        EXPECT_EQ(logic.view().corrected[1], shift > 10) << shift;
        EXPECT_FALSE(logic.view().corrected[0]);
        EXPECT_TRUE(logic.saveQuestionNeeded()) << shift;
        EXPECT_EQ(column(id, "p_mk").toInt(), a.p_mk + shift);
        EXPECT_EQ(column(id, "prz_k").toInt(), 1);
        EXPECT_EQ(column(id, "sw_version").toString(), QString::fromLatin1(version()));
        EXPECT_EQ(logic.current(), 1);
    }
    EXPECT_EQ(ReviewLogic::save_question(), "Save changes?");
    // leaveAnalysisPage with false clears the pending save question.
    ASSERT_TRUE(logic.leaveAnalysisPage(false));
    EXPECT_FALSE(logic.saveQuestionNeeded());

    // "Cancel correction": the automatic points again, all black, written.
    ASSERT_TRUE(logic.beginCorrection());
    // cancelCorrection writes the automatic points back with prz_k 0, all black. The save question
    // is still needed afterwards.
    ASSERT_TRUE(logic.cancelCorrection());
    EXPECT_EQ(column(id, "p_mk").toInt(), a.p_mk);
    EXPECT_EQ(column(id, "prz_k").toInt(), 0);
    EXPECT_EQ(logic.view().corrected, (std::array<bool, 4>{}));
    EXPECT_TRUE(logic.saveQuestionNeeded());
}

TEST_F(ReviewLogicTest, ManualPressuresPlacePointsByTheInverseFormulas)
{
    const QString id = store("devsim-classic-normal.sga", QDate(2026, 1, 1), "10:00");
    ReviewLogic logic(*db, options, session, kToday);
    ASSERT_TRUE(logic.openPatient());
    const AutomaticPoints a = logic.automatic();
    const TTrend& cuff = logic.analysedSignal().press_series;
    // The first sample at or above `p`.
    const auto firstAtLeast = [&](int p) {
        // Returns the last index when no sample reaches p.
        int i = 0;
        while (i < cuff.Count - 1 && cuff.Get(i) < p)
            ++i;
        return i;
    };
    EXPECT_EQ(logic.manualInput().sbp, QString());

    // SBP 120: the systolic point at the first sample of at least Round(126 / 0.99 / 0.95) = 134.
    EXPECT_EQ(logic.applyManualInput(QStringLiteral("120"), QString(), QString()), QString());
    const int sys = logic.record().p_syk;
    EXPECT_GE(cuff.Get(sys), 134);
    EXPECT_LT(cuff.Get(sys - 1), 134);
    EXPECT_EQ(logic.record().p_sy, cuff.Get(sys));
    // Only the systolic point moves. It is written at once, with prz_k 1.
    EXPECT_EQ(logic.record().p_dk, a.p_dk);
    EXPECT_EQ(column(id, "p_syk").toInt(), sys);
    EXPECT_EQ(column(id, "prz_k").toInt(), 1);

    // DBP alone moves only the diastolic point (the systolic one goes back to automatic).
    EXPECT_EQ(logic.applyManualInput(QString(), QStringLiteral("60"), QString()), QString());
    // DBP 60 gives Round((60 - 14) / 1.06) = Round(43.4) = 43, so p_dk is the first sample of at
    // least 43.
    EXPECT_EQ(logic.record().p_dk, firstAtLeast(Round((60 - 14) / 1.06)));
    EXPECT_EQ(logic.record().p_mk, a.p_mk);
    EXPECT_EQ(logic.record().p_sik, a.p_sik);
    EXPECT_EQ(logic.record().p_syk, a.p_syk);

    // Both: mean and lateral follow; the rate is taken as typed and marked.
    EXPECT_EQ(logic.applyManualInput(QStringLiteral("150"), QStringLiteral("95"), QStringLiteral("77")), QString());
    // 150/95 puts the mean at Round(55 * 0.26 + 95) = Round(109.3) = 109. The lateral point uses
    // the cuff pressure at that mean sample, not 109 itself.
    const int meanPos = firstAtLeast(Round((150 - 95) * 0.26 + 95));
    EXPECT_EQ(logic.record().p_mk, meanPos);
    const int pm = cuff.Get(meanPos);
    EXPECT_EQ(logic.record().p_sik, firstAtLeast(Round((150 - pm) * 0.62 + pm)));
    EXPECT_EQ(logic.record().m_p, 77);
    EXPECT_EQ(column(id, "m_p").toInt(), 77);
    EXPECT_TRUE(logic.view().manualRate);
    EXPECT_TRUE(logic.view().manualSystolic);
    EXPECT_TRUE(logic.view().manualDiastolic);
    EXPECT_EQ(logic.manualInput().hr, "77");
    // The SBP box then shows the maxk stored for the record.
    EXPECT_EQ(logic.manualInput().sbp, QString::number(logic.record().maxk));
    EXPECT_TRUE(logic.saveQuestionNeeded());

    // A bad text stops the steps after it; what came before stays.
    for (const char* bad : {"12a", "", "-5", "900"}) {
        // SBP 130 is applied before the rate is checked. Its point is at the first sample of at
        // least Round(136 / 0.99 / 0.95) = Round(144.6) = 145. A bad rate leaves m_p at 77, and an
        // empty rate is no error.
        const QString message = logic.applyManualInput(QStringLiteral("130"), QString(), QLatin1String(bad));
        if (*bad == 0)
            EXPECT_EQ(message, QString());
        else
            EXPECT_EQ(message, "Please provide valid input") << bad;
        EXPECT_GE(cuff.Get(logic.record().p_syk), Round(136 / 0.99 / 0.95)) << bad;
        EXPECT_EQ(logic.record().m_p, 77) << bad;
    }
    EXPECT_EQ(logic.applyManualInput(QStringLiteral("1 20"), QStringLiteral("60"), QString()), "Please provide valid input");
    EXPECT_EQ(logic.record().p_dk, a.p_dk);  // the DBP step never ran

    // cancelCorrection restores the automatic rate and points, both in the record and in the row,
    // and clears the manual rate mark.
    ASSERT_TRUE(logic.cancelCorrection());
    EXPECT_EQ(logic.record().m_p, a.m_p);
    EXPECT_EQ(column(id, "p_syk").toInt(), a.p_syk);
    EXPECT_FALSE(logic.view().manualRate);
}

TEST_F(ReviewLogicTest, DisplayRulesForStarsMarksAndSettings)
{
    const QString id = store("devsim-classic-normal.sga", QDate(2026, 1, 1), "10:00");
    raw(QStringLiteral("UPDATE admeas SET critical=1 WHERE id_m=?"), {id});
    // A stored critical flag and a card weight of 0 make the view show critical and an incomplete
    // card.
    raw(QStringLiteral("UPDATE adpatient SET weight=0 WHERE id=?"), {patientId});
    reload();
    // With V_ad 1 and abs_o 0, the view is expected to show extended cardiac values and hide the
    // amplitude.
    options.V_ad = 1;
    options.abs_o = 0;
    ReviewLogic logic(*db, options, session, kToday);
    ASSERT_TRUE(logic.openPatient());
    EXPECT_TRUE(logic.view().critical);
    EXPECT_TRUE(logic.view().cardIncomplete);
    EXPECT_TRUE(logic.view().extendedCardiac);
    EXPECT_FALSE(logic.view().amplitudeShown);

    // Steps for four parameters: 8 and 9 in tenths, 11 whole, 17 in hundredths; the rest stay 0.
    std::array<double, 23> steps{};
    steps[8] = 0.1;
    steps[9] = 0.1;
    steps[11] = 1;
    steps[17] = 0.01;
    TParm p;
    p.si = 0.04;
    p.ui = 0.4;
    p.ca = 0;
    p.ds = -1;
    p.f_upref = 0;
    p.w_upref = 1;
    p.q_upref = -3;
    // Values that are zero, negative or too small for their step show "*": 0.04, 0.4, 0, -1, 0 and
    // -3. w_upref 1 shows as "1".
    StarredValues v = starred_values(p, steps);
    EXPECT_EQ(v.si, "*");
    EXPECT_EQ(v.ui, "*");
    EXPECT_EQ(v.ca, "*");
    EXPECT_EQ(v.ds, "*");
    EXPECT_EQ(v.f_upref, "*");
    EXPECT_EQ(v.w_upref, "1");
    EXPECT_EQ(v.q_upref, "*");
    p.si = 2.96;
    p.ui = 41.6;
    p.ca = 1.234;
    p.ds = 0.05;
    // The same parameters with real values are rounded to their step: 2.96 to "3.0", 41.6 to "42",
    // 1.234 to "1.23" and 0.05 to "0.1".
    v = starred_values(p, steps);
    EXPECT_EQ(v.si, "3.0");
    EXPECT_EQ(v.ui, "42");
    EXPECT_EQ(v.ca, "1.23");
    EXPECT_EQ(v.ds, "0.1");
}

TEST_F(ReviewLogicTest, ConditionsAndConclusionTextsAreWrittenAndKeptInTheirLists)
{
    const QString a = store("devsim-classic-normal.sga", QDate(2026, 1, 1), "10:00");
    const QString cbcond = folder.filePath(QStringLiteral("system/cbcond"));
    ReviewLogic logic(*db, options, session, kToday);
    ASSERT_TRUE(logic.openPatient());
    // loadListFiles creates cbcond when it is missing, and the list starts empty.
    logic.loadListFiles();
    EXPECT_TRUE(QFileInfo::exists(cbcond));
    EXPECT_TRUE(logic.conditionsList().isEmpty());

    using L = ReviewLogic::TextList;
    // The text is trimmed of spaces and the newline before it goes to cond and to the record.
    EXPECT_EQ(logic.commitText(L::conditions, QStringLiteral("  After exercise\n ")), QString());
    EXPECT_EQ(column(a, "cond").toString(), "After exercise");
    EXPECT_EQ(logic.record().cond, "After exercise");
    EXPECT_EQ(logic.commitText(L::conditions, QStringLiteral("At rest")), QString());
    EXPECT_EQ(logic.commitText(L::conditions, QStringLiteral("After exercise")), QString());
    // A text already listed is not added twice. The list keeps first-use order, and the file
    // matches it.
    EXPECT_EQ(logic.conditionsList(), (QStringList{"After exercise", "At rest"}));
    EXPECT_EQ(read_text_lines(cbcond), logic.conditionsList());
    // A conclusion goes to add3 and to cbmedz and leaves cond as it was.
    EXPECT_EQ(logic.commitText(L::conclusion, QStringLiteral("Normotonic")), QString());
    EXPECT_EQ(column(a, "add3").toString(), "Normotonic");
    EXPECT_EQ(column(a, "cond").toString(), "After exercise");
    EXPECT_EQ(read_text_lines(folder.filePath(QStringLiteral("system/cbmedz"))), QStringList{"Normotonic"});

    // Delete takes the entry from the list at once and from the file at the next commit.
    logic.deleteListEntry(L::conditions, 0);
    // Index 5 is out of range and is ignored.
    logic.deleteListEntry(L::conditions, 5);
    EXPECT_EQ(logic.conditionsList(), QStringList{"At rest"});
    // The file still has both lines until the next commit.
    EXPECT_EQ(read_text_lines(cbcond).size(), 2);
    EXPECT_EQ(logic.commitText(L::conditions, QStringLiteral("At rest")), QString());
    EXPECT_EQ(read_text_lines(cbcond), QStringList{"At rest"});
    // Moving away and back shows the stored text.
    ASSERT_TRUE(logic.openPatient());
    EXPECT_EQ(logic.record().cond, "At rest");

    // A refused write says so; the entry is still offered.
    options.Server_l = QStringLiteral("127.0.0.1:%1").arg(test::free_port());
    db->disconnect();
    // A failed write returns "Error writing", yet the list already offers the text.
    EXPECT_EQ(logic.commitText(L::conditions, QStringLiteral("Sitting")), "Error writing");
    EXPECT_TRUE(logic.conditionsList().contains("Sitting"));
}

TEST_F(ReviewLogicTest, NormativeSetChoiceJudgesTheShownMeasurementAgain)
{
    store("devsim-classic-normal.sga", QDate(2026, 1, 1), "10:00");
    // A second set whose systolic range no adult at rest meets.
    const QString dir = folder.filePath(QStringLiteral("system/minmax/"));
    QStringList lines = read_text_lines(dir + QStringLiteral("В покое.mnx"));
    ASSERT_GT(lines.size(), 5);
    lines[4] = QStringLiteral("      200.00000      250.00000    0    1");
    ASSERT_TRUE(write_text_file(dir + QStringLiteral("Athlete.mnx"), lines.join(QStringLiteral("\r\n")) + "\r\n"));

    ReviewLogic logic(*db, options, session, kToday);
    ASSERT_TRUE(logic.openPatient());
    // The sets are listed by name, Athlete first. The resting set is current at index 1.
    EXPECT_EQ(logic.normativeSets(), (QStringList{"Athlete", "В покое"}));
    EXPECT_EQ(logic.currentNormativeSet(), 1);
    const QString resting = logic.view().deviations[kSBP];
    ASSERT_FALSE(resting.isEmpty());

    // chooseNormativeSet stores the choice in the options and judges the shown measurement again.
    // Index 2 is past the list, so it is refused and the options keep Athlete.
    ASSERT_TRUE(logic.chooseNormativeSet(0));
    EXPECT_EQ(options.minmaxfile, "Athlete");
    EXPECT_EQ(logic.currentNormativeSet(), 0);
    EXPECT_EQ(logic.view().normativeSetName, "Athlete");
    EXPECT_NE(logic.view().deviations[kSBP], resting);
    EXPECT_FALSE(logic.chooseNormativeSet(2));
    EXPECT_EQ(options.minmaxfile, "Athlete");

    // A child's measurement offers every set with the pediatric suffix.
    raw(QStringLiteral("UPDATE adpatient SET b_date='2015-06-01' WHERE id=?"), {patientId});
    reload();
    ASSERT_TRUE(logic.openPatient());
    // For a child every name carries the suffix. Choosing one stores the plain name in the
    // options.
    EXPECT_EQ(logic.normativeSets(), (QStringList{"Athlete (pediatria)", "В покое (pediatria)"}));
    ASSERT_TRUE(logic.chooseNormativeSet(1));
    EXPECT_EQ(options.minmaxfile, "В покое");
}

TEST_F(ReviewLogicTest, AveragingSelectionIsTheReviewsOwnAndTheMainOneComesBack)
{
    store("devsim-classic-normal.sga", QDate(2026, 1, 1), "10:00");
    const QString b = store("devsim-hypertensive.sga", QDate(2026, 2, 1), "09:00");
    // The main window's selection before the review opens.
    session.selections.measurements.add(QStringLiteral("x1"));
    session.selections.measurements.add(QStringLiteral("x2"));
    ReviewLogic logic(*db, options, session, kToday);
    // setSelectionAside saves the main selection to ztemp, as the count then the ids. It empties
    // the session's selection and writes 0 to mb.
    logic.setSelectionAside();
    ASSERT_TRUE(logic.openPatient());
    EXPECT_EQ(read_text_lines(folder.filePath(QStringLiteral("ztemp"))), (QStringList{"2", "x1", "x2"}));
    EXPECT_TRUE(session.selections.measurements.isEmpty());
    EXPECT_EQ(read_text_lines(folder.filePath(QStringLiteral("mb"))), QStringList{"0"});
    // With nothing selected the label is "Average" and two spaces. With two rows selected it ends
    // in "(2)".
    EXPECT_EQ(logic.averageLabel(), "Average  ");
    EXPECT_FALSE(logic.averaged());

    EXPECT_TRUE(logic.toggleAverage());
    EXPECT_TRUE(logic.averaged());
    // A toggle marks the shown row only. Moving to another row shows that row's own state.
    ASSERT_TRUE(logic.first());
    EXPECT_FALSE(logic.averaged());
    EXPECT_TRUE(logic.toggleAverage());
    EXPECT_EQ(logic.averageLabel(), "Average   (2)");
    EXPECT_TRUE(logic.rowAveraged(1) && logic.rowAveraged(2));
    // Toggling the first row again takes it out of the selection, so only b is left.
    EXPECT_FALSE(logic.toggleAverage());
    EXPECT_EQ(session.selections.measurements.ids(), QStringList{b});
    EXPECT_FALSE(logic.rowAveraged(1));
    // A second call keeps the main window's selection aside, not the review's.
    logic.setSelectionAside();
    EXPECT_EQ(session.selections.measurements.ids(), QStringList{b});

    logic.clearSelection();
    EXPECT_EQ(logic.averageLabel(), "Average  ");
    EXPECT_EQ(read_text_lines(folder.filePath(QStringLiteral("mb"))), QStringList{"0"});
    // The last toggle selects a row again before closing. close(true) still brings back the main
    // selection.
    logic.toggleAverage();

    // close(true) puts x1 and x2 back in the session and in mb, and updates num_m to 2.
    ASSERT_TRUE(logic.close(true));
    EXPECT_EQ(session.selections.measurements.ids(), (QStringList{"x1", "x2"}));
    EXPECT_EQ(read_text_lines(folder.filePath(QStringLiteral("mb"))), (QStringList{"2", "x1", "x2"}));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT num_m FROM adpatient WHERE id=?"), {patientId}).toInt(), 2);
}

TEST_F(ReviewLogicTest, PutToQueueWritesOneWholeXmlFilePerHandOver)
{
    const QString id = store("devsim-classic-normal.sga", QDate(2026, 1, 1), "10:00");
    // A key from another system must not lead outside the queue folder.
    raw(QStringLiteral("UPDATE admeas SET id_m='../x y' WHERE id_m=?"), {id});
    ReviewLogic logic(*db, options, session, kToday);
    ASSERT_TRUE(logic.openPatient());
    // A condition holding "&" must still give well-formed XML.
    ASSERT_TRUE(logic.commitText(ReviewLogic::TextList::conditions, QStringLiteral("A & B")).isEmpty());
    const QDateTime now(kToday, QTime(11, 5, 7));
    const ReviewLogic::Queued first = logic.putToQueue(now);
    ASSERT_TRUE(first.queued) << first.message.toStdString();
    // The message shows the time given, in dd.MM.yyyy hh:mm:ss form.
    EXPECT_EQ(first.message, "Put to queue at 13.12.2026 11:05:07");
    EXPECT_EQ(QFileInfo(first.path).absolutePath(), QDir(folder.filePath(QStringLiteral("system/queue"))).absolutePath());
    EXPECT_TRUE(QFileInfo(first.path).fileName().endsWith(QStringLiteral("-___x_y.xml")))
        << first.path.toStdString();

    // The same moment again gives a second file; the first stays as it was.
    const ReviewLogic::Queued second = logic.putToQueue(now);
    ASSERT_TRUE(second.queued);
    EXPECT_NE(second.path, first.path);
    EXPECT_EQ(QDir(folder.filePath(QStringLiteral("system/queue"))).entryList(QDir::Files).size(), 2);

    QFile f(first.path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&f);
    QStringList elements;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement)
            elements << xml.name().toString();
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(elements.value(0), "measurement");
    EXPECT_GT(elements.size(), 20);

    // Nothing stored is shown: nothing is queued.
    session.patient.id = QStringLiteral("0");
    // With the unregistered patient no stored row is shown, so nothing goes to the queue.
    ASSERT_TRUE(logic.openPatient());
    EXPECT_FALSE(logic.putToQueue(now).queued);
}

TEST_F(ReviewLogicTest, ClosingDuringRecomputeAllStopsAfterTheRowInHandAndLeavesEveryRowWhole)
{
    const QString a = store("devsim-classic-normal.sga", QDate(2026, 1, 1), "10:00");
    const QString b = store("devsim-hypertensive.sga", QDate(2026, 2, 1), "09:00");
    const QString c = store("synthetic-adult.sga", QDate(2026, 3, 1), "08:00");
    // Every row is made stale, so each would be recomputed if the run went on.
    raw(QStringLiteral("UPDATE admeas SET sw_version='', maxk=1, measno=measno+10"));
    session.selections.measurements.add(QStringLiteral("main-1"));
    ReviewLogic logic(*db, options, session, kToday);
    logic.setSelectionAside();
    ASSERT_TRUE(logic.openPatient());
    ASSERT_TRUE(logic.toggleAverage());

    // The window closes while the first row is recomputed (from its progress events).
    bool closedInRun = true;
    // close is called from the progress callback at the first row. It returns false while the run
    // is going; the run stops after that row, and the close is carried out afterwards.
    const QList<RecomputedRow> rows = logic.recomputeAll([&](int done, int) {
        if (done == 1) {
            EXPECT_TRUE(logic.running());
            closedInRun = logic.close(true);
        }
        return true;
    });
    EXPECT_FALSE(closedInRun);
    EXPECT_EQ(rows.size(), 1);
    EXPECT_TRUE(logic.closed());
    EXPECT_FALSE(logic.running());
    // The row in hand is whole: new values, version and number together; the rest untouched.
    EXPECT_GT(column(a, "maxk").toInt(), 60);
    EXPECT_EQ(column(a, "sw_version").toString(), QString::fromLatin1(version()));
    // a is whole: new maxk, current version and measno 1. b and c keep maxk 1, no version and
    // their raised numbers.
    EXPECT_EQ(column(a, "measno").toInt(), 1);
    for (const QString& id : {b, c}) {
        EXPECT_EQ(column(id, "maxk").toInt(), 1);
        EXPECT_EQ(column(id, "sw_version").toString(), QString());
        EXPECT_GT(column(id, "measno").toInt(), 10);
    }
    // Closed as the window closes: the main selection back, the patient row up to date.
    EXPECT_EQ(session.selections.measurements.ids(), QStringList{"main-1"});
    EXPECT_EQ(rawValue(QStringLiteral("SELECT num_m FROM adpatient WHERE id=?"), {patientId}).toInt(), 3);
}

TEST_F(ReviewLogicTest, TypedDateAndTimeMoveTheRowInTheList)
{
    const QString a = store("devsim-classic-normal.sga", QDate(2026, 1, 1), "10:00");
    store("devsim-hypertensive.sga", QDate(2026, 2, 1), "09:00");
    const QString c = store("synthetic-adult.sga", QDate(2026, 3, 1), "08:00");
    ReviewLogic logic(*db, options, session, kToday);
    ASSERT_TRUE(logic.openPatient());
    ASSERT_EQ(logic.record().id_m, c);

    // Earlier than the first, same day: the time decides the order.
    EXPECT_EQ(logic.commitDate(QStringLiteral("1.1.2026")), QString());
    EXPECT_EQ(column(c, "d_m").toDate(), QDate(2026, 1, 1));
    EXPECT_EQ(logic.current(), 1);
    EXPECT_EQ(logic.record().id_m, c);
    EXPECT_EQ(logic.commitTime(QStringLiteral("9:05")), QString());
    // The time is stored zero-padded. 09:05 is still before a's 10:00, so c stays first.
    EXPECT_EQ(column(c, "time").toString(), "09:05");
    EXPECT_EQ(logic.record().id_m, c);
    EXPECT_EQ(logic.commitTime(QStringLiteral("11:00")), QString());
    // 11:00 is after a's 10:00, so c moves to row 2.
    EXPECT_EQ(logic.current(), 2);
    EXPECT_EQ(logic.record().id_m, c);
    ASSERT_TRUE(logic.first());
    EXPECT_EQ(logic.record().id_m, a);

    // Tomorrow is no measurement date; nothing is written for a bad text.
    for (const char* bad : {"", "ab", "14.12.2026", "31.02.2026"})
        EXPECT_EQ(logic.commitDate(QLatin1String(bad)), "Please provide valid input") << bad;
    for (const char* bad : {"", "ab", "25:00", "10:61"})
        EXPECT_EQ(logic.commitTime(QLatin1String(bad)), "Please provide valid input") << bad;
    EXPECT_EQ(column(a, "d_m").toDate(), QDate(2026, 1, 1));
    EXPECT_EQ(column(a, "time").toString(), "10:00");
}
