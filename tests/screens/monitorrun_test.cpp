// The monitoring run against the simulated cuff devices (one per channel, many times faster
// than real time) and a database of its own, on a hand-moved clock: what is due when, what
// is stored, averaged and judged, and when the nurse is called.
#include "analysis/roundtostep.h"
#include "core/datafolder.h"
#include "core/optiondata.h"
#include "db/filterfile.h"
#include "db/patientstore.h"
#include "monitor/monitorrun.h"
#include "screens/monitormeasurer.h"
#include "support/dbtest.h"
#include "support/simulatedcuff.h"

#include <QFile>
#include <gtest/gtest.h>

#include <deque>
#include <map>

using namespace tv;

namespace {

// Every test counts its times in seconds from this fixed start of the hand-moved clock.
const QDateTime kStart(QDate(2026, 12, 13), QTime(8, 0));

class MonitorRunTest : public test::ReadyDbTest {
protected:
    void SetUp() override
    {
        ReadyDbTest::SetUp();
        install_factory_files(folder.path());
        makeRun();
    }

    void makeRun()
    {
        // The old run is destroyed before the measurer it was built with is replaced.
        run.reset();
        measurer = std::make_unique<MonitorMeasurer>(*db, options, [this](int c, const MonitorChannel&) {
            return openDevice(c);
        });
        // The run reads the time only from the test's now, so only runUntil moves its clock.
        run = std::make_unique<MonitorRun>(options, *measurer, [this] { return now; });
        run->open();
        // Records a start only when the (channel, time) pair differs from the last one recorded.
        // Two notifications for channel 0 at 08:00:18 therefore give one entry, while a new
        // channel or a later second adds one.
        run->changed = [this] {
            if (run->measuring() && (begun.empty() || begun.back().second != now
                                     || begun.back().first != run->measuringChannel()))
                begun.emplace_back(run->measuringChannel(), now);
        };
    }

    // A simulated device on the channel's port; the channel's queue of scenarios says how
    // each next measurement goes ("normal" when it is empty).
    std::unique_ptr<ByteStream> openDevice(int c)
    {
        QString scenario = QStringLiteral("normal");
        auto& queue = scenarios[c];
        if (!queue.empty()) {
            scenario = queue.front();
            queue.pop_front();
        }
        auto cuff = std::make_unique<test::SimulatedCuff>(scenario, 50.0);
        // The host end goes to the measurer and the cuff itself is kept in cuffs. Replacing the
        // map entry drops the channel's previous device.
        std::unique_ptr<ByteStream> stream = std::move(cuff->host);
        cuffs[c] = std::move(cuff);
        return stream;
    }

    QString addPatient(const QString& name)
    {
        TPatient p;
        p.namp = name;
        p.b_date = QDate(1965, 3, 1);
        p.sex = QStringLiteral("M");
        p.weight = 80;
        p.height = 178;
        EXPECT_TRUE(insert_patient(*db, p));
        // p.id is read after insert_patient, which fills it in for the new row.
        return p.id;
    }

    // Channel c for a new patient, switched on.
    MonitorChannel& bind(int c, double interval, const QString& name = QStringLiteral("Monitored Patient"))
    {
        MonitorChannel& ch = run->channel(c);
        ch.patientName = name;
        ch.patientId = addPatient(name);
        ch.interval = interval;
        // The test expects an empty message from toggleChannel when switching the channel on
        // succeeds.
        EXPECT_TRUE(run->toggleChannel(c).isEmpty());
        return ch;
    }

    // Moves the clock on second by second to `until`, ticking the run; a measurement runs
    // to its end before the clock moves again.
    void runUntil(const QDateTime& until)
    {
        // now stays put while a measurement is awaited in real time, so on the test's clock a
        // measurement takes no time. Its start and end fall in the same second.
        while (now < until) {
            now = now.addSecs(1);
            run->tick();
            if (run->measuring()) {
                ASSERT_TRUE(test::wait_until([this] { return !run->measuring(); }, std::chrono::minutes(3)));
            }
        }
    }
    void runFor(qint64 seconds) { runUntil(now.addSecs(seconds)); }

    int stored(const QString& id)
    {
        return rawValue(QStringLiteral("SELECT COUNT(*) FROM admeas WHERE id=?"), {id}).toInt();
    }
    std::vector<int> storedSbp(const QString& id)
    {
        std::vector<int> out;
        // Rows come in measno order; the tests read maxk as the systolic pressure.
        QSqlQuery q = raw(QStringLiteral("SELECT maxk FROM admeas WHERE id=? ORDER BY measno"), {id});
        while (q.next())
            out.push_back(q.value(0).toInt());
        return out;
    }
    std::vector<QDateTime> begunOn(int c) const
    {
        std::vector<QDateTime> out;
        for (const auto& [channel, at] : begun)
            if (channel == c)
                out.push_back(at);
        return out;
    }

    QDateTime now = kStart;
    std::map<int, std::deque<QString>> scenarios;
    std::map<int, std::unique_ptr<test::SimulatedCuff>> cuffs;
    std::unique_ptr<MonitorMeasurer> measurer;
    std::unique_ptr<MonitorRun> run;
    // Channel and clock time of each measurement start, filled by the changed callback in the
    // order they happen.
    std::vector<std::pair<int, QDateTime>> begun;
};

}

TEST_F(MonitorRunTest, IntervalsAreDueAfterTheirRealDuration)
{
    // Intervals are in minutes: 0.3 is 18 s, 0.5 is 30 s and 90 is 5400 s, each counted from the
    // start.
    bind(0, 0.3);
    bind(1, 0.5);
    bind(2, 90);
    run->start();
    runFor(40);
    // The short intervals have shown theirs; they rest while the long one runs out.
    run->toggleChannel(0);
    run->toggleChannel(1);
    // The two short channels were switched off after their first starts, so only channel 2 runs
    // until its first due time at 90 minutes.
    runUntil(kStart.addSecs(90 * 60));
    const auto first = [this](int c) {
        const auto at = begunOn(c);
        return at.empty() ? qint64(-1) : kStart.secsTo(at.front());
    };
    EXPECT_EQ(first(0), 18);
    EXPECT_EQ(first(1), 30);
    EXPECT_EQ(first(2), 90 * 60) << "a 90-minute interval is 90 minutes, not 30";
    const auto zero = begunOn(0);
    ASSERT_GE(zero.size(), 2u);
    // Channel 0 starts again one interval after its first start: 18 s at 08:00:18 and 08:00:36.
    EXPECT_EQ(zero[0].secsTo(zero[1]), 18);
    EXPECT_EQ(stored(run->channel(2).patientId), 1);
    EXPECT_EQ(run->channel(2).state, MonitorChannel::On);
}

TEST_F(MonitorRunTest, SeriesOfThreeFollowTwoMinutesApartAndAveragePairwise)
{
    MonitorChannel& ch = bind(0, 15);
    // With three per series the first start comes at 15 minutes and the next two each 120 s after
    // the one before.
    ch.seriesLength = 3;
    scenarios[0] = {QStringLiteral("normal"), QStringLiteral("hypertensive"), QStringLiteral("hypotensive")};
    run->start();
    runFor(15 * 60 + 5 * 60);
    const auto at = begunOn(0);
    ASSERT_EQ(at.size(), 3u);
    EXPECT_EQ(kStart.secsTo(at[0]), 15 * 60);
    EXPECT_EQ(at[0].secsTo(at[1]), 120);
    EXPECT_EQ(at[1].secsTo(at[2]), 120);
    const std::vector<int> sbp = storedSbp(ch.patientId);
    ASSERT_EQ(sbp.size(), 3u);
    EXPECT_NE(sbp[0], sbp[1]) << "the simulated patients differ, so the average shows";
    // Averaging goes pairwise. With SBP 120, 150 and 90, the first two give 135, and the series
    // value is RoundToStep of (135 + 90) / 2 = 112.5.
    const double pair = RoundToStep(0, (sbp[0] + sbp[1]) / 2.0);
    EXPECT_EQ(run->work(0).current.count(), 1) << "a series is one value";
    EXPECT_EQ(run->work(0).current.latest(0), RoundToStep(0, (pair + sbp[2]) / 2.0));

    // The next series starts one interval after the last of this one, as a new value.
    runUntil(at[2].addSecs(15 * 60 - 1));
    // One second short of an interval after the third start, no new series has begun.
    EXPECT_EQ(begunOn(0).size(), 3u);
    runFor(1);
    EXPECT_EQ(begunOn(0).size(), 4u);
    EXPECT_EQ(run->work(0).current.count(), 2);
    // With only the first measurement of the new series taken, its value is that measurement's
    // SBP.
    EXPECT_EQ(run->work(0).current.latest(0), storedSbp(ch.patientId).back());
}

TEST_F(MonitorRunTest, DelayedAlertComesOnTheThirdConsecutiveAlarm)
{
    // With delayed_alert set, a failed measurement is retried 10 s later. The alert appears only
    // on the third failure in a row.
    options.delayed_alert = 1;
    const QString lost = QStringLiteral("link-lost:300");
    scenarios[0] = {lost, lost, QStringLiteral("normal"), lost, lost, lost};
    bind(0, 15);
    run->start();
    // At 15:00 the first lost link fails; the retry at 15:10 fails again and the one at 15:20
    // succeeds.
    runFor(15 * 60);
    EXPECT_FALSE(run->alert().visible) << "one alarm is measured again first";
    EXPECT_EQ(run->channel(0).state, MonitorChannel::NotConducted);
    EXPECT_EQ(run->work(0).alertCounter, 1);
    runFor(10);
    EXPECT_EQ(run->work(0).alertCounter, 2);
    EXPECT_FALSE(run->alert().visible);
    runFor(10);
    EXPECT_EQ(run->channel(0).state, MonitorChannel::On) << "the third try measured" << run->log().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(run->work(0).alertCounter, 0) << "a correct measurement resets the count";
    // From 15:20 this reaches 30:40, covering the three failures at 30:20, 30:30 and 30:40 that
    // raise the alert.
    runFor(15 * 60 + 20);
    EXPECT_EQ(run->work(0).alertCounter, 3);
    ASSERT_TRUE(run->alert().visible);
    EXPECT_EQ(run->alert().channel, 0);
    EXPECT_EQ(run->alert().state, MonitorChannel::NotConducted);
    const auto at = begunOn(0);
    ASSERT_EQ(at.size(), 6u);
    EXPECT_EQ(at[3].secsTo(at[4]), 10);
    EXPECT_EQ(at[4].secsTo(at[5]), 10);
    EXPECT_TRUE(run->log().last().endsWith(QStringLiteral(" Measurement not conducted. Check device on port 1")));
    QString log;
    QFile f(run->logFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Five failures in all (two, then three) each leave one line in the log file.
    EXPECT_EQ(QString::fromUtf8(f.readAll()).count(QStringLiteral("Measurement not conducted")), 5);
}

TEST_F(MonitorRunTest, ADeviceThatStopsAnsweringRaisesTheAlertAndIsTriedAgainOnSchedule)
{
    scenarios[0] = {QStringLiteral("normal"), QStringLiteral("link-lost:200"), QStringLiteral("normal")};
    bind(0, 0.5);
    scenarios[1] = {};
    run->start();
    // At 30 s the first, normal measurement is made; at 60 s the lost link fails and raises the
    // alert.
    runFor(30);
    EXPECT_EQ(run->channel(0).state, MonitorChannel::On);
    EXPECT_FALSE(run->alert().visible);
    runFor(30);
    ASSERT_TRUE(run->alert().visible) << "a silent monitor is the worst failure of a monitor";
    EXPECT_EQ(run->channel(0).alarm, MonitorChannel::AlarmNotConducted);
    EXPECT_EQ(run->channel(0).state, MonitorChannel::NotConducted);
    run->closeAlert();
    EXPECT_EQ(run->channel(0).alarm, MonitorChannel::NoAlarm);
    // Closing the alert does not move the schedule. The next start comes one full 30 s interval
    // after the failed one, at 90 s.
    runFor(29);
    EXPECT_EQ(begunOn(0).size(), 2u);
    runFor(1);
    EXPECT_EQ(begunOn(0).size(), 3u);
    EXPECT_EQ(run->channel(0).state, MonitorChannel::On);
    // Two of the three measurements succeeded, so two rows are stored.
    EXPECT_EQ(stored(run->channel(0).patientId), 2);

    // A port that cannot be opened at all is the same alarm.
    makeRun();
    measurer = std::make_unique<MonitorMeasurer>(*db, options, [](int, const MonitorChannel&) {
        return std::unique_ptr<ByteStream>();
    });
    run = std::make_unique<MonitorRun>(options, *measurer, [this] { return now; });
    // The new run reads the state file the previous run left, so resume carries on without start.
    ASSERT_TRUE(run->open()) << "the state file says the channel was running";
    run->resume();
    // 31 s covers the 30 s interval, after which the null stream gives the same not-conducted
    // alert.
    runFor(31);
    EXPECT_TRUE(run->alert().visible);
    EXPECT_EQ(run->channel(0).state, MonitorChannel::NotConducted);
}

TEST_F(MonitorRunTest, PlannedMeasurementsSwitchTheChannelOffWithTheInformation)
{
    MonitorChannel& ch = run->channel(0);
    // The plan is set before the channel is switched on; switching on copies it into
    // measurementsLeft.
    ch.plannedMeasurements = 2;
    bind(0, 0.5);
    EXPECT_EQ(ch.measurementsLeft, 2);
    run->start();
    // At 0.5 minutes the two planned measurements come at 30 and 60 s. The second one switches the
    // channel off and shows the information.
    runFor(60);
    EXPECT_EQ(stored(ch.patientId), 2);
    EXPECT_EQ(ch.active, 0);
    EXPECT_EQ(ch.state, MonitorChannel::Off);
    ASSERT_TRUE(run->information().visible);
    EXPECT_EQ(run->information().planned, 2);
    EXPECT_EQ(run->information().patient, ch.patientName);
    runFor(120);
    EXPECT_EQ(stored(ch.patientId), 2) << "the run has ended";
}

TEST_F(MonitorRunTest, LevelDynamicsAlarmFilterAndTheEraseButtons)
{
    MonitorChannel& ch = bind(0, 0.5);
    scenarios[0] = {QStringLiteral("normal"), QStringLiteral("hypertensive")};
    run->start();
    runFor(30);
    ASSERT_EQ(run->work(0).current.count(), 1);
    for (int p = 0; p < 22; ++p)
        EXPECT_EQ(run->work(0).dynamics.latest(p), 0) << "no level: dynamics 0 for parameter " << p;
    run->setCurrent(0);
    run->setLevel();
    const double level = run->work(0).level.latest(0);
    EXPECT_GT(level, 0);
    // The level is taken from the current values; index 21 stays 0, so it covers 20 parameters.
    EXPECT_EQ(run->work(0).level.latest(21), 0) << "the level covers 20 parameters";

    // An alarm filter that the hypertensive patient's pressure matches.
    TFilterLists filter;
    filter.measurements = {TXFilter{0, 0, 0, QStringLiteral("135")}};
    const QString path = filters_folder(options.programFolder) + QStringLiteral("/high.f");
    ASSERT_TRUE(save_filter(path, filter));
    ch.alarmFilter = path;
    // The saved filter is read into the run for channel 0 before the next measurement.
    run->loadAlarmFilter(0);
    runFor(30);
    const double sbp = run->work(0).current.latest(0);
    ASSERT_GT(sbp, 135);
    // Dynamics are the percent change from the level, rounded to nearest. A level of 120 and an
    // SBP of 150 give 30 * 100 / 120 = 25.
    EXPECT_EQ(run->work(0).dynamics.latest(0), std::nearbyint((sbp - level) * 100 / level));
    EXPECT_EQ(ch.state, MonitorChannel::ParametersAlarm);
    ASSERT_TRUE(run->alert().visible);
    EXPECT_TRUE(run->alert().text.startsWith(QStringLiteral("SBP "))) << run->alert().text.toStdString();

    // The three files hold what the run holds.
    ChannelStatistics cur(50), lev(1), dyn(1);
    // The file without suffix holds the current values, _dyn the level and _dynr the dynamics, as
    // the comparisons below check.
    ASSERT_TRUE(cur.load(run->statisticsFile(0, {})));
    ASSERT_TRUE(lev.load(run->statisticsFile(0, QStringLiteral("_dyn"))));
    ASSERT_TRUE(dyn.load(run->statisticsFile(0, QStringLiteral("_dynr"))));
    EXPECT_EQ(cur.count(), 2);
    EXPECT_EQ(lev.latest(0), level);
    EXPECT_EQ(dyn.latest(0), run->work(0).dynamics.latest(0));

    run->eraseLast();
    // eraseLast removes the newest value both in memory and in the file, as the reloaded count
    // shows.
    EXPECT_EQ(run->work(0).current.count(), 1);
    ASSERT_TRUE(cur.load(run->statisticsFile(0, {})));
    EXPECT_EQ(cur.count(), 1);
    run->eraseAll();
    EXPECT_EQ(ch.state, MonitorChannel::Off);
    EXPECT_EQ(ch.active, 0);
    EXPECT_TRUE(run->work(0).current.empty());
    // After eraseAll the current file either fails to load or holds nothing.
    EXPECT_FALSE(cur.load(run->statisticsFile(0, {})) && cur.count() > 0);
}

TEST_F(MonitorRunTest, MeasureNowMakesTheChannelDueAsTheIntervalSays)
{
    const struct {
        double interval;
        qint64 dueIn;
    } cases[] = {{15, -4}, {0.5, 26}, {90, -4}, {120, -4}};
    MonitorChannel& ch = bind(0, 15);
    for (const auto& c : cases) {
        ch.interval = c.interval;
        ch.alarm = MonitorChannel::AlarmNotConducted;
        run->setCurrent(0);
        run->measureNow();
        EXPECT_EQ(run->secondsToNext(0), c.dueIn) << c.interval;
        // measureNow also clears the not-conducted alarm each time.
        EXPECT_EQ(ch.alarm, MonitorChannel::NoAlarm);
    }
}

TEST_F(MonitorRunTest, TheStateFileIsWrittenAndReadBackByteForByte)
{
    // A Cyrillic name checks that non-ASCII text survives the state file both ways.
    MonitorChannel& ch = bind(3, 0.5, QStringLiteral("Сидоров Пётр"));
    ch.port = 7;
    ch.stopPressure = 180;
    ch.seriesLength = 2;
    run->start();
    runFor(30);
    ASSERT_TRUE(run->saveState());
    QFile f(run->stateFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray first = f.readAll();
    f.close();
    // The file has one fixed 888-byte record for each of 10 channels, 8880 bytes whether used or
    // not.
    ASSERT_EQ(first.size(), 10 * 888);
    EXPECT_FALSE(QFile::exists(run->stateFile() + QStringLiteral(".tmp"))) << "written through a renamed temporary";

    makeRun();
    EXPECT_EQ(run->activeChannels(), 1) << "a run to offer for resuming";
    EXPECT_EQ(run->channel(3).patientName, QStringLiteral("Сидоров Пётр"));
    EXPECT_EQ(run->channel(3).port, 7);
    // One measurement of a series of two has been made, and the reloaded count shows it.
    EXPECT_EQ(run->channel(3).seriesCounter, 1);
    EXPECT_EQ(run->work(3).current.count(), 1) << "the statistics come back with the state";
    ASSERT_TRUE(run->saveState());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Saving the reloaded state gives back the very same bytes.
    EXPECT_EQ(f.readAll(), first);

    run->resetAll();
    for (int c = 0; c < 10; ++c)
        EXPECT_FALSE(run->channel(c).hasPatient());
    EXPECT_EQ(run->activeChannels(), 0);
}

TEST_F(MonitorRunTest, TenChannelsForTwentyFourHoursMissNoMeasurementAndDoubleNone)
{
    // Each channel on its own device, at intervals that meet often in one tick.
    const double intervals[10] = {240, 360, 480, 720, 1440, 240, 360, 480, 720, 1440};
    // Channels 5 to 9 repeat the intervals of 0 to 4, so channels with equal intervals are due in
    // the same tick.
    for (int c = 0; c < 10; ++c)
        bind(c, intervals[c], QStringLiteral("Patient %1").arg(c + 1));
    run->start();
    runFor(24 * 3600);
    for (int c = 0; c < 10; ++c) {
        const auto at = begunOn(c);
        // Starts come one interval after the start and every interval after that: 240 minutes
        // gives 4 h, 8 h and so on up to 24 h, which is 6. 1440 gives one start, at exactly 24 h,
        // the last tick runFor reaches.
        const int expected = static_cast<int>(24 * 60 / intervals[c]);
        EXPECT_EQ(static_cast<int>(at.size()), expected) << "channel " << c + 1;
        EXPECT_EQ(stored(run->channel(c).patientId), expected) << "channel " << c + 1;
        for (size_t i = 1; i < at.size(); ++i)
            EXPECT_EQ(at[i - 1].secsTo(at[i]), static_cast<qint64>(intervals[c] * 60)) << "channel " << c + 1;
        EXPECT_EQ(run->channel(c).state, MonitorChannel::On);
    }
    EXPECT_FALSE(run->alert().visible);
}
