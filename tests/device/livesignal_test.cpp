/*
 * Tests the stages of the live cuff-signal chain one at a time, each with hand-built inputs: the
 * running mean and zero finder, the calibrated pressure and oscillation path, packet decoding and
 * spike filtering, the stop and cuff-safety rules, calibration replies and block commands, serial
 * port numbering, rate and stop-pressure choices, replay of recorded readings, and the repeat
 * interval. Every test states its expected numbers directly, and the comments below trace how
 * those numbers arise.
 */
#include "device/autostoprule.h"
#include "device/blockcommand.h"
#include "device/calibratedsignalpath.h"
#include "device/cuffsafetyrule.h"
#include "device/livelink.h"
#include "device/measurementsession.h"
#include "device/portmap.h"
#include "device/rmid.h"
#include "device/samplehistory.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tv {
namespace {

TEST(Rmid, MeanIsThatOfTheLastNMinusOneValues)
{
    // Before any push the mean is already 10, so the second argument fills the window.
    Rmid r(5, 10);
    EXPECT_DOUBLE_EQ(r.mean(), 10.0);
    // Each push replaces the value written N - 1 = 4 pushes earlier.
    const int values[] = {14, 18, 22, 26, 30, 34};
    for (int v : values)
        r.push(v);
    // (22 + 26 + 30 + 34) / 4 = 28; the first two pushes, 14 and 18, have been overwritten.
    EXPECT_DOUBLE_EQ(r.mean(), (22 + 26 + 30 + 34) / 4.0);
    // The value leaving is the slot after the one written: written N - 1 pushes before.
    EXPECT_EQ(r.push(0), 22);
}

TEST(ZeroFinder, CorrectionIsRoundedMeanOfFiftyMinusOffset)
{
    ZeroFinder z;
    // The 1000 passed here is taken off the rounded mean of the readings.
    z.begin(1000);
    for (int i = 0; i < 49; ++i)
        EXPECT_FALSE(z.add(i % 2 == 0 ? 1101 : 1102));
    // 25 x 1101 + 25 x 1102 = 55087.5 ... the mean 1101.5 rounds half to even: 1102.
    EXPECT_TRUE(z.add(1102));
    // The fiftieth reading both returns true and ends the search.
    EXPECT_FALSE(z.active());
    EXPECT_EQ(z.correction(), 102);
}

// Readings of a cuff at a steady pressure with a small pulse riding on it.
int32_t reading(double mmHg, double scale = 9477.0, int32_t offset = 120000)
{
    // Rounded, not truncated: 12.7 mmHg gives 120000 + lround(120357.9) = 240358.
    return offset + static_cast<int32_t>(std::lround(scale * mmHg));
}

TEST(CalibratedSignalPath, PressureFollowsReadingThenBaseMeanAndNegativeScaleInverts)
{
    // With the negative scale the readings fall below the offset as the pressure rises, yet both
    // runs must give the same pressure.
    for (double scale : {9477.0, -9477.0}) {
        CalibratedSignalPath p;
        p.setCalibration(scale, 120000);
        p.restart();
        // A ramp of 0.05 mmHg per sample, from 50 to 69.95 mmHg.
        for (int i = 0; i < 400; ++i)
            p.process(reading(50.0 + i * 0.05, scale));
        // Sample 399 is past the warm-up: pressure from the base mean, which lags the ramp
        // by about 60 samples (3 mmHg) behind the reading of 69.95 mmHg.
        EXPECT_EQ(p.samples(), 400);
        // 69.95 minus the 3 mmHg lag is about 66.95, hence the window of 66 to 67.
        EXPECT_GE(p.pressure(), 66) << scale;
        EXPECT_LE(p.pressure(), 67) << scale;
    }
    CalibratedSignalPath early;
    early.setCalibration(9477.0, 120000);
    early.process(reading(12.7));
    EXPECT_EQ(early.pressure(), 12) << "floor of the reading's pressure during the warm-up";
}

TEST(CalibratedSignalPath, JumpAboveInt16SwitchesEncodingOnlyBeyond32767)
{
    struct Case { int32_t jump; bool full; };
    // The jump is the step between two successive readings; a drop of exactly 32768 also switches,
    // so the size of the step counts, not the signed 16-bit range.
    for (const Case& c : {Case{32767, false}, Case{32768, true}, Case{-32768, true}}) {
        CalibratedSignalPath p;
        p.setCalibration(9477.0, 120000);
        p.process(200000);
        EXPECT_FALSE(p.bigJumpSeen());
        p.process(200000 + c.jump);
        EXPECT_EQ(p.bigJumpSeen(), c.full) << c.jump;
    }
}

TEST(CalibratedSignalPath, OscillationOutOfRangeRepeatsThePreviousValue)
{
    CalibratedSignalPath p;
    p.setCalibration(9477.0, 120000);
    for (int i = 0; i < 30; ++i)
        p.process(reading(40.0 + (i % 7 == 0 ? 1.0 : 0.0)));
    const int32_t before = p.oscillation();
    // A spike of 8 million counts pushes the short mean far beyond what 16 bits hold.
    p.process(8000000);
    EXPECT_EQ(p.oscillation(), before);
    // The out-of-range sample is still counted, even though its oscillation is not used.
    EXPECT_EQ(p.samples(), 31);
}

TEST(ClassicPacket, DecodesTwelveBitChannelsAndSensorReading)
{
    // Pressure word 0x8000 + 0x0100 x 16: value 256 -> 256 / 6.8266 / 0.923 = 40.6 -> 41.
    const QByteArray classic("\x00\x90\x00\x78", 4);
    const ClassicSample s = decode_classic_packet(classic);
    EXPECT_EQ(s.pressure, 41);
    // 0x7800 >> 4 is 1920, so the oscillation is 1920 - 2048 = -128: a twelve-bit value centred on
    // 2048.
    EXPECT_EQ(s.oscillation, (0x7800 >> 4) - 2048);
    // The expected values fix the byte order of the three-byte reading and show that the all-ones
    // reading comes back as -1.
    EXPECT_EQ(decode_calibrated_packet(QByteArray("\x00\x10\x20\x01", 4)), 0x012010);
    EXPECT_EQ(decode_calibrated_packet(QByteArray("\x00\xFF\xFF\xFF", 4)), -1);
}

TEST(ClassicSpikeFilter, StepsAndPeaksAreFlattened)
{
    struct Case { SampleHistory in; SampleHistory out; const char* what; };
    // Each history holds six values, but only the last five are compared below.
    const Case cases[] = {
        {{0, 100, 115, 0, 0, 0}, {0, 100, 100, 0, 0, 0}, "pressure step above 10 keeps P1"},
        {{0, 100, 110, 50, 50, 400}, {0, 100, 110, 50, 50, 51}, "oscillation step above 300"},
        {{0, 0, 0, 10, 40, 20}, {0, 0, 0, 10, 10, 20}, "single-sample peak at O1"},
        {{0, 0, 0, 21, 30, 280}, {0, 0, 0, 21, 21, 21}, "O2 beyond 12 x O0"},
        {{0, 0, 0, 20, 30, 280}, {0, 0, 0, 20, 30, 280}, "|O0| of 20 is too small to judge"},
    };
    for (const Case& c : cases) {
        SampleHistory h = c.in;
        apply_classic_spike_filter(h);
        EXPECT_EQ(std::tie(h.P1, h.P2, h.O0, h.O1, h.O2), std::tie(c.out.P1, c.out.P2, c.out.O0, c.out.O1, c.out.O2))
            << c.what;
    }
}

TEST(AutoStopRule, AdultAndInfantThresholds)
{
    // A steady oscillation of peak-to-peak 200 around 0.
    auto feed = [](AutoStopRule& rule, int P, int samples) {
        bool stop = false;
        for (int i = 0; i < samples; ++i)
            stop = rule.step(i % 2 ? 100 : -100, P, P);
        return stop;
    };
    AutoStopRule adult(false);
    EXPECT_FALSE(feed(adult, 90, 130));
    // Alternating +100 and -100 give a peak-to-peak amplitude of 200.
    EXPECT_EQ(adult.amplitude(), 200);
    EXPECT_EQ(adult.stopPressure(), 115) << "80 < P0 < 100: P2 + 25";
    // The same rule object carries on, so the amplitude found at 90 mmHg is still in effect at
    // 150.
    EXPECT_FALSE(feed(adult, 150, 5));
    EXPECT_EQ(adult.stopPressure(), 175) << "still rising: P2 + 25";

    AutoStopRule infant(true);
    feed(infant, 60, 130);
    EXPECT_EQ(infant.stopPressure(), 80) << "40 < P0 < 70: P2 + 20";
    feed(infant, 75, 1);
    EXPECT_EQ(infant.stopPressure(), 95) << "still rising above 60: P2 + 20";
    AutoStopRule quietInfant(true);
    quietInfant.step(0, 75, 75);
    EXPECT_EQ(quietInfant.stopPressure(), 198) << "P0 < 80 without amplitude";

    // Amplitude gone (below 20) with the cuff above 120: the adult rule asks to stop.
    AutoStopRule fading(false);
    // Three hundred samples with no oscillation at 130 mmHg; the stop is expected on the step
    // after them.
    for (int i = 0; i < 300; ++i)
        fading.step(0, 130, 130);
    EXPECT_TRUE(fading.step(0, 130, 130));
}

TEST(CuffSafetyRule, LimitsCountInTimeAtTheMeasuredRate)
{
    using V = CuffSafetyRule::Verdict;
    struct Case { int n; int P2; int P1; int rate; V verdict; };
    // At the nominal 100 samples a second, 20 s are 2000 samples and 72 s are 7200. A verdict
    // comes only once the count passes them, and a rate above 100 is counted as 100.
    const Case cases[] = {
        {2000, 10, 10, 100, V::Continue},        // 20 s are not yet over
        {2001, 10, 10, 100, V::CuffFault},
        {2001, 21, 19, 100, V::Continue},        // (21 + 19) / 2 = 20: inflated
        {7201, 150, 150, 100, V::LongestInflation},
        {7201, 150, 150, 0, V::LongestInflation}, // rate unknown yet: the nominal 100
        {7201, 150, 150, 400, V::LongestInflation}, // a fast link never stretches the time
        {1001, 10, 10, 50, V::CuffFault},        // 50 a second: 20 s are 1000 samples
        {3601, 150, 150, 50, V::LongestInflation},
        {3600, 150, 150, 50, V::Continue},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CuffSafetyRule::check(c.n, c.P2, c.P1, c.rate), c.verdict) << c.n << " at " << c.rate;
}

TEST(CuffReleaseWatch, ALastingFallFromAnInflatedCuffIsARelease)
{
    // Returns the index of the sample at which a release is first reported, or -1 if none is.
    auto run = [](const std::vector<int>& pressures) {
        CuffReleaseWatch w;
        for (std::size_t i = 0; i < pressures.size(); ++i)
            if (w.step(pressures[i]))
                return static_cast<int>(i);
        return -1;
    };
    // Indices 0 to 150 rise by one mmHg each, so the fall in the next run starts at index 151 with
    // 120.
    std::vector<int> rise;
    for (int p = 0; p <= 150; ++p)
        rise.push_back(p);
    std::vector<int> released = rise;
    for (int i = 0; i < 30; ++i)
        released.push_back(120 - i);
    // The median sees the fall from the second falling sample (152); ten such samples.
    EXPECT_EQ(run(released), 161);

    std::vector<int> spikes = rise;
    // The inserts shift the later samples, but the rise still ends at 150, followed by 30 flat
    // samples at 150.
    spikes.insert(spikes.begin() + 80, 400);  // a bad packet high
    spikes.insert(spikes.begin() + 120, 0);   // and one low
    for (int i = 0; i < 30; ++i)
        spikes.push_back(150);
    EXPECT_EQ(run(spikes), -1) << "single bad packets are neither a peak nor a fall";

    std::vector<int> shortDip = rise;
    for (int i = 0; i < 8; ++i)
        shortDip.push_back(100);
    for (int i = 0; i < 30; ++i)
        shortDip.push_back(151);
    EXPECT_EQ(run(shortDip), -1) << "a dip shorter than ten samples";

    std::vector<int> low{0, 10, 30, 35, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
    EXPECT_EQ(run(low), -1) << "a cuff below 40 mmHg was never inflated";
}

TEST(CalibrationReply, ScaleRuleAndSign)
{
    // Each reply is three big-endian 32-bit words: 70, the scale times 100, and the offset.
    auto reply = [](int32_t scale100, int32_t offset) {
        QByteArray b;
        for (int32_t v : {70, scale100, offset})
            for (int s = 24; s >= 0; s -= 8)
                b.append(static_cast<char>((static_cast<uint32_t>(v) >> s) & 0xFF));
        return b;
    };
    struct Case { int32_t scale100; double scale; int32_t offset; };
    // In these cases a stored value of 300, -300 or 0 falls back to a scale of 3300 and a zero
    // offset, even though 120000 is sent. Larger values give scale100 / 100 and keep their sign,
    // so 301 gives 3.01.
    for (const Case& c : {Case{947700, 9477.0, 120000}, Case{-947700, -9477.0, 120000}, Case{301, 3.01, 120000},
                          Case{300, 3300.0, 0}, Case{-300, 3300.0, 0}, Case{0, 3300.0, 0}}) {
        const CalibrationReply r = CalibrationReply::decode(reply(c.scale100, 120000));
        EXPECT_DOUBLE_EQ(r.scale, c.scale) << c.scale100;
        EXPECT_EQ(r.zeroOffset, c.offset) << c.scale100;
        EXPECT_EQ(r.amplification, 70);
    }
}

TEST(BlockCommand, ChecksumAndProbe)
{
    // 0x0A + 0xFF + 0x02 = 0x10B, so the last of the 16 bytes is 0x0B.
    const QByteArray b = block_command(0x0A, QByteArray("\xFF\x02", 2));
    ASSERT_EQ(b.size(), 16);
    EXPECT_EQ(static_cast<uint8_t>(b[15]), (0x0A + 0xFF + 0x02) & 0xFF);
    EXPECT_TRUE(block_checksum_ok(b));
    EXPECT_EQ(identification_probe(), QByteArray("\x19\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x19", 16));
    QByteArray reply(16, '\0');
    reply[0] = 0x19;
    reply[1] = 0x02;
    // A second byte of 0x02 is rejected and 0x01 is accepted.
    EXPECT_FALSE(is_identification_reply(reply));
    reply[1] = 0x01;
    EXPECT_TRUE(is_identification_reply(reply));
}

TEST(PortMap, NumbersAndPathsRoundTrip)
{
    struct Case { const char* path; int number; };
    // Each family takes 64 numbers: ttyS0 to ttyS63 are 1 to 64, ttyUSB starts at 65, ttyACM at
    // 129 (ttyACM2 is 131), and rfcomm at 193, up to 255 for rfcomm62.
    for (const Case& c : {Case{"/dev/ttyS0", 1}, Case{"/dev/ttyS63", 64}, Case{"/dev/ttyUSB0", 65},
                          Case{"/dev/ttyACM2", 131}, Case{"/dev/rfcomm0", 193}, Case{"/dev/rfcomm62", 255}}) {
        EXPECT_EQ(PortMap::numberOf(QString::fromLatin1(c.path)), c.number) << c.path;
        EXPECT_EQ(PortMap::pathOf(c.number), QString::fromLatin1(c.path));
    }
    // Names outside the mapped ranges give 0, and both 0 and 256 map to no path.
    EXPECT_EQ(PortMap::numberOf(QStringLiteral("/dev/ttyS64")), 0);
    EXPECT_EQ(PortMap::numberOf(QStringLiteral("/dev/pts/3")), 0);
    EXPECT_TRUE(PortMap::pathOf(0).isEmpty());
    EXPECT_TRUE(PortMap::pathOf(256).isEmpty());
    // A given path wins over the port number.
    EXPECT_EQ(PortMap::resolve(1, QStringLiteral("/tmp/sim/dev")), QStringLiteral("/tmp/sim/dev"));
    EXPECT_EQ(PortMap::resolve(66), QStringLiteral("/dev/ttyUSB1"));
}

TEST(RateControl, PositionToRateNeverGives48)
{
    struct Case { double position; int rate; };
    // Here the rate is position / 100 x 50. Position 60 gives 30, and 96 would give 48, which is
    // sent as 49. Positions past 100 are clamped to 50, and position 0 still gives 1.
    for (const Case& c : {Case{0, 1}, Case{96, 48 + 1}, Case{100, 50}, Case{250, 50}, Case{60, 30}})
        EXPECT_EQ(MeasurementSession::rateFromPosition(c.position, 100, 50), c.rate) << c.position;
    // 40 / 100 x 120 = 48, which also becomes 49.
    EXPECT_EQ(MeasurementSession::rateFromPosition(40, 100, 120), 49);
}

TEST(StopPressureList, InfantsAndVenousMode)
{
    // Eleven choices: "Auto" followed by ten pressures ending at 120. With a first argument of 0
    // the list ends at 90, and with the flag set it offers only 100 and 90.
    const QStringList adult = MeasurementSession::stopPressureChoices(30, false);
    EXPECT_EQ(adult.first(), QStringLiteral("Auto"));
    EXPECT_EQ(adult.last(), QStringLiteral("120"));
    EXPECT_EQ(adult.size(), 11);
    EXPECT_EQ(MeasurementSession::stopPressureChoices(0, false).last(), QStringLiteral("90"));
    EXPECT_EQ(MeasurementSession::stopPressureChoices(30, true), (QStringList{"100", "90"}));
}

} // namespace
} // namespace tv

#include "device/devicereplay.h"
#include "device/repeatinterval.h"

namespace tv {
namespace {

TEST(DeviceReplay, FirstFiftyReadingsAreTheZeroThenOnePairPerReading)
{
    // The sensor drifted by +20000 counts (2 mmHg): the zero readings show it and it is taken off.
    std::vector<int32_t> raw(50, 140000);
    // The 1200 readings ramp by 0.1 mmHg per sample, with a 1 mmHg step that toggles every 7
    // samples.
    for (int i = 0; i < 1200; ++i)
        raw.push_back(140000 + static_cast<int32_t>(9477.0 * (i * 0.1 + ((i / 7) % 2 ? 1.0 : 0.0))));
    const std::vector<SamplePair> pairs = replay_device_readings(raw, 9477.0, 120000);
    ASSERT_EQ(pairs.size(), 1200u);

    // The expected pairs come from feeding a fresh path the same readings with the 20000-count
    // drift taken off.
    CalibratedSignalPath path;
    path.setCalibration(9477.0, 120000);
    std::vector<SamplePair> expected;
    for (std::size_t i = 50; i < raw.size(); ++i) {
        path.process(raw[i] - 20000);
        expected.push_back(make_sample_pair(path.oscillation(), path.pressure()));
    }
    // The pressure is that of the same sample (no lag), and never shifted by the drift.
    for (std::size_t i = 0; i < pairs.size(); ++i)
        ASSERT_EQ(pairs[i].press, expected[i].press) << i;
    EXPECT_EQ(pairs[0].press, 0);
    // Pressures are checked one by one first; only then is the oscillation of the expected pairs
    // renormalised for the full comparison.
    renormalise_oscillation(expected);
    EXPECT_TRUE(pairs == expected);
    // Fifty readings are only the zero, so no pairs are produced.
    EXPECT_TRUE(replay_device_readings(std::vector<int32_t>(50, 1), 9477.0, 0).empty());
}

TEST(RepeatInterval, StartLockAndAdvice)
{
    RepeatInterval r;
    const QDateTime end(QDate(2026, 1, 5), QTime(10, 0, 0));
    // With no previous end set, starting is allowed and the advice does not blink.
    EXPECT_TRUE(r.startAllowed(end));
    EXPECT_FALSE(r.adviceBlinking(end));
    r.setLastEnd(end);
    struct Case { int after; bool start; bool blinking; };
    // Starting stays locked for the first 20 s after the last end, and the advice blinks until 120
    // s have passed.
    for (const Case& c : {Case{0, false, true}, Case{19, false, true}, Case{20, true, true}, Case{119, true, true},
                          Case{120, true, false}}) {
        EXPECT_EQ(r.startAllowed(end.addSecs(c.after)), c.start) << c.after;
        EXPECT_EQ(r.adviceBlinking(end.addSecs(c.after)), c.blinking) << c.after;
    }
    // The highlight still shows at 59 s and expires at 60 s.
    EXPECT_FALSE(RepeatInterval::highlightExpired(end, end.addSecs(59)));
    EXPECT_TRUE(RepeatInterval::highlightExpired(end, end.addSecs(60)));
}

} // namespace
} // namespace tv
