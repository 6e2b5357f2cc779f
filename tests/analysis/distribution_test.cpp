/*
 * Checks ComputeDistribution, which groups the values of a DistributionRequest into classes and
 * sets them against the counts a normal curve with the given sigma predicts. It also reports the
 * moments, a Kolmogorov statistic and the curve's share inside from..till. Symmetric supplies one
 * fixed nine-value set whose numbers were worked by hand; the other tests vary its class count,
 * interval or values.
 */
#include "analysis/distribution.h"
#include "analysis/parametertable.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

// Symmetric values 10 .. 50 (mean 30, sigma 11.547) in five classes of width 10: worked out
// by hand, expected counts n * w / sigma * 0.39894 * exp(-z^2 / 2).
DistributionRequest Symmetric(int classes, double from, double till)
{
    DistributionRequest rq;
    rq.values = {10, 20, 20, 30, 30, 30, 40, 40, 50};
    // sigma is taken as given, not computed; 11.547005 is the population deviation of these
    // values, sqrt(1200 / 9).
    rq.sigma = 11.547005;
    rq.parameter = kSBP;
    rq.classes = classes;
    rq.from = from;
    rq.till = till;
    return rq;
}

TEST(Distribution, ClassesMomentsAndCriterionOfASymmetricSet)
{
    const DistributionResult r = ComputeDistribution(Symmetric(5, 30 - 11.547005, 30 + 11.547005));
    ASSERT_TRUE(r.ok);
    // Class centres run from the minimum to the maximum, so the width is (50 - 10) / (5 - 1) = 10.
    EXPECT_DOUBLE_EQ(r.width, 10);
    EXPECT_EQ(r.classValue, (std::vector<double>{10, 20, 30, 40, 50}));
    EXPECT_EQ(r.observed, (std::vector<int>{1, 2, 3, 2, 1}));
    EXPECT_EQ(r.expectedRounded, (std::vector<int>{1, 2, 3, 2, 1}));
    // For the first class z = (10 - 30) / 11.547 = -1.732, and 9 × 10 / 11.547 × 0.39894 ×
    // exp(-1.5) gives 0.6938. At the mean exp(0) = 1 gives 3.1094.
    EXPECT_NEAR(r.expected[0], 0.693808, 1e-5);
    EXPECT_NEAR(r.expected[2], 3.109430, 1e-5);
    EXPECT_EQ(r.cumulativeObserved.back(), 9);
    EXPECT_NEAR(r.skew, 0, 1e-12);
    // The fourth moment 360000 / 9 = 40000 over sigma^4 = 17777.8 gives 2.25; minus 3 leaves
    // -0.75.
    EXPECT_NEAR(r.excess, -0.75, 1e-12);
    // 0.102 comes out as 0.10, so the statistic is kept to two decimals.
    EXPECT_DOUBLE_EQ(r.kolmogorov, 0.10); // sqrt(9) * 0.034021
    EXPECT_TRUE(r.normal());
    // 68 is the curve's share within one sigma, not the 7 of 9 values that lie inside, so the
    // percent comes from the fitted curve.
    EXPECT_EQ(r.percentInInterval, 68); // mean +- sigma
}

TEST(Distribution, FailuresAndTheEdgesOfTheInterval)
{
    struct Case {
        const char* name;
        DistributionRequest rq;
        bool ok;
        int percent;
    };
    DistributionRequest equal = Symmetric(5, 0, 100);
    equal.values.assign(4, 120);
    equal.sigma = 0;
    DistributionRequest none = Symmetric(5, 0, 100);
    none.values.clear();
    // Fewer than two classes, a zero sigma or no values fail, and a failed result reports 0
    // percent.
    const Case cases[] = {
        {"k = 0", Symmetric(0, 0, 100), false, 0},
        {"k = 1", Symmetric(1, 0, 100), false, 0},
        {"all values equal", equal, false, 0},
        {"no values", none, false, 0},
        // Entirely above the maximum: small, and the reversed interval never negative.
        {"above the maximum", Symmetric(5, 60, 70), true, 0},
        {"reversed interval", Symmetric(5, 70, 60), true, 0},
        {"everything", Symmetric(5, -1000, 1000), true, 100},
    };
    for (const Case& c : cases) {
        const DistributionResult r = ComputeDistribution(c.rq);
        EXPECT_EQ(r.ok, c.ok) << c.name;
        EXPECT_EQ(r.percentInInterval, c.percent) << c.name;
    }
}

TEST(Distribution, SkewedValuesLeanToTheHighs)
{
    DistributionRequest rq = Symmetric(4, 0, 100);
    rq.values = {100, 100, 100, 100, 100, 101, 102, 110, 130};
    rq.sigma = 9.6;
    const DistributionResult r = ComputeDistribution(rq);
    ASSERT_TRUE(r.ok);
    EXPECT_DOUBLE_EQ(r.width, 10); // 30 / 3
    // Classes of width 10 are centred on 100, 110, 120 and 130. Seven values fall in 95..105, and
    // none falls near 120.
    EXPECT_EQ(r.observed, (std::vector<int>{7, 1, 0, 1}));
    EXPECT_GT(r.skew, 1);
    EXPECT_GT(r.excess, 0.4);
    EXPECT_DOUBLE_EQ(r.kolmogorov, 1.23); // sqrt(9) * 0.410621
    EXPECT_TRUE(r.normal());

    // Twenty equal values and one far above: the criterion says the difference is significant.
    rq.values.assign(20, 100);
    rq.values.push_back(130);
    rq.sigma = 6.388766;
    const DistributionResult lopsided = ComputeDistribution(rq);
    ASSERT_TRUE(lopsided.ok);
    EXPECT_DOUBLE_EQ(lopsided.kolmogorov, 1.57); // sqrt(21) * 0.343359
    // Taken with the case above, 1.23 counts as normal and 1.57 does not.
    EXPECT_FALSE(lopsided.normal());
}

} // namespace
} // namespace tv
