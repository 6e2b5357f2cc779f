/*
 * Fits a least-squares polynomial to integer knots and samples it at every integer x from the
 * first knot to the last. FitPolynomial builds and solves the normal equations, EvaluatePolynomial
 * sums rounded terms, and FitCurve joins the two. Both fitting and evaluation use x/100 in place
 * of x, so the coefficients only make sense to EvaluatePolynomial.
 */
#include "polynomialfit.h"

#include "arith.h"
#include "oscillogramanalysis.h"

namespace tv {

std::vector<double> FitPolynomial(const std::vector<CurvePoint>& knots, int degree)
{
    const int n = degree + 1;
    std::vector<std::vector<double>> a(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(n), 0.0));
    std::vector<double> b(static_cast<std::size_t>(n), 0.0);
    // Powers up to t^(2*degree) are needed, because a[r][c] sums t^(r+c) and the last diagonal
    // entry has r = c = degree.
    std::vector<double> pw(static_cast<std::size_t>(2 * degree + 1));
    for (const CurvePoint& k : knots) {
        const double t = k.x / 100.0;
        // Powers by repeated multiplication, as the fitted values depend on it.
        pw[0] = 1.0;
        for (std::size_t m = 1; m < pw.size(); ++m)
            pw[m] = pw[m - 1] * t;
        // Accumulates the normal equations for this knot: a[r][c] += t^(r+c) and b[r] += y * t^r.
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < n; ++c)
                a[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] += pw[static_cast<std::size_t>(r + c)];
            b[static_cast<std::size_t>(r)] += k.y * pw[static_cast<std::size_t>(r)];
        }
    }
    // Forward elimination in place, using each row's own diagonal as the pivot; b is reduced
    // alongside.
    for (int c = 0; c < n - 1; ++c) {
        const double pivot = a[static_cast<std::size_t>(c)][static_cast<std::size_t>(c)];
        for (int r = c + 1; r < n; ++r) {
            auto& row = a[static_cast<std::size_t>(r)];
            const auto& prow = a[static_cast<std::size_t>(c)];
            const double f = FDiv(row[static_cast<std::size_t>(c)], pivot);
            for (int cc = c; cc < n; ++cc)
                row[static_cast<std::size_t>(cc)] -= f * prow[static_cast<std::size_t>(cc)];
            b[static_cast<std::size_t>(r)] -= f * b[static_cast<std::size_t>(c)];
        }
    }
    std::vector<double> coef(static_cast<std::size_t>(n), 0.0);
    // The negated test also returns all zeros for a NaN last pivot.
    if (!(a[static_cast<std::size_t>(n - 1)][static_cast<std::size_t>(n - 1)] > 0.0))
        return coef;
    // Back substitution from the last coefficient upward.
    for (int r = n - 1; r >= 0; --r) {
        double s = b[static_cast<std::size_t>(r)];
        for (int cc = r + 1; cc < n; ++cc)
            s -= a[static_cast<std::size_t>(r)][static_cast<std::size_t>(cc)] * coef[static_cast<std::size_t>(cc)];
        coef[static_cast<std::size_t>(r)] = FDiv(s, a[static_cast<std::size_t>(r)][static_cast<std::size_t>(r)]);
    }
    return coef;
}

int EvaluatePolynomial(const std::vector<double>& coefficients, int x)
{
    const double t = x / 100.0;
    double p = 1.0;
    long long v = 0;
    // Each term is rounded before it is added. Coefficients {0.6, 0.6} at x = 100 give 1 + 1 = 2,
    // where the unrounded sum 1.2 would round to 1.
    for (double c : coefficients) {
        v += Round(c * p);
        p *= t;
    }
    return ToInt(v);
}

std::vector<CurvePoint> FitCurve(const std::vector<CurvePoint>& knots, int degree)
{
    std::vector<CurvePoint> curve;
    // An empty knot list yields an empty curve without any fitting.
    if (knots.empty())
        return curve;
    const std::vector<double> coef = FitPolynomial(knots, degree);
    // Only the first and last knots set the range; the knots are not sorted here.
    const int x0 = knots.front().x;
    const int x1 = knots.back().x;
    if (x1 >= x0)
        curve.reserve(static_cast<std::size_t>(x1 - x0 + 1));
    for (int x = x0; x <= x1; ++x)
        curve.push_back({x, EvaluatePolynomial(coef, x)});
    return curve;
}

} // namespace tv
