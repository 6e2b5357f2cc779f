// The measurement window's rules without the window: against the simulated cuff device for
// what a measurement does, with a hand-set clock for the rest rules and the highlights.
#include "core/datafolder.h"
#include "core/optiondata.h"
#include "core/textfile.h"
#include "db/patientstore.h"
#include "device/repeatinterval.h"
#include "screens/freshmeasurement.h"
#include "screens/measurewindowlogic.h"
#include "screens/workstationsession.h"
#include "support/dbtest.h"
#include "support/simulatedcuff.h"
#include "support/tempdatafolder.h"

#include <gtest/gtest.h>

using namespace tv;
using Key = MeasureWindowLogic::ServiceKey;

namespace {

// The logic reads the time only through this clock, so a test moves time by assigning at. The
// lambda captures this, so the clock must outlive the logic that holds it.
struct ManualClock {
    QDateTime at = QDateTime(QDate(2026, 12, 13), QTime(10, 0));
    MeasureWindowLogic::Clock clock()
    {
        return [this] { return at; };
    }
};

// Each rig owns a fresh data folder, its own settings and repeat state, and counts every
// saveSettings call.
struct LogicRig {
    test::TempDataFolder folder;
    TOptionData options;
    RepeatInterval repeat;
    int saves = 0;
    ManualClock time;

    // Points the settings at the temporary folder, so files such as system/cbcond are read and
    // written there.
    LogicRig() { options.programFolder = folder.programFolder(); }

    // A null stream is allowed for tests that never open the device. Age, patient flag,
    // conditions, clock and save hook go into the Context.
    std::unique_ptr<MeasureWindowLogic> make(ByteStream* stream, int age = 40, bool patient = true)
    {
        MeasureWindowLogic::Context c;
        c.ageYears = age;
        c.patientSelected = patient;
        c.conditions = QStringLiteral("sitting");
        c.clock = time.clock();
        c.saveSettings = [this] { ++saves; };
        return std::make_unique<MeasureWindowLogic>(stream, options, repeat, c);
    }
};

// result starts at -1, so any finished code of 0 or more ends the wait; the limit is two minutes.
bool waitResult(MeasureWindowLogic& w, int& result)
{
    QObject::connect(&w, &MeasureWindowLogic::finished, [&result](int r) { result = r; });
    return test::wait_until([&result] { return result >= 0; }, std::chrono::minutes(2));
}

}

TEST(MeasureWindowLogic, StartToAFinishedMeasurementShowsTheLinkAndKeepsTheRate)
{
    LogicRig rig;
    rig.options.Rate = 48;   // a stored 48 is never sent; the window offers 49
    test::SimulatedCuff cuff;
    auto w = rig.make(cuff.stream());
    // Counts every sample signal; at the end it must equal the samples the output holds.
    int traced = 0;
    QObject::connect(w.get(), &MeasureWindowLogic::sample, [&traced](int) { ++traced; });
    ASSERT_TRUE(w->open());
    EXPECT_FALSE(w->startEnabled()) << "before the link is ready";
    ASSERT_TRUE(test::wait_until([&w] { return w->startEnabled(); }));
    // The first byte read from the link is expected to lie between 0 and 99.
    EXPECT_LT(w->firstByte(), 100);
    EXPECT_GE(w->firstByte(), 0);
    EXPECT_TRUE(w->v9Mark());
    // The list index of "160" picks a fixed stop pressure, which later turns off autobr in the
    // settings.
    w->chooseStopPressure(static_cast<int>(w->stopPressureList().indexOf(QStringLiteral("160"))));
    ASSERT_TRUE(w->start());
    EXPECT_FALSE(w->startEnabled()) << "Start is pressed once";
    // The elapsed text is whole seconds on the manual clock, in three digits: 7 seconds gives
    // "007". resetTimer brings it back to zero.
    rig.time.at = rig.time.at.addSecs(7);
    EXPECT_EQ(w->elapsedText(), QStringLiteral("007"));
    w->resetTimer();
    EXPECT_EQ(w->elapsedText(), QStringLiteral("000"));

    int result = -1;
    ASSERT_TRUE(waitResult(*w, result));
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(w->cuffFault());
    EXPECT_TRUE(MeasureWindowLogic::isMeasurement(result, w->cuffFault()));
    EXPECT_GE(w->output().samples(), MeasurementSession::kMinimumSamples);
    EXPECT_EQ(traced, w->output().samples());
    EXPECT_GE(w->pressure(), 150);
    EXPECT_GT(w->gain(), 0.0);
    // The end keeps the window's choices in the settings and saves them.
    EXPECT_EQ(rig.options.Rate, 49);
    EXPECT_FALSE(rig.options.autobr);
    EXPECT_EQ(rig.options.autobrv, 160);
    EXPECT_GE(rig.saves, 2);
    EXPECT_TRUE(rig.repeat.lastEnd().isValid());
}

TEST(MeasureWindowLogic, BackBeforeAnySampleIsCancelAndAClosedWindowLikewise)
{
    // Back and close are both checked before Start: each ends with code 10, no message, and no end
    // time for the rest rule.
    for (bool viaClose : {false, true}) {
        LogicRig rig;
        test::SimulatedCuff cuff;
        auto w = rig.make(cuff.stream());
        ASSERT_TRUE(w->open());
        ASSERT_TRUE(test::wait_until([&w] { return w->startEnabled(); }));
        viaClose ? w->close() : w->back();
        int result = -1;
        ASSERT_TRUE(waitResult(*w, result));
        EXPECT_EQ(result, 10) << viaClose;
        EXPECT_EQ(MeasureWindowLogic::resultMessage(result, w->cuffFault()), QString());
        EXPECT_FALSE(rig.repeat.lastEnd().isValid());
    }
}

TEST(MeasureWindowLogic, CuffThatNeverInflatesIsReportedNotStored)
{
    LogicRig rig;
    // The simulator runs a cuff that never inflates.
    test::SimulatedCuff cuff(QStringLiteral("no-inflate"), 40.0);
    auto w = rig.make(cuff.stream());
    ASSERT_TRUE(w->open());
    ASSERT_TRUE(test::wait_until([&w] { return w->startEnabled(); }));
    ASSERT_TRUE(w->start());
    int result = -1;
    ASSERT_TRUE(waitResult(*w, result));
    // The cuff fault makes the run neither a measurement nor a silent end; it gets the cuff
    // message.
    EXPECT_TRUE(w->cuffFault());
    EXPECT_FALSE(MeasureWindowLogic::isMeasurement(result, w->cuffFault()));
    EXPECT_EQ(MeasureWindowLogic::resultMessage(result, w->cuffFault()), QStringLiteral("Check cuff connection"));
}

TEST(MeasureWindowLogic, ResultMessages)
{
    // Codes 0 and 10 give no message. 12 is "Short measurement" except in monitoring. 1 and 2
    // point at the connection. A cuff fault turns codes 0 and 1 into the cuff message, but 10
    // stays silent.
    const struct {
        int code;
        bool cuff;
        bool monitoring;
        const char* message;
    } cases[] = {
        {0, false, false, ""},
        {10, false, false, ""},
        {10, true, false, ""},
        {12, false, false, "Short measurement"},
        {12, false, true, ""},
        {1, false, false, "Check connection, power and port number"},
        {2, false, false, "Check connection, power and port number"},
        {1, true, false, "Check cuff connection"},
        {0, true, false, "Check cuff connection"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MeasureWindowLogic::resultMessage(c.code, c.cuff, c.monitoring), QString::fromUtf8(c.message))
            << c.code << ' ' << c.cuff << ' ' << c.monitoring;
}

TEST(MeasureWindowLogic, StopPressureListAndItsSettings)
{
    LogicRig rig;
    // For an adult the list is Auto followed by 300 down to 120 in steps of 20, eleven entries in
    // all.
    const QStringList adult{"Auto", "300", "280", "260", "240", "220", "200", "180", "160", "140", "120"};
    rig.options.autobrv = 0;   // a stored 0 means Auto
    auto w = rig.make(nullptr, 40);
    EXPECT_EQ(w->stopPressureList(), adult);
    EXPECT_EQ(w->stopPressureIndex(), 0);
    // A stored 0 means Auto: at construction autobr is switched on and autobrv becomes 300.
    EXPECT_TRUE(rig.options.autobr);
    EXPECT_EQ(rig.options.autobrv, 300);
    // Index 9 is "140": it is stored in autobrv, turns autobr off and becomes the session's stop
    // pressure. Auto brings the session back to 300.
    w->chooseStopPressure(9);
    EXPECT_EQ(rig.options.autobrv, 140);
    EXPECT_FALSE(rig.options.autobr);
    EXPECT_EQ(w->session().stopPressure(), 140);
    w->chooseStopPressure(0);
    EXPECT_TRUE(rig.options.autobr);
    EXPECT_EQ(w->session().stopPressure(), 300);

    // Age 0 adds 110, 100 and 90. An unknown age (-1) gives the same 14 entries.
    EXPECT_EQ(rig.make(nullptr, 0)->stopPressureList(), (adult + QStringList{"110", "100", "90"}));
    EXPECT_EQ(rig.make(nullptr, -1)->stopPressureList().size(), 14) << "age unknown: the infant entries too";
    rig.options.VP = 1;
    // With VP set to 1 the list shrinks to 100 and 90, even for an adult.
    EXPECT_EQ(rig.make(nullptr, 40)->stopPressureList(), (QStringList{"100", "90"}));
}

TEST(MeasureWindowLogic, ConditionsListIsKeptInItsFile)
{
    LogicRig rig;
    const QString file = rig.folder.filePath(QStringLiteral("system/cbcond"));
    // The list is read from the file at construction. conditions() starts from the Context text
    // and not from the file.
    ASSERT_TRUE(write_text_file(file, QStringLiteral("lying\nafter exercise\n")));
    auto w = rig.make(nullptr);
    EXPECT_EQ(w->conditionsList(), (QStringList{"lying", "after exercise"}));
    EXPECT_EQ(w->conditions(), QStringLiteral("sitting"));
    // The entered text is trimmed and added once. "lying", already in the list, is not added
    // again, so only "standing" is appended.
    w->setConditionsText(QStringLiteral(" standing "));
    w->enterConditions();
    w->enterConditions();   // already there: not twice
    w->setConditionsText(QStringLiteral("lying"));
    w->enterConditions();
    EXPECT_EQ(read_text_lines(file), (QStringList{"lying", "after exercise", "standing"}));
    // Index 1 of the list at that moment is "after exercise"; the file is rewritten without it.
    w->deleteCondition(1);
    EXPECT_EQ(read_text_lines(file), (QStringList{"lying", "standing"}));

    // Without a patient the list only shows.
    auto shown = rig.make(nullptr, 40, false);
    shown->setConditionsText(QStringLiteral("typed"));
    shown->enterConditions();
    shown->deleteCondition(0);
    EXPECT_EQ(shown->conditions(), QStringLiteral("sitting"));
    EXPECT_EQ(read_text_lines(file), (QStringList{"lying", "standing"}));
}

TEST(MeasureWindowLogic, RateSliderAndAutomaticRegulation)
{
    LogicRig rig;
    rig.options.Rate = 30;
    auto w = rig.make(nullptr);
    // The slider fraction is the rate over the maximum of 50: 30 gives 0.6.
    EXPECT_DOUBLE_EQ(w->sliderFraction(), 30.0 / 50.0);
    const struct {
        double position;
        int rate;
    } moves[] = {{0, 1}, {96, 48 + 1}, {100, 50}, {130, 50}, {50, 25}};
    for (const auto& m : moves) {
        w->moveRate(m.position, 100);
        EXPECT_EQ(w->rate(), m.rate) << m.position;
        EXPECT_EQ(rig.options.Rate, m.rate);
    }
    const int before = rig.saves;
    // Turning automatic regulation on sets autopulse, saves the settings at once and sets the rate
    // to 5.
    w->setAutoRegulation(true);
    EXPECT_EQ(rig.options.autopulse, 1);
    EXPECT_EQ(rig.saves, before + 1) << "the box is saved at once";
    EXPECT_EQ(w->rate(), 5);
    rig.options.m_device = 1;
    // With m_device set to 1 the maximum rate is 120.
    EXPECT_EQ(rig.make(nullptr)->maximumRate(), 120);
}

TEST(MeasureWindowLogic, HiddenServiceKeysToggle)
{
    LogicRig rig;
    auto w = rig.make(nullptr);
    int testing = 0;
    QObject::connect(w.get(), &MeasureWindowLogic::testingRequested, [&testing] { ++testing; });
    const struct {
        Key key;
        std::function<bool()> state;
    } keys[] = {
        {Key::X, [&w] { return w->noFiltering(); }},
        {Key::Z, [&w] { return w->replayControlsShown(); }},
        {Key::C, [&w] { return w->statusMark(); }},
        {Key::F, [&w] { return w->sampleRateShown(); }},
        {Key::V, [&w] { return w->pressureBarShown(); }},
        {Key::I, [&w] { return w->speedShown(); }},
    };
    // Every key flips its own flag and flips it back on a second press.
    for (const auto& k : keys) {
        EXPECT_FALSE(k.state());
        w->serviceKey(k.key);
        EXPECT_TRUE(k.state());
        w->serviceKey(k.key);
        EXPECT_FALSE(k.state());
    }
    w->serviceKey(Key::I);
    EXPECT_TRUE(w->sampleRateShown()) << "I shows the sample rate with the speed";
    w->serviceKey(Key::T);
    EXPECT_EQ(testing, 1);
}

TEST(MeasureWindowLogic, HighlightsBlinkAndTheRestRulesFollowTheClock)
{
    LogicRig rig;
    const QDateTime end = rig.time.at;
    // The end is set to the clock's current time, so the highlight and rest checks below count
    // from zero.
    rig.repeat.setLastEnd(end);
    rig.repeat.adviceMarks = {true, false, true};   // analysis failed, repeat
    auto w = rig.make(nullptr);
    using Lit = std::array<bool, 5>;
    // Advice marks of true, false, true give entries 1 to 5 lit as true, false, true, true, true.
    EXPECT_EQ(w->highlightsLit(), (Lit{true, false, true, true, true}));
    // Lit highlights blink: shown in one half of each two-second cycle.
    const Lit first = w->highlightsShown();
    w->tick();
    const Lit second = w->highlightsShown();
    // Every lit entry changes its shown state between two ticks, while the unlit second entry is
    // never shown.
    for (int i : {0, 2, 3, 4})
        EXPECT_NE(first[i], second[i]) << i + 1;
    EXPECT_FALSE(first[1] || second[1]);

    // Start waits for the arm's 20 s rest (the link is no part of this rule).
    EXPECT_FALSE(rig.repeat.startAllowed(rig.time.at.addSecs(19)));
    rig.time.at = end.addSecs(60);
    w->tick();
    // At 60 seconds only the fifth entry is still lit.
    EXPECT_EQ(w->highlightsLit(), (Lit{false, false, false, false, true})) << "1..4 go after 60 s";
    rig.time.at = end.addSecs(121);
    w->tick();
    const Lit a = w->highlightsShown();
    w->tick();
    // After 121 seconds the fifth entry shows on two ticks in a row, so it has stopped blinking.
    EXPECT_TRUE(a[4] && w->highlightsShown()[4]) << "5 stays on after two minutes";

    // Without an earlier measurement nothing is lit.
    LogicRig fresh;
    // A fresh repeat state without an end time lights nothing.
    EXPECT_EQ(fresh.make(nullptr)->highlightsLit(), (Lit{}));
    for (int i = 1; i <= 5; ++i)
        EXPECT_TRUE(MeasureWindowLogic::highlightText(i).startsWith(QString::number(i) + QStringLiteral(". ")));
}

// A finished live measurement stored for its patient: the row, its analysis and counters.
class FreshMeasurementTest : public test::ReadyDbTest {};

// The patient's name and the conditions hold apostrophes, so the stored row also shows that quoted
// text comes back unchanged.
TEST_F(FreshMeasurementTest, LiveMeasurementIsStoredAnalysedForItsPatient)
{
    install_factory_files(folder.path());
    WorkstationSession session;
    TPatient p;
    p.namp = QStringLiteral("O'Hara");
    p.b_date = QDate(1970, 5, 1);
    p.sex = QStringLiteral("M");
    p.weight = 80;
    p.height = 178;
    // insert_patient fills p.id, which the load and every later query use.
    ASSERT_TRUE(insert_patient(*db, p));
    ASSERT_TRUE(load_patient_by_id(session.patient, p.id, *db, session.patientValues));

    test::SimulatedCuff cuff;
    options.autobr = true;   // as a new user leaves it: the stop pressure found by the window
    MeasureWindowLogic::Context c;
    c.ageYears = session.patient.age;
    c.patientSelected = true;
    c.conditions = QStringLiteral("sitting, 'quiet'");
    MeasureWindowLogic w(cuff.stream(), options, session.repeatInterval, c);
    ASSERT_TRUE(w.open());
    ASSERT_TRUE(test::wait_until([&w] { return w.startEnabled(); }));
    ASSERT_TRUE(w.start());
    int result = -1;
    ASSERT_TRUE(waitResult(w, result));
    ASSERT_EQ(result, 0);

    // The simulator runs 20 times faster than real time; its samples stand for 100 a second.
    LiveMeasurement m = w.output();
    m.sampleRate = 100;
    ReviewLogic review(*db, options, session);
    // The hand-over stores the measurement through the review and returns the open outcome, its
    // analysis code and the new record's id.
    const LiveHandOver h = hand_over_live_measurement(review, session, m, w.conditions());
    ASSERT_EQ(h.open.outcome, OpenFreshResult::Outcome::stored) << h.open.messages.join(QLatin1Char(';')).toStdString();
    EXPECT_EQ(h.open.analysisCode, 0);
    EXPECT_EQ(review.record().id_m, h.idM) << "the review shows the fresh record";
    QSqlQuery q = raw(QStringLiteral("SELECT maxk, mink, cond, measno, m_p FROM admeas WHERE id=? AND id_m=?"),
                      {p.id, h.idM});
    ASSERT_TRUE(q.next());
    // The simulator's normal adult is 120/80 (final pressures).
    EXPECT_NEAR(q.value(0).toDouble(), 120, 15);
    EXPECT_NEAR(q.value(1).toDouble(), 80, 15);
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("sitting, 'quiet'"));
    // measno is 1, because this is the patient's first measurement; num_m becomes 1 as well.
    EXPECT_EQ(q.value(3).toInt(), 1);
    EXPECT_NEAR(q.value(4).toDouble(), 70, 10) << "heart rate";
    EXPECT_EQ(rawValue(QStringLiteral("SELECT num_m FROM adpatient WHERE id=?"), {p.id}).toInt(), 1);
    // After a successful analysis all three advice marks are cleared.
    EXPECT_EQ(session.repeatInterval.adviceMarks, (std::array<bool, 3>{}));
}
