// Pulse contour: envelope ratio, amplitudes, ejection time and the dicrotic notch,
// on an analysis state laid out by hand so that every notch position is known.

#include "analysis/pulsecontour.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

// Eight pulses one second apart: foot at 100·i + 20, peak 10 samples later
// (1500 over a base that alternates 1000/1005, so every slope is at least 5)
// and a flat sample — the notch — 30 samples after the foot.
struct ContourFixture {
    OscillogramAnalysis a;
    TTrend S;
    MeasurementValues p;

    static constexpr int kPulses = 8;
    static int foot(int i) { return 100 * i + 20; }

    ContourFixture()
    {
        S.Create(1000);
        for (int i = 0; i < S.Count; ++i)
            S.Set(i, 1000 + 5 * (i % 2));
        a.Peaks.Create(kPulses);
        a.Feet.Create(kPulses);
        for (int i = 0; i < kPulses; ++i) {
            a.Feet.Set(i, foot(i));
            setPeak(i, foot(i) + 10, 1500);
            setNotch(i, 30);
        }
        a.MeanPos = 600; // reference window 400 … 550: peaks 430 and 530
        a.UpperRef = 200;
        a.LowerRef = 100;
        p.p_d = 80;
        p.p_sy = 120;
        p.m_p = 60; // expected ejection 37 samples: notch window foot + 27 … foot + 41
    }
    void setPeak(int i, int pos, int value)
    {
        a.Peaks.Set(i, pos);
        S.Set(pos, value);
    }
    void setNotch(int i, int offset) { S.Set(foot(i) + offset, S.Get(foot(i) + offset - 1)); }
};

TEST(PulseContour, EjectionTimeAndNotchPressuresOfTheFivePulses)
{
    ContourFixture f;
    // Pulse 7 gets its notch elsewhere; it lies outside r - 2 … r + 2 when r is
    // the earliest peak of the reference window.
    const int foot7 = ContourFixture::foot(7);
    f.S.Set(foot7 + 30, 1000 + 5 * ((foot7 + 30) % 2));
    f.setNotch(7, 35);
    f.p.decay_ratio = 5;
    PulseContour(f.a, f.S, f.p);

    EXPECT_EQ(f.p.d_k, 0.5);
    EXPECT_EQ(f.p.amp_dia, 500);
    EXPECT_EQ(f.p.eject_len, 37);
    ASSERT_EQ(f.p.notch_idx_count, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(f.p.notch_idx[static_cast<std::size_t>(i)], 3) << i;
    ASSERT_EQ(f.p.notch_p_count, 5);
    EXPECT_EQ(f.p.notch_p[0], 120); // |1005 - 1500| × 40 / 500 + 80 = 119.6
    EXPECT_EQ(f.p.time_v, 0.3);     // 5 × 30 samples, mean, in seconds
    EXPECT_EQ(f.p.notch_p_mean, 132);
    EXPECT_DOUBLE_EQ(f.p.t_diast, 0.7);
    EXPECT_EQ(f.p.notch_decay, 63); // (132 - 88) / 0.7
    EXPECT_EQ(f.p.decay_ref, 0);
    EXPECT_EQ(f.p.decay_ratio, 0);
}

TEST(PulseContour, NotchMeanDividesByFiveWhateverWasAppended)
{
    ContourFixture f;
    f.setPeak(6, ContourFixture::foot(6) + 10, 990); // pulse 6 below its foot: no notch pressure
    f.p.notch_p.fill(999);                            // left over from an earlier run
    f.p.p_mk = 610;
    PulseContour(f.a, f.S, f.p);

    EXPECT_EQ(f.p.amp_mean, -10);
    EXPECT_EQ(f.p.notch_idx_count, 5);
    EXPECT_EQ(f.p.notch_p_count, 4);
    EXPECT_EQ(f.p.notch_p[4], 0);
    EXPECT_EQ(f.p.notch_p_mean, 106); // 4 × 120 × 1.1 / 5
    EXPECT_EQ(f.p.notch_decay, 26);
}

TEST(PulseContour, WithoutReferencePulseTheEjectionBlockKeepsItsValues)
{
    ContourFixture f;
    f.a.MeanPos = 60; // no peak 50 … 200 samples before it
    f.p.time_v = 0.33;
    f.p.notch_p_mean = 111;
    f.p.t_diast = 0.5;
    f.p.notch_decay = 7;
    f.p.notch_p_count = 3;
    PulseContour(f.a, f.S, f.p);

    EXPECT_EQ(f.p.time_v, 0.33);
    EXPECT_EQ(f.p.notch_p_mean, 111);
    EXPECT_EQ(f.p.t_diast, 0.5);
    EXPECT_EQ(f.p.notch_decay, 7);
    EXPECT_EQ(f.p.notch_p_count, 0);
    EXPECT_EQ(f.p.notch_idx_count, 0);
    EXPECT_EQ(f.p.d_k, 0.5); // the steps before the reference pulse still run
    EXPECT_EQ(f.p.eject_len, 37);
}

TEST(PulseContour, WithoutDiastolicPressureTheSumStaysInSamples)
{
    ContourFixture f;
    f.p.p_d = 0;
    PulseContour(f.a, f.S, f.p);
    EXPECT_EQ(f.p.time_v, 150);
    EXPECT_EQ(f.p.notch_p_mean, 0);

    ContourFixture g;
    g.p.m_p = 0;
    g.p.t_diast = 0.5;
    PulseContour(g.a, g.S, g.p);
    EXPECT_EQ(g.p.eject_len, 0);
    EXPECT_EQ(g.p.t_diast, 0.5); // no rate: no diastole
}

TEST(PulseContour, EnvelopeRatioIsClamped)
{
    struct Case {
        int lower, upper;
        double expected;
    } cases[] = {{100, 200, 0.5}, {1, 100, 0.05}, {100, 0, 0.05}, {100, -5, 0.05}, {500, 2, 120}, {-10, 100, 0.05}};
    for (const Case& c : cases) {
        ContourFixture f;
        f.a.LowerRef = c.lower;
        f.a.UpperRef = c.upper;
        PulseContour(f.a, f.S, f.p);
        EXPECT_EQ(f.p.d_k, c.expected) << c.lower << "/" << c.upper;
    }

    // An analysis without pulse lists leaves d_k alone.
    ContourFixture f;
    f.a.Peaks = TIndex();
    f.p.d_k = 1.7;
    PulseContour(f.a, f.S, f.p);
    EXPECT_EQ(f.p.d_k, 1.7);
}

// A notch found within 7 samples of the peak is the peak's shoulder: the
// notch is put 15 samples after the peak, but the window index recorded is
// that of the flat sample found.
TEST(PulseContour, NotchCloseToThePeakMovesAfterIt)
{
    struct Case {
        int peakOffset; // from the foot; the flat sample is at foot + 30
        int expected;
    } cases[] = {{23, 38}, {22, 30}, {37, 52}, {38, 30}};
    for (const Case& c : cases) {
        ContourFixture f;
        const int foot = ContourFixture::foot(1);
        f.S.Set(foot + 10, 1000 + 5 * ((foot + 10) % 2)); // undo the regular peak
        f.setPeak(1, foot + c.peakOffset, 1500);
        f.p.eject_len = 37;
        EXPECT_EQ(EjectionTime(f.a, f.S, f.p, foot, 1), c.expected) << c.peakOffset;
        EXPECT_EQ(f.p.notch_idx_count, 1);
        EXPECT_EQ(f.p.notch_idx[0], 3) << c.peakOffset;
    }
}

} // namespace
} // namespace tv
