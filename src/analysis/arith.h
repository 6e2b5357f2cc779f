#pragma once

// Exact arithmetic shared by the analysis code. Stored measurements are
// re-analysed and compared with their stored points, so every rounding and
// division must give the same integers the system always gave:
//   Round  - half to even (std::nearbyint in the default rounding mode)
//   Trunc  - toward zero;  Floor - down
//   Div    - integer division truncating toward zero
// A division by zero is an exception of the analysis (AnalysisError); the
// oscillogram analysis turns it into its failure code -10, the index
// computation stops and keeps what it has computed so far.

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace tv {

class AnalysisError : public std::runtime_error {
public:
    explicit AnalysisError(const std::string& what) : std::runtime_error(what) {}
};

namespace detail {
inline int checkedToInt(double v, const char* op)
{
    // A value that does not fit a 32-bit integer raised in the original
    // arithmetic as well; never let it wrap silently.
    if (!std::isfinite(v) || v < static_cast<double>(std::numeric_limits<std::int32_t>::min())
        || v > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        throw AnalysisError(std::string(op) + ": value out of integer range");
    return static_cast<int>(v);
}
} // namespace detail

// Round half to even, to a 32-bit integer.
inline int Round(double x)
{
    return detail::checkedToInt(std::nearbyint(x), "Round");
}

// Round half to even, kept as a double (for values that may exceed int32).
inline double RoundReal(double x)
{
    if (!std::isfinite(x))
        throw AnalysisError("Round: not a finite value");
    return std::nearbyint(x);
}

inline int Trunc(double x)
{
    return detail::checkedToInt(std::trunc(x), "Trunc");
}

inline int Floor(double x)
{
    return detail::checkedToInt(std::floor(x), "Floor");
}

// Integer division truncating toward zero; zero divisor is an analysis exception.
inline int Div(int a, int b)
{
    if (b == 0)
        throw AnalysisError("integer division by zero");
    if (a == std::numeric_limits<int>::min() && b == -1)
        throw AnalysisError("integer division overflow");
    return a / b;
}

inline long long Div(long long a, long long b)
{
    if (b == 0)
        throw AnalysisError("integer division by zero");
    if (a == std::numeric_limits<long long>::min() && b == -1)
        throw AnalysisError("integer division overflow");
    return a / b;
}

// Remainder with the sign of the dividend (C++ %), checked like Div.
inline int Mod(int a, int b)
{
    if (b == 0)
        throw AnalysisError("integer division by zero");
    if (b == -1)
        return 0;
    return a % b;
}

// Real division; C++ would give infinity or NaN for a zero divisor, the
// analysis treats it as its exception.
inline double FDiv(double a, double b)
{
    if (b == 0.0)
        throw AnalysisError("real division by zero");
    return a / b;
}

// Narrow a 64-bit intermediate (sums of many samples) to int32, or raise.
inline int ToInt(long long v)
{
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        throw AnalysisError("integer overflow");
    return static_cast<int>(v);
}

} // namespace tv
