/*
 * Tests TestingLogic, the device testing window. The fill-time and leak tests are driven by
 * onSample and onSecond calls on a clock the test sets, while cycle runs are counted into
 * test.ini's donetotal key. Control-point editing, the status arithmetic and a live session on the
 * simulated cuff are checked as well. Bench builds a MeasurementSession with no stream and hands
 * TestingLogic a temporary data folder and a clock lambda, so time moves only when a test adds to
 * clock. In place of the device and timers, the tests call onSample, onSecond and onHoldEnded
 * themselves.
 */
#include "screens/testinglogic.h"

#include "core/inifile.h"
#include "core/optiondata.h"
#include "core/translation.h"
#include "device/measurementsession.h"
#include "device/repeatinterval.h"
#include "support/eventloop.h"
#include "support/simulatedcuff.h"
#include "support/tempdatafolder.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

using test::wait_until;

int done_total(const test::TempDataFolder& folder)
{
    // A missing key reads as -1, which keeps it apart from a reset counter of 0.
    return IniFile(folder.filePath(QStringLiteral("test.ini"))).readInt(QStringLiteral("testing"), QStringLiteral("donetotal"), -1);
}

// The testing window's rules on a session without a device, on a clock the test moves.
struct Bench
{
    test::TempDataFolder folder;
    TOptionData options;
    RepeatInterval repeat;
    // A null stream: the session has no device.
    MeasurementSession session{nullptr, MeasurementSettings{}, repeat};
    qint64 clock = 0;
    std::unique_ptr<TestingLogic> logic;

    Bench()
    {
        test::ensure_application();
        TestingLogic::Context c;
        c.dataFolder = folder.path();
        // The logic reads the time only through this lambda, so it sees Bench::clock.
        c.clockMs = [this] { return clock; };
        logic = std::make_unique<TestingLogic>(session, options, c);
    }
};

TEST(TestingLogic, FillTimeShowsItsSecondsOrFailsAfter90)
{
    Bench b;
    b.logic->fillTest();
    // Each second adds 1000 ms and feeds 25 samples at s × 8 mmHg (8, 16, …, 272); in second 35
    // they reach 300, and the tick after the loop gives "35".
    for (int s = 1; s <= 35; ++s) {
        b.clock += 1000;
        for (int i = 0; i < 25; ++i)
            b.logic->onSample(s == 35 ? 300 : s * 8);
        if (s < 35)
            b.logic->onSecond();
    }
    b.logic->onSecond();
    EXPECT_EQ(b.logic->resultText(), QStringLiteral("35"));

    // 300 in the first 20 samples of the test does not count; 90 s without it fails.
    b.logic->fillTest();
    // This 310 is within the first 20 samples of the test, so it is ignored.
    b.logic->onSample(310);
    for (int s = 0; s < 90; ++s)
        b.logic->onSecond();
    // After 90 ticks there is still no result; the 91st gives "Not passed".
    EXPECT_TRUE(b.logic->resultText().isEmpty());
    b.logic->onSecond();
    EXPECT_EQ(b.logic->resultText(), translate("Not passed"));
    // The static formatter turns 75000 ms into "15".
    EXPECT_EQ(TestingLogic::fill_time_text(75000), QStringLiteral("15"));
}

TEST(TestingLogic, LeakIsTheLossOver60Seconds)
{
    Bench b;
    // The sample taken before the test starts is the starting pressure.
    b.logic->onSample(200);
    b.logic->leakTest();
    for (int s = 1; s <= 60; ++s) {
        // With integer division, the pressure falls to 200 - 60 / 10 = 194 by second 60, a loss of
        // 6, and no result is shown before the 60th tick.
        b.logic->onSample(200 - s / 10);
        if (s < 60)
            b.logic->onSecond();
        EXPECT_TRUE(b.logic->resultText().isEmpty());
    }
    b.logic->onSecond();
    EXPECT_EQ(b.logic->resultText(), QStringLiteral("6"));

    // No pressure above 0 during the test: no result at 60 s, failed after 90.
    b.logic->onSample(0);
    b.logic->leakTest();
    for (int s = 0; s < 90; ++s)
        b.logic->onSecond();
    EXPECT_TRUE(b.logic->resultText().isEmpty());
    b.logic->onSecond();
    EXPECT_EQ(b.logic->resultText(), translate("Not passed"));
}

TEST(TestingLogic, CyclesCountIntoTestIniExceptPastTheLastRepetition)
{
    Bench b;
    {
        // The scope closes the ini file before the logic reads it.
        IniFile ini(b.folder.filePath(QStringLiteral("test.ini")));
        ini.writeInt(QStringLiteral("testing"), QStringLiteral("donetotal"), 40);
        ASSERT_TRUE(ini.save());
    }
    b.logic->open();
    EXPECT_EQ(b.logic->counterShown(), 40);

    // Nothing chosen in a list, or repetitions not a number: nothing starts.
    EXPECT_FALSE(b.logic->startCycles(-1, 3, 0, QStringLiteral("2")));
    EXPECT_FALSE(b.logic->startCycles(0, 3, 0, QStringLiteral("two")));
    EXPECT_FALSE(b.logic->cyclesRunning());

    // Repetitions 1: the cycle ends with its hold, and test.ini keeps 40.
    ASSERT_TRUE(b.logic->startCycles(2, 4, 0, QStringLiteral("1"))); // stop at 10, up to 50, hold 5 s
    EXPECT_FALSE(b.logic->resetEnabled());
    // 51 passes the 50 mmHg top, so the hold begins and the shown counter goes from 40 to 41,
    // while the file keeps 40.
    b.logic->onSample(51);
    EXPECT_TRUE(b.logic->holdRunning());
    EXPECT_EQ(b.logic->producedText(), translate("%1 times.").arg(1));
    EXPECT_EQ(b.logic->counterShown(), 41);
    b.logic->onHoldEnded();
    EXPECT_FALSE(b.logic->cyclesRunning());
    EXPECT_EQ(done_total(b.folder), 40);

    // Three repetitions: each further cycle is written as begun.
    ASSERT_TRUE(b.logic->startCycles(2, 4, 0, QStringLiteral("3")));
    // One minute passes before the first cycle of three reaches its top.
    b.clock += 60000;
    b.logic->onSample(51);
    // Traced: 60 s for one measurement gives 60 s/meas and 3600 / 60 = 60 meas/h, and the two
    // cycles still to run at 60 s each leave 0 days and 00:02:00.
    EXPECT_EQ(b.logic->statusLine(), translate("Elapsed %1, %2 s/meas, %3 meas/h, left %4d %5")
                                         .arg(QStringLiteral("00:01:00"), QStringLiteral("60"), QStringLiteral("60"),
                                              QStringLiteral("0"), QStringLiteral("00:02:00")));
    b.logic->onHoldEnded();
    EXPECT_EQ(done_total(b.folder), 42);
    b.logic->onSample(51);
    b.logic->onHoldEnded();
    b.logic->onSample(51);
    b.logic->onHoldEnded();
    EXPECT_FALSE(b.logic->cyclesRunning());
    EXPECT_EQ(done_total(b.folder), 43);

    // The reset clears both the shown counter and the file.
    b.logic->resetCounter();
    EXPECT_EQ(b.logic->counterShown(), 0);
    EXPECT_EQ(done_total(b.folder), 0);
}

TEST(TestingLogic, ControlPointAndStatusArithmetic)
{
    Bench b;
    b.options.points[11] = 180;
    b.logic->open();
    EXPECT_EQ(b.logic->pointField(), QStringLiteral("180"));
    // A text that is not a number stores 220 in the point.
    b.logic->setPointValue(QStringLiteral("x"));
    EXPECT_EQ(b.options.points[11], 220);
    b.logic->setPointValue(QStringLiteral("150"));
    EXPECT_EQ(b.options.points[11], 150);
    b.logic->onSample(143);
    b.logic->control(QStringLiteral("150"));
    // The control result is the set point minus the current pressure: 150 - 143 = 7.
    EXPECT_EQ(b.logic->controlResult(), QStringLiteral("7"));

    // 31 days and 10 s left: the whole 30 days are dropped.
    EXPECT_EQ(TestingLogic::cycle_status(10, 1, 267842),
              translate("Elapsed %1, %2 s/meas, %3 meas/h, left %4d %5")
                  .arg(QStringLiteral("00:00:10"), QStringLiteral("10"), QStringLiteral("360"), QStringLiteral("1"),
                       QStringLiteral("00:00:10")));
}

// The window on a live session with the simulated device: Start in the testing mode streams
// without the measurement's pump, and the manual controls move the cuff.
TEST(TestingLogic, LiveSessionInTestingModeAnswersTheManualControls)
{
    // The "normal" simulated device running 10 times faster.
    test::SimulatedCuff cuff(QStringLiteral("normal"), 10.0);
    QByteArray received;
    QObject::connect(cuff.deviceEnd.get(), &ByteStream::bytesArrived, [&received](const QByteArray& b) { received += b; });
    test::TempDataFolder folder;
    TOptionData options;
    RepeatInterval repeat;
    MeasurementSettings settings;
    MeasurementSession session(cuff.stream(), settings, repeat);
    TestingLogic::Context c;
    c.dataFolder = folder.path();
    bool left = false;
    TestingLogic logic(session, options, c);
    QObject::connect(&logic, &TestingLogic::leaveRequested, [&left] { left = true; });
    // The session must be open and ready before the window opens on it.
    ASSERT_TRUE(session.open());
    ASSERT_TRUE(wait_until([&] { return session.isReady(); }));
    logic.open();
    EXPECT_EQ(logic.startCaption(), translate("Start"));
    logic.begin();
    // Once begun, the Start button reads "Reset" and the point field shows the first control
    // point.
    EXPECT_EQ(logic.startCaption(), translate("Reset"));
    EXPECT_EQ(logic.pointField(), QString::number(options.points[0]));
    ASSERT_TRUE(wait_until([&] { return session.samples() > 100; }));
    EXPECT_FALSE(received.contains('\x78')) << "the testing mode must not start a measurement";
    // Without the measurement's pump, the cuff stays below 2 mmHg.
    EXPECT_LT(cuff.device->cuffPressure(), 2.0);

    logic.valveClose();
    logic.compressorOn();
    ASSERT_TRUE(wait_until([&] { return logic.pressure() >= 60; }));
    logic.compressorOff();
    // The window's pressure follows the simulated cuff to within 5 mmHg.
    EXPECT_NEAR(logic.pressure(), cuff.device->cuffPressure(), 5.0);
    logic.valveOpen();
    ASSERT_TRUE(wait_until([&] { return logic.pressure() < 5; }));

    received.clear();
    ASSERT_TRUE(logic.startCycles(0, 4, 0, QStringLiteral("2")));
    ASSERT_TRUE(wait_until([&] { return received.size() >= 4; }));
    // A run starts by sending 68 14 and then 67 00.
    EXPECT_EQ(received.left(4).toHex(), QByteArray("\x68\x14\x67\x00", 4).toHex());
    ASSERT_TRUE(wait_until([&] { return logic.holdRunning(); }));
    // In a fresh folder, the first cycle to reach its top brings the counter to 1.
    EXPECT_EQ(logic.counterShown(), 1);
    logic.leave();
    // Leaving emits leaveRequested and stops the running cycles.
    EXPECT_TRUE(left);
    EXPECT_FALSE(logic.cyclesRunning());
    // The session is stepped back before the locals it uses are destroyed.
    session.back();
}

} // namespace
} // namespace tv
