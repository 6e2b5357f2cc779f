#pragma once

#include "analysis/tindex.h"
#include "analysis/ttrend.h"

#include <algorithm>
#include <vector>

// Series built from literal values, shared by the tests of the series and of the analysis steps.
namespace tv::test {

inline TIndex make_index(const std::vector<int>& v)
{
    TIndex t(static_cast<int>(v.size()));
    for (std::size_t i = 0; i < v.size(); ++i)
        t.Set(static_cast<int>(i), v[i]);
    return t;
}

inline TTrend make_trend(const std::vector<int>& v)
{
    TTrend t(static_cast<int>(v.size()));
    for (std::size_t i = 0; i < v.size(); ++i)
        t.Set(static_cast<int>(i), v[i]);
    return t;
}

inline std::vector<int> values(const TIndex& t)
{
    return std::vector<int>(t.Data.begin(), t.Data.begin() + std::max(t.Count, 0));
}

}
