#pragma once

// How the values of one parameter are distributed: classes of equal width, the moments,
// skew and excess, the counts a normal distribution of the same mean and deviation would
// give, the Kolmogorov criterion and the share expected inside an interval.

#include <vector>

namespace tv {

struct DistributionRequest {
    std::vector<double> values; // the statistics array's values of the parameter
    double sigma = 0;           // the statistics record's standard deviation
    int parameter = 0;          // for the class width's step
    int classes = 0;            // k
    double from = 0, till = 0;  // the interval
};

struct DistributionResult {
    bool ok = false; // false: the calculation failed (k below 2, no spread, no values)
    int n = 0;
    double min = 0, max = 0, mean = 0;
    double width = 0;                    // class width, rounded to the parameter's step
    std::vector<double> classValue;      // min + j * width
    std::vector<int> observed;           // values counted in class j
    std::vector<double> expected;        // normal-distribution count of class j
    std::vector<int> expectedRounded;
    std::vector<int> cumulativeObserved;
    std::vector<double> cumulativeExpected;
    double deviation = 0; // population standard deviation of the values
    double skew = 0;
    double excess = 0;    // kurtosis - 3
    double kolmogorov = 0; // K = sqrt(n) * D, to 0.01
    int percentInInterval = 0;
    bool normal() const { return kolmogorov < 1.36; }
};

DistributionResult ComputeDistribution(const DistributionRequest& request);

// The standard normal distribution function.
double NormalCdf(double z);

} // namespace tv
