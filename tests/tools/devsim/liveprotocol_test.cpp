#include "scriptedclient.h"

#include "devsim/blockframe.h"

#include <gtest/gtest.h>

#include <vector>

namespace tv::devsim {
namespace {

using test::ScriptedClient;
using test::wait_until;

DeviceOptions calibrated(int statusByte = 0)
{
    DeviceOptions o;
    o.protocol = Protocol::Calibrated;
    o.statusByte = static_cast<std::uint8_t>(statusByte);
    o.sensor.scale = 9477.0;
    o.sensor.zeroOffset = 120000;
    o.amplification = 70;
    o.serialNumber = "T00042";
    o.timeScale = 4.0;
    return o;
}

DeviceOptions classic()
{
    DeviceOptions o;
    o.protocol = Protocol::Classic;
    o.timeScale = 2.0;
    return o;
}

// What the workstation does at opening: two wake-up blocks, the handshake, and the first byte.
QByteArray openCalibrated(ScriptedClient& c)
{
    c.send(QByteArray(16, '\x0F'));
    c.send(QByteArray(16, '\x0F'));
    c.send({0x6D});
    c.send({0x0C});
    return c.take(1);
}

std::vector<int> readings(const QByteArray& stream)
{
    std::vector<int> out;
    for (qsizetype i = 0; i + 4 <= stream.size(); i += 4) {
        EXPECT_EQ(stream[i], 0) << "packet marker at " << i;
        out.push_back(test::decodeReading(stream.mid(i, 4)));
    }
    return out;
}

double mmHg(int reading) { return (reading - 120000) / 9477.0; }

TEST(LiveProtocol, FirstByteTellsTheProtocol)
{
    // The workstation reads 100 and above as the classic device, 99 and below as calibrated.
    struct Case { DeviceOptions options; bool calibratedHandshake; bool expectClassic; };
    const Case cases[] = {{classic(), false, true}, {calibrated(0), true, false}, {calibrated(99), true, false}};
    for (const Case& c : cases) {
        ScriptedClient client(c.options);
        const QByteArray first = c.calibratedHandshake ? openCalibrated(client) : client.take(1);
        ASSERT_EQ(first.size(), 1);
        const int value = static_cast<unsigned char>(first[0]);
        EXPECT_EQ(value >= 100, c.expectClassic) << "first byte " << value;
    }
    ScriptedClient ninetyNine(calibrated(99));
    EXPECT_EQ(static_cast<unsigned char>(openCalibrated(ninetyNine)[0]), 99);
    ScriptedClient cl(classic());
    EXPECT_EQ(static_cast<unsigned char>(cl.take(1)[0]), 0xAA);
}

TEST(LiveProtocol, CalibratedHandshakeGivesCalibrationMsbFirstAndIdentification)
{
    ScriptedClient c(calibrated());
    ASSERT_EQ(openCalibrated(c).size(), 1);
    EXPECT_TRUE(c.collect(100).isEmpty()) << "nothing streams before Start";

    c.send({0x6F});
    const QByteArray cal = c.take(12);
    ASSERT_EQ(cal.size(), 12);
    EXPECT_EQ(cal.left(4), QByteArray("\x00\x00\x00\x46", 4)); // amplification 70
    EXPECT_EQ(BlockFrame::fromBe32(cal, 4), 947700);           // scale x 100
    EXPECT_EQ(BlockFrame::fromBe32(cal, 8), 120000);           // zero offset

    c.send({0x71});
    EXPECT_EQ(c.take(6), QByteArray("T00042"));
}

TEST(LiveProtocol, CalibratedMeasurementStreamsHundredPerSecondAndObeysRateAndStop)
{
    ScriptedClient c(calibrated());
    openCalibrated(c);
    c.send({0x78});
    // The first half second is the zero: the cuff stays empty while the workstation averages it.
    const std::vector<int> zero = readings(c.take(4 * 50));
    ASSERT_EQ(zero.size(), 50u);
    for (int r : zero)
        EXPECT_NEAR(mmHg(r), 0.0, 2.0);

    c.send({0x67, 0x00}); // fastest
    c.clear();
    c.collect(1000);      // 4 s of device time
    const std::vector<int> fast = readings(c.take(4 * 100));
    ASSERT_EQ(fast.size(), 100u);
    const double fastSlope = mmHg(fast.back()) - mmHg(fast.front()); // about one device second
    EXPECT_GT(fastSlope, 6.0);
    EXPECT_LT(fastSlope, 12.0);

    c.send({0x67, 45}); // a slow rate: rate byte = maximum rate - chosen rate
    c.clear();
    c.collect(400);
    const std::vector<int> slow = readings(c.take(4 * 100));
    const double slowSlope = mmHg(slow.back()) - mmHg(slow.front());
    EXPECT_GT(slowSlope, 1.0);
    EXPECT_LT(slowSlope, fastSlope / 2);

    // Stop and release: the pressure falls back toward zero and keeps streaming until the end block.
    c.send({0x79, 0x79});
    c.clear();
    c.collect(1000);
    const std::vector<int> released = readings(c.take(4 * 20));
    ASSERT_FALSE(released.empty());
    EXPECT_LT(mmHg(released.back()), 5.0);

    c.send(QByteArray(16, '\x79'));
    c.send(QByteArray(16, '\0'));
    c.collect(100);
    EXPECT_TRUE(c.collect(300).isEmpty()) << "the end block returns the device to idle";
    EXPECT_EQ(c.device->mode(), SimulatedDevice::Mode::Idle);
}

TEST(LiveProtocol, NegativeSensorScaleInvertsTheReadings)
{
    DeviceOptions o = calibrated();
    o.sensor.scale = -9477.0;
    ScriptedClient c(o);
    openCalibrated(c);
    c.send({0x6F});
    const QByteArray cal = c.take(12);
    EXPECT_EQ(BlockFrame::fromBe32(cal, 4), -947700);
    c.send({0x78});
    c.take(4 * 50);
    c.send({0x67, 0x00});
    c.clear();
    c.collect(800);
    const std::vector<int> r = readings(c.take(4 * 10));
    ASSERT_EQ(r.size(), 10u);
    EXPECT_LT(r.back(), 120000 - 9477 * 5) << "pressure above 5 mmHg reads below the offset";
}

TEST(LiveProtocol, ClassicReadyByteCadenceCommandsAndSamples)
{
    ScriptedClient c(classic());
    // Idle: unanswered ready bytes keep coming, a few per device second, and nothing else.
    const QByteArray idle = c.collect(800);
    EXPECT_GE(idle.size(), 3);
    EXPECT_EQ(idle.count('\xAA'), idle.size());

    // Start as the workstation does it, one command group per ready byte.
    auto onReady = [&c](std::initializer_list<int> bytes) {
        ASSERT_EQ(c.take(1), QByteArray(1, '\xAA'));
        c.send(bytes);
    };
    c.clear();
    onReady({0x10, 0x30, 0x30, 0x20});     // end of initialisation, word 0x4A
    onReady({0x22, 0x03, 0xFF});           // fastest rate
    onReady({0x21});                       // compressor on
    onReady({0x10, 0x31});                 // word 0x82: valve closed
    ASSERT_TRUE(wait_until([&] { return c.device->mode() == SimulatedDevice::Mode::Measuring; }));

    // From now on every ready byte is answered with 0x50 and brings one 4-byte sample.
    std::vector<double> pressure;
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(c.take(1), QByteArray(1, '\xAA')) << "sample " << i;
        c.send({0x50});
        const QByteArray p = c.take(4);
        ASSERT_EQ(p.size(), 4);
        ASSERT_EQ(p[0], 0);
        pressure.push_back(test::decodeClassicPressure(p));
        EXPECT_LE(std::abs(test::decodeClassicOscillation(p)), 2047);
    }
    EXPECT_NEAR(pressure.front(), 0.0, 3.0);
    EXPECT_GT(pressure.back(), pressure.front() + 15.0);
    EXPECT_LT(pressure.back(), 150.0);

    // Stop: valve open, compressor off; the measurement is finished.
    int finished = 0;
    QObject::connect(c.device.get(), &SimulatedDevice::measurementFinished, [&finished](const MeasurementTruth& t) {
        EXPECT_EQ(t.samples, 300);
        ++finished;
    });
    onReady({0x30, 0x20});
    ASSERT_TRUE(wait_until([&] { return finished > 0; }));
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(c.device->mode(), SimulatedDevice::Mode::Releasing);
}

TEST(LiveProtocol, SameSeedGivesTheSameMeasurement)
{
    auto record = [](std::uint64_t seed) {
        DeviceOptions o = calibrated();
        o.seed = seed;
        o.timeScale = 20.0;
        ScriptedClient c(o);
        openCalibrated(c);
        c.send({0x78});
        return readings(c.take(4 * 600));
    };
    const std::vector<int> a = record(7);
    ASSERT_EQ(a.size(), 600u);
    EXPECT_EQ(a, record(7));
    EXPECT_NE(a, record(8));
}

} // namespace
} // namespace tv::devsim
