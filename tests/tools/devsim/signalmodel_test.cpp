/*
 * Checks the simulated device's signal model piece by piece: the oscillation envelope seen while
 * the cuff is pumped slowly, the mean pressure and pulse waveform, the cuff's highest pressure in
 * normal and faulty scenarios, beat-to-beat variation per rhythm, the sensor readings and packet
 * encodings, and scenario spec parsing. The helper named parses a scenario and flags a failure
 * without stopping the test. The helper sweep runs a SignalGenerator with the valve closed and the
 * pump on, and bins its samples into windows. The helper amplitudeAt looks up the window nearest a
 * pressure.
 */
#include "devsim/heartmodel.h"
#include "devsim/oscillometricenvelope.h"
#include "devsim/pulseshape.h"
#include "devsim/scenario.h"
#include "devsim/signalgenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tv::devsim {
namespace {

// Parses a scenario spec. On failure it records a non-fatal failure naming the spec.
Scenario named(const char* name)
{
    const auto s = Scenario::parse(QString::fromLatin1(name));
    EXPECT_TRUE(s.has_value()) << name;
    // value_or hands back a default Scenario when parsing failed, so the caller keeps running and
    // later checks report the mismatch.
    return s.value_or(Scenario{});
}

// Peak-to-peak oscillation per 1.5-second window against the window's mean cuff pressure,
// while the cuff is pumped slowly from 0 to 200 mmHg.
struct EnvelopePoint { double pressure; double amplitude; };

// Samples arrive at 100 per second, so 150 of them make one 1.5-second window. The loop ends once
// the cuff reaches top. Samples in a last, unfinished window are never pushed.
std::vector<EnvelopePoint> sweep(const Scenario& sc, double top = 200.0)
{
    SignalGenerator gen(sc, sc.sbp, sc.dbp, sc.hr, SensorCalibration{}, 11);
    gen.cuff().setValve(0);
    gen.cuff().setPumpRate(60); // about 3 mmHg/s
    std::vector<EnvelopePoint> out;
    // The sentinels lie far outside any oscillation, so the first sample of each window sets both
    // lo and hi.
    double lo = 1e9, hi = -1e9, sum = 0;
    int n = 0;
    while (gen.cuff().pressure() < top) {
        const Sample s = gen.next();
        lo = std::min(lo, s.oscillation);
        hi = std::max(hi, s.oscillation);
        sum += s.cuffPressure;
        // At about 3 mmHg/s, one 150-sample window spans roughly 4.5 mmHg of cuff pressure. That
        // is the resolution of the envelope.
        if (++n == 150) {
            out.push_back({sum / n, hi - lo});
            // The accumulators are reset together, so every window starts from the same empty
            // state as the first.
            lo = 1e9, hi = -1e9, sum = 0, n = 0;
        }
    }
    return out;
}

// Returns the amplitude of the window whose mean pressure is closest to pressure. env must not be
// empty, because the result of min_element is dereferenced.
double amplitudeAt(const std::vector<EnvelopePoint>& env, double pressure)
{
    auto best = std::min_element(env.begin(), env.end(), [pressure](const EnvelopePoint& a, const EnvelopePoint& b) {
        return std::abs(a.pressure - pressure) < std::abs(b.pressure - pressure);
    });
    return best->amplitude;
}

// The envelope's largest window must sit within 10 mmHg of the model's true mean pressure. Its
// peak-to-peak size must be within 0.6 of the scenario's amplitude.
TEST(SignalModel, OscillationEnvelopePeaksAtMeanPressureWithOscillometricRatios)
{
    const Scenario sc = named("normal");
    const std::vector<EnvelopePoint> env = sweep(sc);
    auto top = std::max_element(env.begin(), env.end(), [](auto& a, auto& b) { return a.amplitude < b.amplitude; });
    // The true mean comes from a HeartModel built from the same pressures, rate and scenario as
    // the generator in sweep.
    const double map = HeartModel(sc.sbp, sc.dbp, sc.hr, sc, Rng(1)).trueMap();
    EXPECT_NEAR(top->pressure, map, 10.0);
    EXPECT_NEAR(top->amplitude, sc.amplitudeMmHg, 0.6);
    // The characteristic ratios of this device's records: about 0.6 at diastolic, 0.75 at systolic.
    EXPECT_NEAR(amplitudeAt(env, sc.dbp) / top->amplitude, 0.6, 0.12);
    EXPECT_NEAR(amplitudeAt(env, sc.sbp) / top->amplitude, 0.75, 0.12);
    // Forty mmHg above systolic, the oscillation must have faded below a fifth of its peak.
    EXPECT_LT(amplitudeAt(env, sc.sbp + 40) / top->amplitude, 0.2);
}

TEST(SignalModel, MeanPressureLiesBetweenAThirdAndHalfOfThePulse)
{
    const Scenario sc = named("normal");
    const double map = HeartModel(120, 80, 70, sc, Rng(1)).trueMap();
    // Pulse pressure here is 40. The lower bound is 80 + 40/3 − 1 ≈ 92.3, which is diastolic plus
    // a third of the pulse with 1 mmHg of slack. The upper bound of 100 is diastolic plus half the
    // pulse.
    EXPECT_GT(map, 80 + 40 / 3.0 - 1);
    EXPECT_LT(map, 100);

    // A systolic upstroke to 1, then a dicrotic notch: a dip followed by a small rise.
    const double period = 60.0 / 70;
    std::vector<double> w;
    // 86 steps of 0.01 s cover 0 to 0.85 s, just under one 0.857-second beat at 70 per minute.
    for (int i = 0; i < 86; ++i)
        w.push_back(PulseShape::value(i * 0.01, period));
    const auto peak = std::max_element(w.begin(), w.end());
    EXPECT_NEAR(*peak, 1.0, 0.02);
    // The peak must come within the first 15 samples, i.e. before 0.15 s.
    EXPECT_LT(peak - w.begin(), 15);
    bool notch = false;
    // The scan starts at sample 20, past the upstroke. A notch is any sample strictly lower than
    // both neighbours.
    for (size_t i = 20; i + 1 < w.size(); ++i)
        notch = notch || (w[i] < w[i - 1] && w[i] < w[i + 1]);
    EXPECT_TRUE(notch);
    EXPECT_NEAR(w.front(), 0.0, 1e-9);
}

// For each case the cuff is pumped with the valve closed for c.seconds. The highest cuff pressure
// seen must fall within [atLeast, atMost].
TEST(SignalModel, CuffNeverGoesAboveThePumpsLimitAndFaultyCuffsStayLow)
{
    struct Case { const char* scenario; std::uint8_t rate; double seconds; double atMost; double atLeast; };
    const Case cases[] = {
        {"normal", 0, 120, 322, 300},   // the fastest pump for long: stops at the pump's limit
        {"no-inflate", 0, 40, 20, 0},   // never reaches 20 mmHg
        {"leak", 20, 120, 180, 100},    // settles where the leak equals the pump at the usual rate
    };
    for (const Case& c : cases) {
        const Scenario sc = named(c.scenario);
        SignalGenerator gen(sc, sc.sbp, sc.dbp, sc.hr, SensorCalibration{}, 3);
        gen.cuff().setValve(0);
        gen.cuff().setPumpRate(c.rate);
        double most = 0;
        // Each next() is one 0.01-second sample, so c.seconds × 100 iterations simulate c.seconds.
        for (int i = 0; i < c.seconds * 100; ++i)
            most = std::max(most, gen.next().cuffPressure);
        EXPECT_LE(most, c.atMost) << c.scenario;
        EXPECT_GE(most, c.atLeast) << c.scenario;
    }
}

// Records the time between successive changes of the beat count over 120 simulated seconds. It
// then checks their coefficient of variation against each rhythm's range, and the mean rate
// against the scenario's.
TEST(SignalModel, RhythmsDifferInBeatToBeatVariation)
{
    struct Case { const char* scenario; double minCv; double maxCv; };
    const Case cases[] = {{"normal", 0.005, 0.06}, {"ectopic", 0.06, 0.25}, {"af", 0.12, 0.3}};
    for (const Case& c : cases) {
        const Scenario sc = named(c.scenario);
        HeartModel heart(sc.sbp, sc.dbp, sc.hr, sc, Rng(5));
        std::vector<double> intervals;
        int beats = heart.beatCount();
        double last = -1;
        for (int i = 1; i <= 12000; ++i) {
            heart.step(0.01);
            if (heart.beatCount() != beats) {
                beats = heart.beatCount();
                // The first beat only sets last. The time from the start to that beat is not a
                // full interval.
                if (last >= 0)
                    intervals.push_back(i * 0.01 - last);
                last = i * 0.01;
            }
        }
        ASSERT_GT(intervals.size(), 50u) << c.scenario;
        double mean = 0, var = 0;
        for (double x : intervals)
            mean += x;
        mean /= intervals.size();
        for (double x : intervals)
            var += (x - mean) * (x - mean);
        // Uses the sample standard deviation (divided by n − 1) over the mean interval.
        const double cv = std::sqrt(var / (intervals.size() - 1)) / mean;
        EXPECT_GT(cv, c.minCv) << c.scenario;
        EXPECT_LT(cv, c.maxCv) << c.scenario;
        // A mean interval of 0.857 s gives 60/0.857 ≈ 70 per minute, which must lie within 10% of
        // the scenario rate.
        EXPECT_NEAR(60.0 / mean, sc.hr, sc.hr * 0.1) << c.scenario;
    }
}

TEST(SignalModel, SensorReadingsFollowOffsetAndScaleWithin24Bits)
{
    Scenario sc = named("normal");
    // With this calibration each reading is about −9000 × (cuff pressure + oscillation) − 5000.
    // For example, 100 mmHg reads about −905000.
    SignalGenerator gen(sc, 120, 80, 70, SensorCalibration{-9000.0, -5000}, 2);
    gen.cuff().setValve(0);
    gen.cuff().setPumpRate(0);
    for (int i = 0; i < 3000; ++i) {
        const Sample s = gen.next();
        // Inverts that mapping and allows 0.5 mmHg for rounding.
        EXPECT_NEAR((s.reading + 5000) / -9000.0, s.cuffPressure + s.oscillation, 0.5);
    }
    // clamp24 saturates to the signed 24-bit range instead of wrapping.
    EXPECT_EQ(SignalGenerator::clamp24(1e9), 8388607);
    EXPECT_EQ(SignalGenerator::clamp24(-1e9), -8388608);
    // Signed 24-bit, low byte first, after the 0 marker.
    EXPECT_EQ(SignalGenerator::calibratedPacket(-2), QByteArray("\x00\xFE\xFF\xFF", 4));
    // Classic: 0 mmHg is the word 2048 << 4 on both channels.
    EXPECT_EQ(SignalGenerator::classicPacket(0.0, 0.0), QByteArray("\x00\x80\x00\x80", 4));
}

// Numbers after the colon override defaults. A bare "link-lost" means 1500 samples, and a bare
// "memory" means 3 patients with 2 measurements each. Specs that are refused must leave a
// non-empty error.
TEST(Scenarios, NamesValuesAndRefusals)
{
    struct Case { const char* spec; bool ok; int linkLost; int delay; int patients; int measurements; };
    const Case cases[] = {
        {"normal", true, 0, 0, 0, 0},          {"link-lost", true, 1500, 0, 0, 0},
        {"link-lost:300", true, 300, 0, 0, 0}, {"slow:900", true, 0, 900, 0, 0},
        {"memory:4x3", true, 0, 0, 4, 3},      {"memory", true, 0, 0, 3, 2},
        {"memory:200x1", false, 0, 0, 0, 0},   {"memory:3", false, 0, 0, 0, 0},
        {"slow:-5", false, 0, 0, 0, 0},        {"sleepy", false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        QString error;
        const auto s = Scenario::parse(QString::fromLatin1(c.spec), &error);
        ASSERT_EQ(s.has_value(), c.ok) << c.spec;
        if (!c.ok) {
            EXPECT_FALSE(error.isEmpty()) << c.spec;
            continue;
        }
        EXPECT_EQ(s->linkLostAfterSamples, c.linkLost) << c.spec;
        EXPECT_EQ(s->replyDelayMs, c.delay) << c.spec;
        EXPECT_EQ(s->preloadPatients, c.patients) << c.spec;
        EXPECT_EQ(s->preloadMeasurements, c.measurements) << c.spec;
    }
    // Every name the scenario list offers must parse on its own.
    for (const QString& name : Scenario::names())
        EXPECT_TRUE(Scenario::parse(name).has_value()) << name.toStdString();
}

} // namespace
} // namespace tv::devsim
