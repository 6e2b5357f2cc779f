#pragma once

#include <cmath>
#include <cstdint>

namespace tv::devsim {

// A small seeded generator (splitmix64) with its own uniform and normal draws, so that a
// seed gives the same patient on every standard library, not only on this one.
class Rng
{
public:
    explicit Rng(std::uint64_t seed = 1) : m_state(seed) {}

    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    // Uniform in [0, 1).
    double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }

    double normal(double mean = 0.0, double sd = 1.0)
    {
        if (m_haveSpare) {
            m_haveSpare = false;
            return mean + sd * m_spare;
        }
        double u1 = uniform();
        while (u1 <= 1e-300)
            u1 = uniform();
        const double u2 = uniform();
        const double r = std::sqrt(-2.0 * std::log(u1));
        m_spare = r * std::sin(2.0 * M_PI * u2);
        m_haveSpare = true;
        return mean + sd * r * std::cos(2.0 * M_PI * u2);
    }

private:
    std::uint64_t m_state;
    double m_spare = 0.0;
    bool m_haveSpare = false;
};

} // namespace tv::devsim
