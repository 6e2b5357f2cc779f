#include "device/rmid.h"

#include <algorithm>

namespace tv {

void Rmid::init(int size, int32_t fill)
{
    // A ring of one slot would divide by zero on every push.
    m_size = std::max(size, 2);
    m_ring.assign(static_cast<std::size_t>(m_size), fill);
    m_pos = 0;
    m_mean = fill;
}

} // namespace tv
