#include "scriptedclient.h"

#include "devsim/blockframe.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tv::devsim {
namespace {

using test::ScriptedClient;
using test::pump;
using test::wait_until;

DeviceOptions setupDevice()
{
    DeviceOptions o;
    o.protocol = Protocol::Calibrated;
    o.timeScale = 4.0;
    o.amplification = 70;
    o.serialNumber = "OLD001";
    return o;
}

std::uint8_t sum8(const QByteArray& b)
{
    unsigned s = 0;
    for (char c : b)
        s += static_cast<unsigned char>(c);
    return static_cast<std::uint8_t>(s & 0xFF);
}

// The calibration write as the set-up window sends it: values least significant byte first,
// both texts padded with "z" and sent last character first.
QByteArray calibrationPayload(int zero, int scale100, int amplification, QByteArray serial, QByteArray info)
{
    serial = serial.left(6).leftJustified(6, 'z');
    info = info.left(50).leftJustified(50, 'z');
    std::reverse(serial.begin(), serial.end());
    std::reverse(info.begin(), info.end());
    return BlockFrame::le32Bytes(zero) + BlockFrame::le32Bytes(scale100) + BlockFrame::le32Bytes(amplification)
           + serial + info;
}

QByteArray readCalibration(ScriptedClient& c)
{
    c.send({0x6F});
    QByteArray all = c.take(12);
    c.send({0x71});
    all += c.take(6);
    c.send({0x73});
    all += c.take(50);
    return all;
}

void startSetup(ScriptedClient& c)
{
    QByteArray wake(15, '\x0F');
    wake.append('\xE1');
    c.send(wake);
    c.send({0x65}); // unprotect
}

TEST(SetupCommands, CalibrationWriteIsReadBackByTheNextRequests)
{
    ScriptedClient c(setupDevice());
    startSetup(c);
    const QByteArray payload = calibrationPayload(-123456, 51, 85, "A12", "info text");
    c.send({0x6B});
    c.send(QByteArray(1, '\x6E') + payload + QByteArray(1, static_cast<char>(sum8(payload))) + QByteArray(1, '\x83'));
    c.send({0x6C, 0x6C});
    c.collect(50);
    c.send({0x6B});
    c.collect(50);
    c.clear();

    const QByteArray back = readCalibration(c);
    ASSERT_EQ(back.size(), 68);
    EXPECT_EQ(BlockFrame::fromBe32(back, 0), 85);
    EXPECT_EQ(BlockFrame::fromBe32(back, 4), 51);
    EXPECT_EQ(BlockFrame::fromBe32(back, 8), -123456);
    EXPECT_EQ(back.mid(12, 6), QByteArray("A12zzz"));
    EXPECT_EQ(back.mid(18, 50), QByteArray("info text").leftJustified(50, 'z'));
}

TEST(SetupCommands, DamagedProtectedOrUncheckedWrites)
{
    const QByteArray payload = calibrationPayload(1000, 950000, 99, "NEW777", "x");
    const QByteArray good = QByteArray(1, '\x6E') + payload + QByteArray(1, static_cast<char>(sum8(payload))) + '\x83';

    {   // A wrong checksum leaves the stored calibration alone, and its 0x83 is not read as a gain command.
        ScriptedClient c(setupDevice());
        startSetup(c);
        QByteArray bad = good;
        bad[69] = static_cast<char>(bad[69] + 1);
        c.send(bad);
        c.send({0x71});
        EXPECT_EQ(c.take(6), QByteArray("OLD001"));
        EXPECT_EQ(c.device->calibration().gainIndex, -1);
    }
    {   // Without 0x65 the device stays protected.
        ScriptedClient c(setupDevice());
        c.send(good);
        c.send({0x71});
        EXPECT_EQ(c.take(6), QByteArray("OLD001"));
    }
    {   // Older set-up tools send no checksum: the write is taken once the line goes quiet.
        ScriptedClient c(setupDevice());
        startSetup(c);
        c.send(QByteArray(1, '\x6E') + payload);
        ASSERT_TRUE(wait_until([&] { return c.device->calibration().scale100 == 950000; }));
        c.send({0x71});
        EXPECT_EQ(c.take(6), QByteArray("NEW777"));
    }
}

TEST(SetupCommands, CompensationGainWatchdogPumpAndValve)
{
    ScriptedClient c(setupDevice());
    startSetup(c);

    QByteArray comp = BlockFrame::le32Bytes(-5) + BlockFrame::le32Bytes(940000) + BlockFrame::le32Bytes(123) + BlockFrame::le32Bytes(7);
    c.send(QByteArray(1, '\x74') + comp + QByteArray(1, static_cast<char>(sum8(comp))) + '\x83');
    c.send({0x83, 0x05});
    c.send({0x7C, 0x01});
    ASSERT_TRUE(wait_until([&] { return c.device->watchdogOn(); }));
    const DeviceCalibration& cal = c.device->calibration();
    EXPECT_EQ(cal.compensation[0], -5);
    EXPECT_EQ(cal.compensation[1], 940000);
    EXPECT_EQ(cal.compensation[2], 123);
    EXPECT_EQ(cal.compensation[3], 7);
    EXPECT_EQ(cal.gainIndex, 5);
    EXPECT_TRUE(c.device->watchdogOn());

    // Stream on, valve closed, compressor on at speed 195: the pressure rises while fed.
    c.send({0x6C});
    c.send({0x68, 0x00});
    c.send({0x67, 195});
    for (int i = 0; i < 8; ++i) {
        c.collect(100);
        c.send({0x82});
    }
    const double pumped = c.device->cuffPressure();
    EXPECT_GT(pumped, 1.5);
    EXPECT_EQ(c.device->mode(), SimulatedDevice::Mode::Testing);

    // Compressor off holds the pressure; an unfed watchdog opens the valve.
    c.send({0x67, 0xFF});
    c.collect(300);
    EXPECT_NEAR(c.device->cuffPressure(), pumped, 1.0 + pumped * 0.02);
    EXPECT_TRUE(wait_until([&] { return c.device->cuffPressure() < 0.5; }));

    // The stream stops on 0x6B.
    c.send({0x6B});
    c.collect(50);
    EXPECT_TRUE(c.collect(200).isEmpty());
}

} // namespace
} // namespace tv::devsim
