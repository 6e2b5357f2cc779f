// The review window's playback sweep, stepped by hand instead of by its timer.
#include "screens/playbacksweep.h"

#include <gtest/gtest.h>

using namespace tv;

namespace {

constexpr int W = PlaybackSweep::kStripWidth;

TEST(PlaybackSweep, DrawsOneSamplePerStepScaledToTheSeriesRangeAndWrapsAtTheStripEdge)
{
    // A ramp from -50 to 949 over 1,000 samples: two and a half passes of the strip.
    std::vector<std::int32_t> ramp(1000);
    for (int i = 0; i < 1000; ++i)
        ramp[static_cast<std::size_t>(i)] = i - 50;
    PlaybackSweep sweep;
    sweep.start(ramp);
    ASSERT_TRUE(sweep.running());
    EXPECT_EQ(sweep.strip()[0], -1.0);

    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(sweep.step());
    EXPECT_EQ(sweep.position(), 3);
    EXPECT_EQ(sweep.column(), 3);
    EXPECT_DOUBLE_EQ(sweep.strip()[0], 0.0);  // the minimum at the bottom
    EXPECT_DOUBLE_EQ(sweep.strip()[2], 2.0 / 999);
    EXPECT_EQ(sweep.strip()[3], -1.0);        // not reached yet

    for (int i = 3; i < W + 10; ++i)
        ASSERT_TRUE(sweep.step());
    // The second pass has overwritten the first ten columns; the rest still show the first.
    EXPECT_EQ(sweep.column(), 10);
    EXPECT_DOUBLE_EQ(sweep.strip()[5], (W + 5) / 999.0);
    EXPECT_DOUBLE_EQ(sweep.strip()[10], 10 / 999.0);
    EXPECT_EQ(sweep.progressPercent(), 41);

    int steps = sweep.position();
    while (sweep.step())
        ++steps;
    EXPECT_EQ(steps, 1000);
    EXPECT_FALSE(sweep.running());
    EXPECT_EQ(sweep.progressPercent(), 100);
    // Sample 999 (the maximum) sits in column 999 % 400 = 199, at the top.
    EXPECT_DOUBLE_EQ(sweep.strip()[199], 1.0);
    EXPECT_FALSE(sweep.step());
    EXPECT_EQ(sweep.position(), 1000);
}

TEST(PlaybackSweep, FlatEmptyStoppedAndRestartedSeries)
{
    PlaybackSweep sweep;
    sweep.start({});
    EXPECT_FALSE(sweep.running());
    EXPECT_FALSE(sweep.step());
    EXPECT_EQ(sweep.progressPercent(), 0);

    sweep.start({7, 7, 7});
    ASSERT_TRUE(sweep.step());
    EXPECT_DOUBLE_EQ(sweep.strip()[0], 0.5);  // a flat series runs along the middle

    sweep.stop();
    EXPECT_FALSE(sweep.step());
    EXPECT_EQ(sweep.position(), 1);

    // A new start clears the strip of the previous pass.
    sweep.start({1, 2});
    EXPECT_TRUE(sweep.running());
    EXPECT_EQ(sweep.position(), 0);
    EXPECT_EQ(sweep.strip()[0], -1.0);
}

}  // namespace
