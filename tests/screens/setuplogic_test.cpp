/*
 * Drives SetupLogic, the device set-up window, against a simulated cuff, or against a raw memory
 * stream pair in the last test. SetupRig hands the logic a context whose port lambda returns the
 * cuff's stream, and it records every byte that reaches the device end, so tests can check the
 * commands in the order they were sent. Device replies arrive asynchronously, so every check waits
 * with wait_until on the event loop, usually counting readingsSinceStart until the averaged
 * pressure has settled. The tests cover the start sequence for each port type, calibration reads,
 * the zero and 200 mmHg write with its read-back, a protected device, automatic cycles, the
 * checks, closing, and resynchronisation after stray bytes.
 */
#include "screens/setuplogic.h"

#include "device/memorystream.h"
#include "support/eventloop.h"
#include "support/simulatedcuff.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>

namespace tv {
namespace {

using test::wait_until;

// A set-up window on the simulated device, with every byte the device received.
struct SetupRig
{
    test::SimulatedCuff cuff;
    // Everything the logic sent to the device, in order; tests clear it before the step they
    // inspect.
    QByteArray received;
    std::unique_ptr<SetupLogic> logic;

    // devtype 1 gives the full start sequence and 3 the short one; leakCheckMs is the span of the
    // leak check, which one test cuts to 300.
    explicit SetupRig(devsim::DeviceOptions options, int devtype = 1, int leakCheckMs = 60000)
        : cuff(std::move(options))
    {
        // The lambda captures this, and the rig owns the cuff, so the connection lives no longer
        // than the rig.
        QObject::connect(cuff.deviceEnd.get(), &ByteStream::bytesArrived,
                         [this](const QByteArray& b) { received += b; });
        SetupLogic::Context context;
        context.devtype = devtype;
        context.port = [this] { return cuff.stream(); };
        // A fixed value, so the scale check does not depend on a live measurement.
        context.lastLiveScale = [] { return 9477.4; };
        context.leakCheckMs = leakCheckMs;
        logic = std::make_unique<SetupLogic>(context);
    }

    // Start, and wait until the readings are averaged.
    bool started()
    {
        logic->start();
        // The count is taken before the start completes, so the wait requires more than 320
        // readings after it, enough for the averaged pressure to settle.
        const long long from = logic->readingsSinceStart();
        return wait_until([&] {
            return logic->state() == SetupLogic::State::Streaming && logic->startEnabled() == false
                && logic->readingsSinceStart() > from + 320;
        });
    }

    // Waits for `n` more readings, so that the 120-reading mean follows the cuff.
    bool readings(int n)
    {
        const long long from = logic->readingsSinceStart();
        return wait_until([&] { return logic->readingsSinceStart() >= from + n; });
    }
};

// A calibrated "normal" device with its sensor scale and zero offset overridden; timeScale speeds
// up the simulation.
devsim::DeviceOptions device(double timeScale, double sensorScale = 9477.0, int32_t sensorOffset = 120000)
{
    devsim::DeviceOptions o = test::SimulatedCuff::calibrated(QStringLiteral("normal"), timeScale);
    o.sensor.scale = sensorScale;
    o.sensor.zeroOffset = sensorOffset;
    return o;
}

TEST(SetupLogic, StartReadsCalibrationSerialAndTextThenStreams)
{
    SetupRig rig(device(10.0));
    EXPECT_TRUE(rig.logic->startEnabled());
    ASSERT_TRUE(rig.started());
    const SetupLogic& l = *rig.logic;
    EXPECT_EQ(l.fields().amplification, QStringLiteral("70"));
    // The scale field is the scale times 100, so 9477.0 shows as "947700"; in the same way, the
    // amplification field "70" shows as a gain of 0.07.
    EXPECT_EQ(l.fields().scale100, QStringLiteral("947700"));
    EXPECT_EQ(l.fields().zeroOffset, QStringLiteral("120000"));
    EXPECT_EQ(l.serialNumber(), QStringLiteral("SIM001"));
    EXPECT_EQ(l.informationText(), QString::fromLatin1(rig.cuff.device->calibration().informationText));
    EXPECT_DOUBLE_EQ(l.scale(), 9477.0);
    EXPECT_DOUBLE_EQ(l.gain(), 0.07);
    EXPECT_TRUE(l.pointsEnabled());
    EXPECT_FALSE(l.writeEnabled());
    // With the cuff empty, the zeroed pressure is within 1 mmHg, while the raw reading stays near
    // the 120000 zero offset.
    EXPECT_LE(std::abs(l.pressure()), 1);
    EXPECT_GT(l.lastReading(), 110000);

    // Wake-up block, unprotect, calibration, serial, text, stream: in that order.
    const QByteArray expected = QByteArray(15, '\x0F') + "\xE1\x65\x6F\x71\x73\x6C";
    // The hex is compared so that a failure prints readable bytes.
    EXPECT_EQ(rig.received.left(expected.size()).toHex(), expected.toHex());
    // The unprotect step leaves the device writable.
    EXPECT_FALSE(rig.cuff.device->isProtected());
}

TEST(SetupLogic, PortType3AsksOnlyForTheCalibrationBeforeStreaming)
{
    SetupRig rig(device(10.0), 3);
    ASSERT_TRUE(rig.started());
    // The short sequence sends only these two bytes first; none of the full sequence's other
    // commands appears anywhere in the received bytes.
    EXPECT_EQ(rig.received.left(2).toHex(), QByteArray("\x6F\x6C").toHex());
    for (char c : {'\x0F', '\x65', '\x71', '\x73'})
        EXPECT_FALSE(rig.received.contains(c)) << int(static_cast<uint8_t>(c));
    EXPECT_TRUE(rig.logic->serialNumber().isEmpty());
}

TEST(SetupLogic, ScaleFieldBelow51MeansNoCalibration)
{
    struct Case { double sensorScale; double scale; int32_t zero; };
    // Two worked cases: a sensor scale of 0.50 gives a field of 50, which is below 51, so the
    // logic falls back to a scale of 3300 with zero 0; 0.51 gives 51, which is accepted as read
    // with its offset of 120000.
    for (const Case& c : {Case{0.50, 3300.0, 0}, Case{0.51, 0.51, 120000}}) {
        SetupRig rig(device(10.0, c.sensorScale));
        rig.logic->start();
        ASSERT_TRUE(wait_until([&] { return rig.logic->state() == SetupLogic::State::Streaming; }));
        EXPECT_DOUBLE_EQ(rig.logic->scale(), c.scale) << c.sensorScale;
        EXPECT_EQ(rig.logic->zeroOffset(), c.zero) << c.sensorScale;
    }
}

// The procedure a technician follows: zero at 0 mmHg, pump to 200 on the manometer (the
// simulated cuff's true pressure), write, and the device holds what was written.
TEST(SetupLogic, CalibrationAtZeroAnd200IsWrittenAndReadBackMatching)
{
    SetupRig rig(device(10.0, 8000.0, 100000));
    SetupLogic& l = *rig.logic;
    ASSERT_TRUE(rig.started());
    l.setZero();
    // At a scale of 8000 counts per mmHg, the tolerance of 8000 counts is 1 mmHg.
    EXPECT_NEAR(l.fields().zeroOffset.toInt(), 100000, 8000);
    EXPECT_TRUE(l.writeEnabled());

    l.setCompressorSpeed(0);
    l.valveClose();
    l.compressorOn();
    // The valve is closed and the pump at speed 0 fills the cuff until its true pressure reaches
    // 200.
    ASSERT_TRUE(wait_until([&] { return rig.cuff.device->cuffPressure() >= 200.0; }));
    l.compressorOff();
    // After the pump stops, 200 readings pass so that the mean follows the cuff before the 200
    // point is taken.
    ASSERT_TRUE(rig.readings(200));
    const double manometer = rig.cuff.device->cuffPressure();
    l.setScale200();
    // The field holds the counts at 200 mmHg divided by 2; with a true pressure of 201, for
    // example, that is 8000 × 201 / 2 = 804000, checked to within 1%.
    const double expected = 8000.0 * manometer / 2.0;
    EXPECT_NEAR(l.fields().scale100.toDouble(), expected, expected * 0.01);

    l.fields().amplification = QStringLiteral("70");
    l.fields().serial = QStringLiteral("A12");
    l.fields().information = QStringLiteral("checked");
    // Cleared so that only the write's bytes are searched below.
    rig.received.clear();
    l.writeCalibration();
    EXPECT_FALSE(l.writeEnabled());
    // The read-back passes through Reading, so the wait is for a final result.
    ASSERT_TRUE(wait_until([&] {
        return l.readBack() != SetupLogic::ReadBack::Reading && l.readBack() != SetupLogic::ReadBack::None;
    }));
    EXPECT_EQ(l.readBack(), SetupLogic::ReadBack::Matches) << l.readBackText().toStdString();
    // The serial is padded to "A12zzz", which the device holds, and it is sent in reverse order.
    EXPECT_TRUE(rig.received.contains("zzz21A"));
    const devsim::DeviceCalibration& held = rig.cuff.device->calibration();
    EXPECT_EQ(held.zeroOffset, l.fields().zeroOffset.toInt());
    EXPECT_EQ(held.scale100, l.fields().scale100.toInt());
    EXPECT_EQ(held.amplification, 70);
    EXPECT_EQ(held.serialNumber, QByteArray("A12zzz"));
    // After the write, the scale in use is taken from the written field.
    EXPECT_DOUBLE_EQ(l.scale(), l.fields().scale100.toInt() / 100.0);

    // The stream resumes, and the pressure now reads as the manometer does.
    ASSERT_TRUE(rig.readings(300));
    // The live pressure uses the new calibration and agrees with the true pressure to within 3
    // mmHg.
    EXPECT_NEAR(l.pressure(), rig.cuff.device->cuffPressure(), 3.0);
}

TEST(SetupLogic, WriteRefusedByAProtectedDeviceIsReportedAsDiffering)
{
    SetupRig rig(device(10.0));
    SetupLogic& l = *rig.logic;
    ASSERT_TRUE(rig.started());
    // A protected device refuses the write, so the read-back shows its old values.
    l.protect();
    l.fields().scale100 = QStringLiteral("900000");
    l.fields().serial = QStringLiteral("X1");
    l.setAmplification();
    l.writeCalibration();
    ASSERT_TRUE(wait_until([&] {
        return l.readBack() == SetupLogic::ReadBack::Matches || l.readBack() == SetupLogic::ReadBack::Differs;
    }));
    EXPECT_EQ(l.readBack(), SetupLogic::ReadBack::Differs);
    // The read-back text names the field that differs.
    EXPECT_TRUE(l.readBackText().contains(QStringLiteral("Kx100")));
    EXPECT_EQ(rig.cuff.device->calibration().scale100, 947700);

    // A field that is not a whole number stops the write after its 0x6B and says so.
    int problems = 0;
    // Counts each problem the logic reports.
    QObject::connect(&l, &SetupLogic::problem, [&problems] { ++problems; });
    l.fields().zeroOffset = QStringLiteral("12a");
    // setZero replaces the field with a reading, so the bad text is put back before the write.
    l.setZero();
    l.fields().zeroOffset = QStringLiteral("12a");
    // The stream resumes only after the read-back, so more readings are awaited before the next
    // write.
    ASSERT_TRUE(rig.readings(10)); // the stream is back after the read-back
    rig.received.clear();
    l.writeCalibration();
    ASSERT_TRUE(wait_until([&] { return problems == 1; }));
    // Only that one byte went out before the bad field stopped the write, and "Write" stays
    // enabled so the field can be corrected.
    EXPECT_EQ(rig.received.toHex(), QByteArray("\x6B").toHex());
    EXPECT_TRUE(l.writeEnabled());
}

TEST(SetupLogic, AutomaticCyclesPumpAndReleaseThenEndWithTheCuffEmptied)
{
    SetupRig rig(device(5.0));
    SetupLogic& l = *rig.logic;
    ASSERT_TRUE(rig.started());
    l.setCompressorSpeed(0);
    // Two cycles between 10 and 40 mmHg.
    l.fields().cyclesToDo = QStringLiteral("2");
    l.fields().cycleMin = QStringLiteral("10");
    l.fields().cycleMax = QStringLiteral("40");
    double highest = 0.0;
    l.toggleCycles();
    EXPECT_TRUE(l.cycles().running());
    ASSERT_TRUE(wait_until([&] {
        // The peak is updated on each poll of the wait, so it records how far each pump phase
        // went.
        highest = std::max(highest, rig.cuff.device->cuffPressure());
        return !l.cycles().running();
    }));
    EXPECT_EQ(l.cycles().count(), 2);
    // The pump carries the pressure past the 40 mmHg maximum before it is released.
    EXPECT_GT(highest, 40.0);
    ASSERT_TRUE(wait_until([&] { return rig.cuff.device->cuffPressure() < 3.0; }));

    // Stop ends a run at once; a field that is not a number starts nothing.
    l.toggleCycles();
    l.toggleCycles();
    EXPECT_FALSE(l.cycles().running());
    int problems = 0;
    QObject::connect(&l, &SetupLogic::problem, [&problems] { ++problems; });
    // A maximum that is not a number is reported once and starts no run.
    l.fields().cycleMax = QStringLiteral("many");
    l.toggleCycles();
    EXPECT_FALSE(l.cycles().running());
    EXPECT_EQ(problems, 1);
}

TEST(SetupLogic, ChecksFillTimeLeakAndScale)
{
    // The simulation runs 20 times faster and the leak check lasts 300 ms.
    SetupRig rig(device(20.0), 1, 300);
    SetupLogic& l = *rig.logic;
    ASSERT_TRUE(rig.started());
    l.setCompressorSpeed(0);

    l.checkFillTime();
    // The check answers "Wait" at once, and its result arrives later.
    EXPECT_EQ(l.checkResult(), QStringLiteral("Wait"));
    ASSERT_TRUE(wait_until([&] { return l.checkResult() != QStringLiteral("Wait"); }));
    // The fill time is shown as hh:mm:ss.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(l.checkResult()).hasMatch())
        << l.checkResult().toStdString();
    // At the moment the result arrives, the cuff is still near 300 mmHg.
    EXPECT_GT(rig.cuff.device->cuffPressure(), 290.0);
    // Reaching 300 opened the valve and stopped the pump.
    ASSERT_TRUE(wait_until([&] { return rig.cuff.device->cuffPressure() < 20.0; }));

    // Loss over the check's span, from about 150 mmHg with the valve closed.
    l.valveClose();
    l.compressorOn();
    ASSERT_TRUE(wait_until([&] { return rig.cuff.device->cuffPressure() >= 150.0; }));
    l.compressorOff();
    // The pressure settles around 150 before the leak check measures its loss.
    ASSERT_TRUE(rig.readings(150));
    l.checkLeak();
    EXPECT_EQ(l.checkResult(), QStringLiteral("Wait"));
    ASSERT_TRUE(wait_until([&] { return l.checkResult() != QStringLiteral("Wait"); }));
    bool number = false;
    // The loss is a whole number of mmHg, expected between 0 and 5 over the short span.
    const int loss = l.checkResult().toInt(&number);
    EXPECT_TRUE(number);
    EXPECT_GE(loss, 0);
    EXPECT_LE(loss, 5);

    l.checkScale();
    // The scale check answers at once, without "Wait".
    EXPECT_EQ(l.checkResult(), QStringLiteral("9477"));

    // A manual pump step switches the compressor off by itself.
    rig.received.clear();
    l.pumpStep();
    ASSERT_TRUE(wait_until([&] { return rig.received.contains("\x67\xFF"); }));
    // The step's first two bytes are 67 00, and the 67 FF awaited above follows without any
    // further call.
    EXPECT_EQ(rig.received.left(2).toHex(), QByteArray("\x67\x00", 2).toHex());
}

TEST(SetupLogic, ClosingStopsTheDeviceAndReleasesThePort)
{
    SetupRig rig(device(10.0));
    ASSERT_TRUE(rig.started());
    int closed = 0;
    // Counts emissions of the closed signal; exactly one is expected.
    QObject::connect(rig.logic.get(), &SetupLogic::closed, [&closed] { ++closed; });
    rig.received.clear();
    rig.logic->close();
    ASSERT_TRUE(wait_until([&] { return closed == 1; }));
    // Once closed, the port is shut, "Start" is enabled again and the state is Closed.
    EXPECT_FALSE(rig.cuff.stream()->isOpen());
    EXPECT_TRUE(rig.logic->startEnabled());
    EXPECT_EQ(rig.logic->state(), SetupLogic::State::Closed);
    // The bytes went out before the port closed; the device got them.
    ASSERT_TRUE(wait_until([&] { return rig.received.size() >= 33; }));
    // The device received one 0x79 byte followed by 32 zero bytes.
    EXPECT_EQ(rig.received.left(33).toHex(), (QByteArray(1, '\x79') + QByteArray(32, '\0')).toHex());
}

// A packet whose first byte is not 0 is dropped with the 3 bytes after it: stray bytes
// cost the packets they overlap, and the stream goes on.
TEST(SetupLogic, ReadingsResynchroniseAfterAStrayByte)
{
    // The memory streams deliver bytes through the event loop, so an application must exist.
    test::ensure_application();
    // The far end plays the device.
    auto [host, far] = MemoryStream::createPair();
    far->open();
    // When a 0x6F arrives, the far end answers with three big-endian 32-bit words.
    QObject::connect(far.get(), &ByteStream::bytesArrived, [&far](const QByteArray& b) {
        if (b.contains('\x6F'))
            far->write(QByteArray::fromHex("00000046" "000E75F4" "000003E8")); // 70, 947700, 1000
    });
    SetupLogic::Context context;
    // Port type 3 sends only that request before streaming.
    context.devtype = 3;
    context.port = [&host] { return host.get(); };
    SetupLogic logic(context);
    logic.start();
    ASSERT_TRUE(wait_until([&] { return logic.state() == SetupLogic::State::Streaming; }));
    // The zero offset is the third word, 1000.
    EXPECT_EQ(logic.zeroOffset(), 1000);
    // Three stray bytes, then the packet the re-synchronisation swallows, then a good one.
    far->write(QByteArray::fromHex("00E80300" "070707" "00AAAAAA" "00102700"));
    ASSERT_TRUE(wait_until([&] { return logic.readingsSinceStart() >= 2; }));
    // Pumping the loop for 50 ms shows that no further reading comes out of the dropped bytes.
    test::pump(std::chrono::milliseconds(50));
    EXPECT_EQ(logic.readingsSinceStart(), 2);
    EXPECT_EQ(logic.lastReading(), 10000);
    far->write(QByteArray::fromHex("00FFFFFF"));
    ASSERT_TRUE(wait_until([&] { return logic.readingsSinceStart() == 3; }));
    // 00 FF FF FF reads as a signed 24-bit -1.
    EXPECT_EQ(logic.lastReading(), -1);
}

} // namespace
} // namespace tv
