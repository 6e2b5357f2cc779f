/*
 * Checks the byte layouts of the setup frames and the pump-and-release logic of Autocycles.
 * Calibration replies are decoded from three big-endian integers, while the calibration and
 * compensation writes are built little-endian with a code byte, a checksum and sometimes a
 * trailer. Autocycles is driven tick by tick with a pressure the test updates from each returned
 * command.
 */
#include "device/autocycles.h"
#include "device/setupframes.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

// Packs the three values big-endian into 12 bytes, so -2 becomes FF FF FF FE.
QByteArray be(int32_t a, int32_t b, int32_t c)
{
    QByteArray out;
    for (int32_t v : {a, b, c})
        for (int shift = 24; shift >= 0; shift -= 8)
            out.append(static_cast<char>((static_cast<uint32_t>(v) >> shift) & 0xFF));
    return out;
}

TEST(SetupFrames, CalibrationReplyBelow51IsNoCalibration)
{
    struct Case { int32_t scale100; double scale; int32_t zero; bool calibrated; };
    // The second value is the scale times 100. A magnitude of 50 or less counts as uncalibrated:
    // the scale falls back to 3300 and the zero offset to 0, whatever the reply holds. Both 51 and
    // -947700 are kept, as 0.51 and -9477.
    for (const Case& c : {Case{50, 3300.0, 0, false}, Case{-50, 3300.0, 0, false}, Case{51, 0.51, 120000, true},
                          Case{-947700, -9477.0, 120000, true}}) {
        const SetupCalibration s = SetupCalibration::decode(be(70, c.scale100, 120000));
        EXPECT_DOUBLE_EQ(s.scale, c.scale) << c.scale100;
        EXPECT_EQ(s.zeroOffset, c.zero) << c.scale100;
        EXPECT_EQ(s.calibrated, c.calibrated) << c.scale100;
        EXPECT_EQ(s.amplification, 70);
    }
    // An amplification of 70 gives a gain of 0.07.
    EXPECT_DOUBLE_EQ(SetupCalibration::decode(be(70, 947700, -5)).gain, 0.07);
}

TEST(SetupFrames, CalibrationWriteByteOrderTextsAndChecksum)
{
    const QByteArray f = calibration_write(0x01020304, -2, 70, QStringLiteral("A12"), QStringLiteral("info"), true);
    ASSERT_EQ(f.size(), 1 + 68 + 2);
    // The layout is the code byte 0x6E, three little-endian integers, a 6-character text reversed
    // and left-padded with 'z', and a 50-character text treated the same way. Then come a checksum
    // of bytes 1 to 68 mod 256 and the trailer 0x83.
    EXPECT_EQ(static_cast<uint8_t>(f.at(0)), 0x6E);
    EXPECT_EQ(f.mid(1, 4), QByteArray("\x04\x03\x02\x01", 4));
    EXPECT_EQ(f.mid(5, 4), QByteArray("\xFE\xFF\xFF\xFF", 4));
    EXPECT_EQ(f.mid(9, 4), QByteArray("\x46\x00\x00\x00", 4));
    EXPECT_EQ(f.mid(13, 6), QByteArray("zzz21A"));
    EXPECT_EQ(f.mid(19, 50), QByteArray(46, 'z') + "ofni");
    unsigned sum = 0;
    for (int i = 1; i <= 68; ++i)
        sum += static_cast<uint8_t>(f.at(i));
    EXPECT_EQ(static_cast<uint8_t>(f.at(69)), sum % 256);
    EXPECT_EQ(static_cast<uint8_t>(f.at(70)), 0x83);

    // Without "2013" the frame ends with the text; longer texts are cut.
    const QByteArray plain = calibration_write(0, 0, 0, QStringLiteral("ABCDEFGH"), QString(60, QLatin1Char('x')), false);
    // With the flag off, the trailer is dropped, giving 69 bytes. "ABCDEFGH" keeps only its first
    // six characters, reversed.
    ASSERT_EQ(plain.size(), 69);
    EXPECT_EQ(plain.mid(13, 6), QByteArray("FEDCBA"));
}

TEST(SetupFrames, CompensationWakeUpAndInformationText)
{
    const QByteArray c = compensation_write({1, 256, -1, 0});
    ASSERT_EQ(c.size(), 1 + 16 + 2);
    EXPECT_EQ(static_cast<uint8_t>(c.at(0)), 0x74);
    // Each value takes four little-endian bytes: 1 is 01 00 00 00 and 256 is 00 01 00 00.
    EXPECT_EQ(c.mid(1, 8), QByteArray("\x01\x00\x00\x00\x00\x01\x00\x00", 8));
    // The bytes of -1 are four 0xFF, so the sum is 1 + 1 + 4·255, taken mod 256.
    EXPECT_EQ(static_cast<uint8_t>(c.at(17)), (1 + 1 + 4 * 255) % 256);
    EXPECT_EQ(static_cast<uint8_t>(c.at(18)), 0x83);

    EXPECT_EQ(wake_up_block(), QByteArray(15, '\x0F') + QByteArray(1, '\xE1'));

    // The first two numbers are padded to two digits. The last field is the three numbers' sum
    // padded to four digits: 20+67+86 gives 0173.
    EXPECT_EQ(composed_information_text(QStringLiteral("T"), 20, 67, 86), QStringLiteral("T|20|67|86|0173"));
    EXPECT_EQ(composed_information_text(QStringLiteral("T"), 5, 0, 100), QStringLiteral("T|05|00|100|0105"));
}

// The pressure of a cuff pumped 30 mmHg and released 50 mmHg a tick, and what the cycles say.
TEST(Autocycles, TwoHundredCyclesStopAtTheTopWithTheValveOpen)
{
    Autocycles cycles;
    cycles.start(200, 10, 220);
    int pressure = 0;
    int ticks = 0;
    Autocycles::Command last = Autocycles::Command::None;
    // The tick limit stops the loop if End never comes. Each Pump adds 30 and each Release removes
    // 50, never going below 0.
    while (cycles.running() && ticks < 100000) {
        last = cycles.tick(pressure);
        ++ticks;
        if (last == Autocycles::Command::Pump)
            pressure += 30;
        else if (last == Autocycles::Command::Release)
            pressure = std::max(0, pressure - 50);
        // Pumping must stop once pressure passes 220, so one step of 30 past it keeps pressure
        // within 250.
        ASSERT_LE(pressure, 250) << "pumped past the maximum";
    }
    EXPECT_EQ(cycles.count(), 200);
    EXPECT_EQ(last, Autocycles::Command::End);
    // Once End has been returned, further ticks give None.
    EXPECT_EQ(cycles.tick(pressure), Autocycles::Command::None);
}

TEST(Autocycles, ReleasesDownBelowTheMinimumBeforePumpingAgain)
{
    Autocycles cycles;
    cycles.start(2, 10, 50);
    using C = Autocycles::Command;
    EXPECT_EQ(cycles.tick(0), C::Pump);
    // The turn to Release needs pressure strictly above the maximum, and each such turn counts a
    // cycle. The turn back to Pump needs pressure strictly below the minimum.
    EXPECT_EQ(cycles.tick(50), C::Pump);     // not above the maximum yet
    EXPECT_EQ(cycles.tick(51), C::Release);  // first cycle counted
    EXPECT_EQ(cycles.count(), 1);
    EXPECT_EQ(cycles.tick(10), C::Release);  // not below the minimum yet
    EXPECT_EQ(cycles.tick(9), C::Pump);
    // When the turn would count the last cycle, End is returned instead of Release.
    EXPECT_EQ(cycles.tick(60), C::End);
    EXPECT_EQ(cycles.count(), 2);
    cycles.start(5, 10, 50);
    // stop ends a freshly started run, so the next tick gives None.
    cycles.stop();
    EXPECT_EQ(cycles.tick(0), C::None);
}

} // namespace
} // namespace tv
