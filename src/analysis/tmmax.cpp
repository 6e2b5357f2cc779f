/*
 * Bounds-checked row lookup for a normative set, returning nullptr for a negative index or one
 * past the stored rows.
 */
#include "analysis/tmmax.h"

namespace tv {

TMMaxRow* TMMax::row(int i)
{
    if (i < 0 || static_cast<std::size_t>(i) >= Rows.size())
        return nullptr;
    return &Rows[static_cast<std::size_t>(i)];
}

const TMMaxRow* TMMax::row(int i) const
{
    if (i < 0 || static_cast<std::size_t>(i) >= Rows.size())
        return nullptr;
    return &Rows[static_cast<std::size_t>(i)];
}

} // namespace tv
