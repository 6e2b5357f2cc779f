#include "analysis/parametervalues.h"

namespace tv {

ParameterValues ParameterValuesOf(const MeasurementValues& m)
{
    auto d = [](auto v) { return static_cast<double>(v); };
    // Same order and fields as the parameter table (its `field` column).
    return {d(m.maxk), d(m.mink), d(m.p_si), d(m.p_m), d(m.p_puls), d(m.v_izgn), d(m.p_break), d(m.m_p),
            m.mo, m.si, m.uo, m.ui, m.osv, m.mslj, m.r_e, d(m.omega),
            d(m.cpw), m.ccc, d(m.pref), d(m.f_upref), m.fs, m.ba};
}

} // namespace tv
