#pragma once

#include <vector>

namespace tv {

struct CurvePoint;

// Least-squares polynomial in x/100 through integer knots, solved from the
// normal equations by Gaussian elimination without row exchanges. A zero
// pivot before the last is a division by zero (AnalysisError); a last pivot
// that is not positive gives all coefficients 0.
std::vector<double> FitPolynomial(const std::vector<CurvePoint>& knots, int degree);

// The curve at integer x: each term c_k * (x/100)^k is rounded to an integer
// as it is added.
int EvaluatePolynomial(const std::vector<double>& coefficients, int x);

// The curve at every integer position from the first knot's x to the last
// knot's x (empty when the last lies before the first).
std::vector<CurvePoint> FitCurve(const std::vector<CurvePoint>& knots, int degree);

} // namespace tv
