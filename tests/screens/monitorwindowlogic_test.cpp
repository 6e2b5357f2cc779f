// The monitoring window's and its set-up window's rules without the windows, on a database
// of their own: what the grid and the results table show, and what each editor writes.
#include "analysis/normativesetfile.h"
#include "core/datafolder.h"
#include "core/optiondata.h"
#include "core/textfile.h"
#include "db/filterfile.h"
#include "db/patientstore.h"
#include "screens/monitorsetuplogic.h"
#include "screens/monitorwindowlogic.h"
#include "support/dbtest.h"
#include "support/eventloop.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace tv;

namespace {

// Fixed clock handed to the window logic, so nothing in these tests depends on real time.
const QDateTime kNow(QDate(2026, 12, 13), QTime(9, 30));

class MonitorWindowTest : public test::ReadyDbTest {
protected:
    void SetUp() override
    {
        ReadyDbTest::SetUp();
        install_factory_files(folder.path());
        // The port opener never yields a stream, so no device is opened here.
        logic = std::make_unique<MonitorWindowLogic>(
            *db, options, [](int, const MonitorChannel&) { return std::unique_ptr<ByteStream>(); },
            [] { return kNow; });
        logic->open();
    }

    QString addPatient(const QString& name)
    {
        TPatient p;
        p.namp = name;
        p.b_date = QDate(1960, 1, 1);
        p.sex = QStringLiteral("F");
        EXPECT_TRUE(insert_patient(*db, p));
        return p.id;
    }

    TMMax restingSet() const
    {
        TMMax set;
        const QString dir = options.programFolder + QStringLiteral("system/minmax/");
        LoadNormativeSet(set, (dir + QStringLiteral("В покое.mnx")).toStdString(), (dir + QStringLiteral("default")).toStdString());
        return set;
    }

    std::unique_ptr<MonitorWindowLogic> logic;
};

}

TEST_F(MonitorWindowTest, ResultsTableJudgesByTheChannelsSetWithArrowsLevelAndDynamics)
{
    const TMMax set = restingSet();
    ASSERT_GE(set.Rows.size(), 22u);
    // SBP is set 10 above its row's maximum and MAP midway inside its range. HR is 5 below its
    // minimum, which must stay above 0 because 0 counts as no value.
    const double sbpHigh = set.row(0)->Max + 10;
    const double mapWithin = (set.row(3)->Min + set.row(3)->Max) / 2;
    const double hrLow = set.row(7)->Min - 5;
    ASSERT_GT(hrLow, 0);

    // Values as an earlier run left them in the channel's statistics files.
    MonitorRun& run = logic->run();
    MonitorChannel& ch = run.channel(2);
    ch.patientId = addPatient(QStringLiteral("Watched Patient"));
    ch.patientName = QStringLiteral("Watched Patient");
    // The table follows this order. Rows 0 to 2 are SBP, MAP and HR; row 3, parameter 1, never
    // gets a value and shows "*".
    ch.tableParameters = {0, 3, 7, 1, 4, 8, 9, 10, 11, 12, 13};
    // The 08:00 entry is both the level and the first current value; the 09:15 entry changes only
    // SBP and HR.
    ChannelStatistics current(50), level(1);
    StatisticsEntry e;
    e.values[0] = sbpHigh - 20;
    e.values[3] = mapWithin;
    e.values[7] = 70;
    e.time = QStringLiteral("08:00:00");
    e.dateText = QStringLiteral("13.12.2026");
    level.append(e);
    current.append(e);
    e.values[0] = sbpHigh;
    e.values[7] = hrLow;
    e.time = QStringLiteral("09:15:00");
    current.append(e);
    // The statistics folder must exist before the files are saved.
    QDir().mkpath(options.programFolder + QStringLiteral("system/data"));
    ASSERT_TRUE(current.save(run.statisticsFile(2, {})));
    ASSERT_TRUE(level.save(run.statisticsFile(2, QStringLiteral("_dyn"))));
    run.loadStatistics(2);
    run.setCurrent(2);

    const auto grid = logic->gridRows();
    ASSERT_EQ(grid.size(), 1u) << "only channels with a patient are listed";
    EXPECT_EQ(grid[0].number, QStringLiteral("3"));
    EXPECT_EQ(grid[0].background, MonitorWindowLogic::kCurrentRow);
    EXPECT_EQ(grid[0].status, QStringLiteral("Off"));
    EXPECT_EQ(grid[0].stopMode, QStringLiteral("Auto"));
    EXPECT_EQ(grid[0].alarm, QStringLiteral("No"));

    const auto rows = logic->resultRows();
    ASSERT_EQ(rows.size(), 11u);
    EXPECT_EQ(rows[0].name, QStringLiteral("SBP"));
    EXPECT_EQ(rows[0].latest.background, MonitorWindowLogic::kOutside);
    // Arrows compare the latest value with the one before: SBP rose by 20 and gives 1, while MAP
    // is unchanged and gives 0.
    EXPECT_EQ(rows[0].latest.arrow, 1);
    EXPECT_EQ(rows[0].level, QString::number(sbpHigh - 20));
    EXPECT_EQ(rows[1].latest.background, MonitorWindowLogic::kWithin);
    EXPECT_EQ(rows[1].latest.arrow, 0);
    EXPECT_EQ(rows[2].latest.arrow, -1);
    EXPECT_EQ(rows[3].latest.background, MonitorWindowLogic::kWhite) << "0 is no value";
    EXPECT_EQ(rows[3].latest.text, QStringLiteral("*"));
    const auto times = logic->timeRow();
    EXPECT_EQ(times[0], QStringLiteral("08:00"));
    EXPECT_EQ(times[1], QStringLiteral("09:15"));
    EXPECT_EQ(times[2], QStringLiteral("08:00"));
    // The elapsed cell is 09:15 less 08:00, i.e. 01:15, split below into hours and minutes.
    EXPECT_EQ(times[3], QStringLiteral("01:15"));
    EXPECT_EQ(logic->elapsedHours(), QStringLiteral("H: 01"));
    EXPECT_EQ(logic->elapsedMinutes(), QStringLiteral("M: 15"));
    EXPECT_TRUE(logic->setLevelCaption().endsWith(QStringLiteral("08:00")));
    ASSERT_EQ(logic->trends().size(), 3u);
    // The first trend holds the SBP values oldest first.
    EXPECT_EQ(logic->trends()[0].values, (std::vector<double>{sbpHigh - 20, sbpHigh}));

    // Set level: the dynamics of the latest values against it are 0; a status click starts it.
    logic->setLevel();
    EXPECT_EQ(logic->resultRows()[0].dynamics, QStringLiteral("0"));
    // An empty result means the status click switched the channel on. The run stays paused until
    // start is called.
    EXPECT_TRUE(logic->clickRow(0, true).isEmpty());
    EXPECT_EQ(logic->gridRows()[0].status, QStringLiteral("On"));
    EXPECT_TRUE(logic->paused());
    logic->start();
    EXPECT_FALSE(logic->paused());
    EXPECT_EQ(logic->gridRows()[0].timeToStart, QStringLiteral("00:02:00")) << "one interval (the default 2 minutes) ahead";
}

TEST_F(MonitorWindowTest, SetupEditorsWriteTheirFieldsAndFallBack)
{
    MonitorRun& run = logic->run();
    MonitorSetupLogic setup(*db, options, run);
    int saves = 0;
    setup.saveSettings = [&saves] { ++saves; };
    setup.show();
    setup.chooseRow(4);
    const MonitorChannel& ch = run.channel(4);
    EXPECT_EQ(setup.setInterval(QStringLiteral("0.5")), QStringLiteral("0.5"));
    EXPECT_EQ(ch.interval, 0.5);
    // Text that is not a number falls back to 15 minutes; a bad port falls back to 1.
    EXPECT_EQ(setup.setInterval(QStringLiteral("often")), QStringLiteral("15"));
    EXPECT_EQ(ch.interval, 15);
    EXPECT_EQ(setup.setPort(QStringLiteral("x")), QStringLiteral("1"));
    EXPECT_EQ(setup.setStopMode(QStringLiteral("180")), QStringLiteral("180"));
    // This text sets the automatic stop mode, shown as Auto, with stop pressure 0.
    EXPECT_EQ(setup.setStopMode(QStringLiteral("Авт.")), QStringLiteral("Auto"));
    EXPECT_EQ(ch.stopPressure, 0);
    EXPECT_EQ(setup.setCount(QStringLiteral("5")), QStringLiteral("5"));
    EXPECT_EQ(ch.measurementsLeft, 5);
    // Choosing the same text for the count clears both the planned and the remaining measurements.
    EXPECT_EQ(setup.setCount(QStringLiteral("Авт.")), QStringLiteral("Auto"));
    EXPECT_EQ(ch.plannedMeasurements, 0);
    EXPECT_EQ(ch.measurementsLeft, 0);

    // Patient selection: the search runs 1.1 s after the last change, with the typed text
    // as a bound value.
    addPatient(QStringLiteral("Ivanova Olga"));
    addPatient(QStringLiteral("Petrov Ivan"));
    // The quote and percent sign check that the typed text reaches the query as a value and does
    // not break it.
    addPatient(QStringLiteral("O'Brien%"));
    setup.openPatientPanel();
    ASSERT_TRUE(test::wait_until([&setup] { return setup.found().size() == 3; })) << "no text shows everyone";
    setup.searchTextChanged(QStringLiteral("iv"));
    // Each change restarts the countdown at 10 before the search runs.
    EXPECT_EQ(setup.countdown(), 10);
    ASSERT_TRUE(test::wait_until([&setup] { return setup.found().size() == 2; }));
    setup.searchTextChanged(QStringLiteral("'Brien%"));
    ASSERT_TRUE(test::wait_until([&setup] { return setup.found().size() == 1; }));
    EXPECT_EQ(setup.found()[0].name, QStringLiteral("O'Brien%"));
    ASSERT_TRUE(setup.selectPatient(0));
    EXPECT_EQ(ch.patientName, QStringLiteral("O'Brien%"));
    EXPECT_FALSE(setup.patientPanelShown());
    EXPECT_EQ(setup.gridRow(4).value(1), QStringLiteral("O'Brien%"));
    EXPECT_EQ(setup.gridRow(4).value(6), QStringLiteral("Auto"));

    // The alarm filter: a preview of its rows, then the channel's choice.
    TFilterLists filter;
    filter.measurements = {TXFilter{0, 0, 0, QStringLiteral("160")}, TXFilter{2, 7, 1, QStringLiteral("50")}};
    ASSERT_TRUE(save_filter(filters_folder(options.programFolder) + QStringLiteral("/alarm.f"), filter));
    setup.show();
    const auto preview = setup.previewFilter(QStringLiteral("alarm.f"));
    ASSERT_EQ(preview.size(), 2);
    // The second filter row is shown as its joining word, parameter, comparison and value.
    EXPECT_EQ(preview[1], (QStringList{QStringLiteral("Or"), QStringLiteral("HR"), QStringLiteral("Less"), QStringLiteral("50")}));
    // A name that leads out of the filter folder gives no preview.
    EXPECT_TRUE(setup.previewFilter(QStringLiteral("../../config")).isEmpty());
    setup.selectFilter(QStringLiteral("alarm.f"));
    EXPECT_EQ(setup.gridRow(4).value(7), QStringLiteral("alarm.f"));
    EXPECT_EQ(run.work(4).alarmRows.size(), 2);

    // Erasing: the record always, the statistics files on the second Yes only.
    QDir().mkpath(options.programFolder + QStringLiteral("system/data"));
    const QString sd = run.statisticsFile(4, {});
    ASSERT_TRUE(write_text_file(sd, QStringLiteral("21\n-1\n")));
    setup.eraseChannel(4, false);
    EXPECT_FALSE(ch.hasPatient());
    EXPECT_TRUE(ch.alarmFilter.isEmpty());
    EXPECT_TRUE(QFile::exists(sd));
    // The id is set to the statistics file's base name, since the second erase is expected to
    // remove that very file.
    run.channel(4).patientId = QFileInfo(sd).completeBaseName();
    setup.eraseChannel(4, true);
    EXPECT_FALSE(QFile::exists(sd));

    options.delayed_alert = 0;
    setup.setDelayedAlert(true);
    setup.back();
    EXPECT_EQ(options.delayed_alert, 1);
    // Going back stores the delayed-alert choice, calls saveSettings exactly once and writes the
    // state file.
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(QFile::exists(run.stateFile()));
}
