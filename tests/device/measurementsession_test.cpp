#include "simulatedmeasurement.h"

#include "device/rateregulator.h"
#include "device/repeatinterval.h"
#include "device/servicefiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace tv {
namespace {

using devsim::Protocol;
using test::SimulatedMeasurement;
using test::settingsFor;
using test::simulated;

int maxPressure(const LiveMeasurement& m)
{
    int p = 0;
    for (const SamplePair& s : m.pairs)
        p = std::max<int>(p, s.press);
    return p;
}

int countOf(const QByteArray& haystack, const QByteArray& needle)
{
    int n = 0;
    for (qsizetype at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + 1))
        ++n;
    return n;
}

TEST(LiveMeasurement, WholeCalibratedMeasurement)
{
    SimulatedMeasurement m(simulated(Protocol::Calibrated), settingsFor(Protocol::Calibrated, 160));
    ASSERT_TRUE(m.run()) << "no end";
    const LiveMeasurement& out = m.out();
    EXPECT_EQ(m.result, 0);
    EXPECT_EQ(out.protocol, LinkProtocol::Calibrated);
    EXPECT_GE(out.samples(), 1000);
    EXPECT_EQ(out.samples(), m.session->samples());
    // The pairs lag the stop sample by one.
    EXPECT_GE(maxPressure(out), 158);
    EXPECT_LE(maxPressure(out), 160);
    // Renormalised: the oscillation spans 0..1799.
    const auto [lo, hi] = std::minmax_element(out.pairs.begin(), out.pairs.end(),
                                              [](const SamplePair& a, const SamplePair& b) { return a.osc < b.osc; });
    EXPECT_EQ(lo->osc, 0);
    EXPECT_GT(hi->osc, 1700);
    EXPECT_LE(hi->osc, 1799);
    EXPECT_TRUE(out.timeStart.isValid());
    EXPECT_LE(out.timeStart, out.timeEnd);
    EXPECT_GT(out.sampleRate, 0);
    EXPECT_TRUE(out.measuredAt.isValid());
    EXPECT_EQ(out.identification, QStringLiteral("SIM001"));
    EXPECT_DOUBLE_EQ(out.scale, 9477.0);
    EXPECT_EQ(out.zeroOffset, 120000);
    EXPECT_DOUBLE_EQ(out.gain, 150.0 / 9477.0);
    EXPECT_EQ(out.ratio, QStringLiteral("2"));
    EXPECT_EQ(out.dcnt, out.samples());
    // The raw readings reach the adc text: readings 0..dcnt, whatever the parity of dcnt.
    ASSERT_EQ(static_cast<int>(out.readings.size()), out.dcnt + 1);
    std::string text;
    ASSERT_TRUE(encode_adc(out.readings, even_dcnt(out.dcnt), adc_encoding_from_ratio("2"), text));
    const std::vector<int32_t> back = decode_adc(text, even_dcnt(out.dcnt), AdcEncoding::Delta);
    ASSERT_GE(static_cast<int>(back.size()), out.dcnt - 1);
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + (out.dcnt - 1), out.readings.begin()));
    // Start, the fastest pumping up to porog_k, then the chosen rate (50 - 30).
    const qsizetype start = m.sent.indexOf('\x78');
    ASSERT_GE(start, 0);
    EXPECT_EQ(m.sent.mid(start, 5).toHex(), QByteArray("\x78\x67\x00\x67\x14", 5).toHex());
}

TEST(LiveMeasurement, ClassicStartCommandsAndStopAtStopPressure)
{
    // The classic device is asked for every sample; in memory the simulator answers fewer
    // than 100 a second, so this run is short (the program test runs a whole one on a pty).
    SimulatedMeasurement m(simulated(Protocol::Classic), settingsFor(Protocol::Classic, 60));
    ASSERT_TRUE(m.run());
    EXPECT_EQ(m.out().protocol, LinkProtocol::Classic);
    const int n = m.session->samples();
    EXPECT_EQ(m.result, n >= 1000 ? 0 : 12);
    EXPECT_GT(m.session->samplePressures()[n - 1], 60);
    // Initialisation word 0x4A, the fastest rate at Start, the compressor, the valve, the
    // chosen rate once porog_k is passed, and the stop.
    const QByteArray s = m.sent;
    const qsizetype init = s.indexOf(QByteArray("\x10\x30\x30\x20", 4));
    const qsizetype fastest = s.indexOf(QByteArray("\x22\x03\xFF", 3));
    const qsizetype pump = s.indexOf('\x21');
    const qsizetype valve = s.indexOf(QByteArray("\x10\x31", 2));
    const qsizetype rate = s.indexOf(QByteArray("\x22\x03\x1E", 3));
    ASSERT_GE(init, 0);
    EXPECT_LT(init, fastest);
    EXPECT_LT(fastest, pump);
    EXPECT_LT(pump, valve);
    EXPECT_LT(valve, rate);
    EXPECT_EQ(countOf(s, QByteArray("\x21", 1)), 1) << "the compressor is started once";
    EXPECT_TRUE(s.endsWith(QByteArray("\x30\x20\x30\x20\x30\x20", 6))) << "stop word, then the closing pair";
}

TEST(LiveMeasurement, StopPressureStopsAtFirstSampleAtStopPressureMinusOneAfterSample200)
{
    SimulatedMeasurement m(simulated(Protocol::Calibrated), settingsFor(Protocol::Calibrated, 140));
    ASSERT_TRUE(m.run());
    EXPECT_EQ(m.result, 0);
    const int n = m.session->samples();
    const std::vector<int32_t>& p = m.session->samplePressures();
    ASSERT_GT(n, 200);
    EXPECT_GE(p[n - 1], 139);
    for (int i = 200; i < n - 1; ++i)
        ASSERT_LT(p[i], 139) << "sample " << i;
    // The stop pair, then the closing sequence.
    EXPECT_TRUE(m.sent.contains(QByteArray("\x79\x79\x79\x79", 4)));
    EXPECT_NE(m.device->mode(), devsim::SimulatedDevice::Mode::Measuring);
}

TEST(LiveMeasurement, AutoModeFollowsRisingAmplitudeUpTo299)
{
    // Mean pressure above the cuff's reach: the amplitude keeps rising to the end.
    devsim::DeviceOptions rising = simulated(Protocol::Calibrated, 40.0);
    rising.sbp = 420;
    rising.dbp = 340;
    MeasurementSettings s = settingsFor(Protocol::Calibrated, 0);
    s.rate = 50;
    SimulatedMeasurement high(rising, s);
    ASSERT_TRUE(high.run());
    EXPECT_EQ(high.result, 0);
    const int n = high.session->samples();
    const int last = high.session->samplePressures()[n - 1];
    EXPECT_GE(last, 299);
    EXPECT_EQ(high.session->automaticStopPressure(), last + 25);

    // A normal adult: the amplitude falls past the systolic pressure and the stop comes early.
    SimulatedMeasurement normal(simulated(Protocol::Calibrated), s);
    ASSERT_TRUE(normal.run());
    EXPECT_EQ(normal.result, 0);
    const int stoppedAt = normal.session->samplePressures()[normal.session->samples() - 1];
    EXPECT_GT(stoppedAt, 125);
    EXPECT_LT(stoppedAt, 230);
}

TEST(LiveMeasurement, CuffThatNeverInflatesStopsAfter2000SamplesWithCuffFault)
{
    devsim::DeviceOptions o = simulated(Protocol::Calibrated);
    o.scenario = *devsim::Scenario::parse(QStringLiteral("no-inflate"));
    SimulatedMeasurement m(o, settingsFor(Protocol::Calibrated, 300));
    ASSERT_TRUE(m.run());
    EXPECT_EQ(m.session->samples(), 2001);
    EXPECT_TRUE(m.out().cuffFault);
    EXPECT_TRUE(MeasurementSession::cuffFaultSeen());
    EXPECT_EQ(m.result, 0) << "2001 samples are a measurement; the caller shows the cuff message";
}

// One way a cuff could stay pumped up, and how the session must end it.
struct HeldCuff
{
    const char* name;
    Protocol protocol;
    const char* scenario;
    double overPressure;
    int longestInflation;
    bool cuffFault;
    devsim::SimulatedDevice::SelfRelease release;
};

void expectCuffLetDown(const HeldCuff& c)
{
    devsim::DeviceOptions o = simulated(c.protocol, 20.0);
    o.scenario = *devsim::Scenario::parse(QString::fromLatin1(c.scenario));
    o.overPressureLimit = c.overPressure;
    o.longestInflationSeconds = c.longestInflation;
    SimulatedMeasurement m(o, settingsFor(c.protocol, 300));
    ASSERT_TRUE(m.run()) << c.name << ": the session never ended";
    const int n = m.session->samples();
    EXPECT_EQ(m.result, 0) << c.name;
    EXPECT_EQ(m.out().cuffFault, c.cuffFault) << c.name;
    EXPECT_EQ(m.device->lastSelfRelease(), c.release) << c.name;
    EXPECT_NE(m.device->mode(), devsim::SimulatedDevice::Mode::Measuring) << c.name << ": the cuff is let down";
    EXPECT_LE(n, 7201) << c.name;
    EXPECT_LT(maxPressure(m.out()), c.overPressure + 5) << c.name;
    if (c.release == devsim::SimulatedDevice::SelfRelease::None) {
        // Stopped by the workstation's own limit: 20 s or 72 s at the rate it measured.
        const int seconds = c.cuffFault ? CuffSafetyRule::kCuffFaultSeconds : CuffSafetyRule::kLongestInflationSeconds;
        EXPECT_GE(n, CuffSafetyRule::samplesIn(seconds, m.out().sampleRate) * 9 / 10) << c.name;
    } else {
        // The device's own limit came first and the session saw the cuff go down.
        EXPECT_LT(n, 5000) << c.name;
    }
}

TEST(LiveMeasurement, ClassicSessionBoundsTheInflationByItself)
{
    // The classic device pumps until told to stop; the session gets the calibrated one's
    // two limits, counted in time at the classic device's rate.
    using Release = devsim::SimulatedDevice::SelfRelease;
    const HeldCuff cases[] = {
        {"cuff off the arm", Protocol::Classic, "no-inflate", 305, 120, true, Release::None},
        {"cuff that leaks below the stop pressure", Protocol::Classic, "leak", 305, 120, false, Release::None},
    };
    for (const HeldCuff& c : cases)
        expectCuffLetDown(c);
}

TEST(LiveMeasurement, DeviceThatLetsTheCuffDownEndsTheSessionAsAFinishedMeasurement)
{
    using Release = devsim::SimulatedDevice::SelfRelease;
    const HeldCuff cases[] = {
        {"classic, over-pressure limit", Protocol::Classic, "normal", 120, 120, false, Release::OverPressure},
        {"classic, longest inflation", Protocol::Classic, "leak", 305, 15, false, Release::LongestInflation},
        {"calibrated, over-pressure limit", Protocol::Calibrated, "normal", 120, 120, false, Release::OverPressure},
        {"calibrated, longest inflation", Protocol::Calibrated, "leak", 305, 15, false, Release::LongestInflation},
    };
    for (const HeldCuff& c : cases)
        expectCuffLetDown(c);
}

TEST(LiveMeasurement, StopBelowThousandSamplesIsShort)
{
    struct Case { int samples; int result; };
    for (const Case& c : {Case{999, 12}, Case{1000, 0}}) {
        SimulatedMeasurement m(simulated(Protocol::Calibrated), settingsFor(Protocol::Calibrated, 300));
        QObject::connect(m.session.get(), &MeasurementSession::sampleProcessed, [&m, c](int n) {
            if (n == c.samples)
                m.session->stop();
        });
        ASSERT_TRUE(m.run());
        EXPECT_EQ(m.session->samples(), c.samples);
        EXPECT_EQ(m.result, c.result) << c.samples;
        EXPECT_EQ(m.out().measuredAt.isValid(), c.result == 0);
    }
}

TEST(LiveMeasurement, BackAndStopBeforeAnySampleGiveTen)
{
    MeasurementSettings s = settingsFor(Protocol::Calibrated, 300);
    SimulatedMeasurement m(simulated(Protocol::Calibrated), s);
    QObject::disconnect(m.session.get(), &MeasurementSession::ready, nullptr, nullptr);
    QObject::connect(m.session.get(), &MeasurementSession::ready, [&m] { m.session->stop(); });
    ASSERT_TRUE(m.run());
    EXPECT_EQ(m.result, 10);

    SimulatedMeasurement back(simulated(Protocol::Classic), settingsFor(Protocol::Classic, 300));
    QObject::connect(back.session.get(), &MeasurementSession::sampleProcessed, [&back](int n) {
        if (n == 500)
            back.session->back();
    });
    ASSERT_TRUE(back.run());
    EXPECT_EQ(back.result, 10);
}

TEST(LiveMeasurement, LinkLostBelow270IsAFaultAbove270IsKept)
{
    struct Case { int lostAt; int result; };
    for (const Case& c : {Case{200, 1}, Case{280, 0}}) {
        MeasurementSettings s = settingsFor(Protocol::Calibrated, 300);
        s.rate = 50;
        SimulatedMeasurement m(simulated(Protocol::Calibrated, 40.0), s);
        QObject::connect(m.session.get(), &MeasurementSession::sampleProcessed, [&m, c](int, int pressure) {
            if (pressure >= c.lostAt && m.deviceEnd->isOpen())
                m.deviceEnd->close();  // the cable is pulled
        });
        ASSERT_TRUE(m.run());
        EXPECT_EQ(m.result, c.result) << "lost at " << c.lostAt;
    }
}

TEST(LiveMeasurement, Rate48IsSentAs49)
{
    for (Protocol protocol : {Protocol::Calibrated, Protocol::Classic}) {
        SimulatedMeasurement m(simulated(protocol), settingsFor(protocol, 60));
        QObject::connect(m.session.get(), &MeasurementSession::sampleProcessed, [&m](int n) {
            if (n == 150)
                m.session->setRate(48);
        });
        ASSERT_TRUE(m.run());
        EXPECT_EQ(m.session->rate(), 49);
        const QByteArray expected = protocol == Protocol::Calibrated ? QByteArray("\x67\x01", 2)
                                                                     : QByteArray("\x22\x03\x31", 3);
        EXPECT_TRUE(m.sent.contains(expected)) << m.sent.toHex().toStdString();
        EXPECT_FALSE(m.sent.contains(protocol == Protocol::Calibrated ? QByteArray("\x67\x02", 2)
                                                                      : QByteArray("\x22\x03\x30", 3)));
    }
}

TEST(LiveMeasurement, GarbageOnTheLineIsSkipped)
{
    // The calibrated stream re-synchronises by skipping bytes, so the pressure never steps
    // (sample 301 switches from the reading to the lagging base mean, a step of a few mmHg
    // by design). Garbage that happens to look like packets to any reader of this protocol
    // shows as a short excursion (a burst of 40 bytes holds at most 10 such packets); where it
    // falls among the real packets depends on timing, so the check is that the pressure
    // always comes back, never that an excursion has one particular length.
    devsim::DeviceOptions o = simulated(Protocol::Calibrated);
    o.scenario = *devsim::Scenario::parse(QStringLiteral("garbage:40"));
    SimulatedMeasurement cal(o, settingsFor(Protocol::Calibrated, 140));
    ASSERT_TRUE(cal.run());
    EXPECT_EQ(cal.result, 0);
    const std::vector<int32_t>& p = cal.session->samplePressures();
    // Only the inflation counts: samples that arrive after the stop command, while the
    // valve lets the cuff down, fall for real (how many arrive depends on timing). The
    // session stops at the first sample at stop pressure minus one, so that sample ends it;
    // the highest sample would not do, as an excursion after the stop can lie higher still.
    const auto inflation = p.begin() + cal.session->samples();
    const int stopAt = cal.session->stopPressure() - 1;
    const auto stopSample = std::find_if(p.begin(), inflation, [stopAt](int32_t v) { return v >= stopAt; });
    const int n = static_cast<int>(stopSample == inflation ? inflation - p.begin() : stopSample - p.begin() + 1);
    constexpr int kLongestExcursion = 10;
    int excursions = 0;
    for (int i = 1; i < n; ++i) {
        if (i == 301 || std::abs(p[i] - p[i - 1]) <= 3)
            continue;
        int back = i + 1;
        while (back < n && back <= i + kLongestExcursion && std::abs(p[back] - p[i - 1]) > 6)
            ++back;
        if (back >= n)
            break; // the inflation ended inside the excursion
        ASSERT_LE(back - i, kLongestExcursion) << "a lasting step at sample " << i;
        ++excursions;
        i = back;
    }
    EXPECT_LE(excursions, 4);

    // The classic marker is a single 0 byte, so garbage that starts with 0 passes for a
    // packet (this seed has one early); the link keeps going and from sample 201 on the
    // spike filter holds such steps.
    devsim::DeviceOptions c = simulated(Protocol::Classic);
    c.scenario = *devsim::Scenario::parse(QStringLiteral("garbage:40"));
    SimulatedMeasurement classic(c, settingsFor(Protocol::Classic, 300));
    QObject::connect(classic.session.get(), &MeasurementSession::sampleProcessed, [&classic](int n) {
        if (n == 400)
            classic.session->back();
    });
    ASSERT_TRUE(classic.run());
    EXPECT_EQ(classic.result, 10);
    ASSERT_EQ(classic.session->samples(), 400);
    const std::vector<int32_t>& q = classic.session->samplePressures();
    for (int i = 201; i < 400; ++i)
        ASSERT_LE(std::abs(q[i] - q[i - 1]), 10) << "sample " << i;
}

TEST(LiveMeasurement, ReversedSensorGivesNegativeScaleAndTheSamePressures)
{
    devsim::DeviceOptions o = simulated(Protocol::Calibrated);
    o.sensor.scale = -9477.0;
    SimulatedMeasurement m(o, settingsFor(Protocol::Calibrated, 140));
    ASSERT_TRUE(m.run());
    EXPECT_EQ(m.result, 0);
    EXPECT_DOUBLE_EQ(m.out().scale, -9477.0);
    EXPECT_GE(maxPressure(m.out()), 138);
    EXPECT_GT(m.out().gain, 0.0);
}

TEST(LiveMeasurement, AutomaticRegulationSendsOneRateAbove90)
{
    MeasurementSettings s = settingsFor(Protocol::Classic, 100);
    s.autoRegulation = true;
    SimulatedMeasurement m(simulated(Protocol::Classic), s);
    EXPECT_EQ(m.session->rate(), 5) << "the regulation starts slow";
    ASSERT_TRUE(m.run());
    // 0x22 3 r: 255 at Start, 5 from porog_k, then the regulated rate, once.
    QList<int> rates;
    for (qsizetype at = m.sent.indexOf("\x22\x03"); at >= 0; at = m.sent.indexOf("\x22\x03", at + 1))
        rates.append(static_cast<uint8_t>(m.sent.at(at + 2)));
    ASSERT_EQ(rates.size(), 3);
    EXPECT_EQ(rates[0], 255);
    EXPECT_EQ(rates[1], 5);
    EXPECT_NE(rates[2], 48);
    EXPECT_EQ(m.session->rate(), std::min(rates[2], 50));
}

TEST(RateRegulator, PulseFromBeatsBetween40And90)
{
    // 100 samples a second, a pulse of 84 per minute riding on a rising cuff pressure.
    for (int hr : {66, 84}) {
        RateRegulator reg(60, 100, 120);
        int decided = -1;
        for (int n = 0; n < 3000 && decided < 0; ++n) {
            const double t = n / 100.0;
            const double phase = std::fmod(t * hr / 60.0, 1.0);
            const int osc = static_cast<int>(200 * std::exp(-std::pow((phase - 0.2) / 0.08, 2)));
            decided = reg.step(n, 30 + n / 40, osc);
        }
        EXPECT_NEAR(reg.pulse(), hr, 2);
        EXPECT_EQ(decided, RateRegulator::rateForPulse(reg.pulse(), 60, 100, 120));
    }
    EXPECT_EQ(RateRegulator::rateForPulse(80, 60, 100, 120), 49) << "48 is never used";
    EXPECT_EQ(RateRegulator::rateForPulse(100, 60, 100, 50), 50);
}

TEST(LiveMeasurement, ReplayOfTheRecFileReproducesTheSamplePairs)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MeasurementSettings s = settingsFor(Protocol::Calibrated, 150);
    s.dataFolder = dir.path() + QLatin1Char('/');
    s.writeRecFile = true;
    s.writeDivisionFiles = true;
    SimulatedMeasurement live(simulated(Protocol::Calibrated), s);
    ASSERT_TRUE(live.run());
    ASSERT_EQ(live.result, 0);

    // The service files were written under recs/ (the .rec) and recs/divv/ (.prs and .sgn).
    QStringList recs;
    for (const QFileInfo& day : QDir(dir.filePath(QStringLiteral("recs"))).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QFileInfo& f : QDir(day.filePath()).entryInfoList({QStringLiteral("*.rec")}))
            recs << f.filePath();
    ASSERT_EQ(recs.size(), 1);
    RecFile rec;
    ASSERT_TRUE(read_rec_file(recs[0], rec));
    EXPECT_EQ(static_cast<int>(rec.readings.size()), live.session->samples());

    RepeatInterval repeat;
    MeasurementSession replay(nullptr, MeasurementSettings{}, repeat);
    int result = -1;
    QObject::connect(&replay, &MeasurementSession::finished, [&](int r) { result = r; });
    ASSERT_TRUE(replay.replay(recs[0], 0));
    ASSERT_TRUE(test::wait_until([&] { return result >= 0; }, std::chrono::minutes(2)));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(replay.output().sampleRate, 100);
    ASSERT_EQ(replay.output().pairs.size(), live.out().pairs.size());
    EXPECT_TRUE(replay.output().pairs == live.out().pairs) << "value for value";

    QFile oscillation(recs[0] + QLatin1Char('1'));
    ASSERT_TRUE(oscillation.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = oscillation.readAll().split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[1].toInt(), live.session->sampleOscillations()[1]);
}

} // namespace
} // namespace tv
