/*
 * Builds the frequency table of one parameter's values for the normality check. Classes start at
 * the minimum and are spaced one rounded width apart. Each class gets its observed count, the
 * count a normal distribution with the values' mean and the request's sigma would give, and
 * running totals of both. The largest gap between those totals gives the Kolmogorov criterion.
 * Empty input, fewer than two classes, a non-positive sigma, a zero width or no spread return
 * early with ok false.
 */
#include "analysis/distribution.h"

#include "analysis/arith.h"
#include "analysis/roundtostep.h"

#include <algorithm>
#include <cmath>

namespace tv {

double NormalCdf(double z)
{
    return 0.5 * std::erfc(-z / std::sqrt(2.0));
}

DistributionResult ComputeDistribution(const DistributionRequest& rq)
{
    DistributionResult r;
    const std::vector<double>& v = rq.values;
    r.n = static_cast<int>(v.size());
    if (v.empty() || rq.classes < 2 || !(rq.sigma > 0))
        return r;
    const double n = r.n;
    r.min = *std::min_element(v.begin(), v.end());
    r.max = *std::max_element(v.begin(), v.end());
    double sum = 0;
    for (const double x : v)
        sum += x;
    r.mean = sum / n;
    r.width = RoundToStep(rq.parameter, (r.max - r.min) / (rq.classes - 1));
    if (!(r.width > 0))
        return r;

    const auto k = static_cast<std::size_t>(rq.classes);
    r.observed.assign(k, 0);
    for (const double x : v) {
        // A value goes to the nearest class, with halves rounding to even. For min 100 and width
        // 10, 105 gives 0.5 and lands in class 0. The clamp is needed because the step-rounded
        // width can place the maximum past class k−1.
        const double j = std::nearbyint((x - r.min) / r.width);
        ++r.observed[static_cast<std::size_t>(std::clamp(j, 0.0, double(k - 1)))];
    }

    double m2 = 0, m3 = 0, m4 = 0;
    for (const double x : v) {
        const double d = x - r.mean;
        m2 += d * d;
        m3 += d * d * d;
        m4 += d * d * d * d;
    }
    m2 /= n;
    m3 /= n;
    m4 /= n;
    if (!(m2 > 0))
        return r;
    r.deviation = std::sqrt(m2);
    r.skew = m3 / (m2 * r.deviation);
    r.excess = m4 / (m2 * m2) - 3;

    int cumObserved = 0;
    double cumExpected = 0, d = 0;
    for (std::size_t j = 0; j < k; ++j) {
        const double value = r.min + static_cast<double>(j) * r.width;
        const double z = (value - r.mean) / rq.sigma;
        // 0.39894 is about 1/sqrt(2π). The expected count is the normal density at the class value
        // times n·width/sigma.
        const double e = n * r.width / rq.sigma * 0.39894 * std::exp(-z * z / 2);
        r.classValue.push_back(value);
        r.expected.push_back(e);
        r.expectedRounded.push_back(static_cast<int>(std::nearbyint(e)));
        cumObserved += r.observed[j];
        cumExpected += e;
        r.cumulativeObserved.push_back(cumObserved);
        r.cumulativeExpected.push_back(cumExpected);
        d = std::max(d, std::fabs(cumObserved / n - cumExpected / n));
    }
    // D is the largest gap between the observed and expected cumulative shares; the result is kept
    // to hundredths.
    r.kolmogorov = std::nearbyint(std::sqrt(n) * d * 100) / 100;
    const double share = NormalCdf((rq.till - r.mean) / rq.sigma) - NormalCdf((rq.from - r.mean) / rq.sigma);
    r.percentInInterval = std::max(0, static_cast<int>(std::nearbyint(share * 100)));
    r.ok = true;
    return r;
}

} // namespace tv
