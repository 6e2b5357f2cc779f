#include "analysis/parametervalues.h"

namespace tv {

ParameterValues ParameterValuesOf(const MeasurementValues& m)
{
    // Same order and fields as the parameter table (its `field` column).
    return {m.maxk, m.mink, m.p_si, m.p_m, m.p_puls, m.v_izgn, m.p_break, m.m_p,
            m.mo, m.si, m.uo, m.ui, m.osv, m.mslj, m.r_e, m.omega,
            m.cpw, m.ccc, m.pref, m.f_upref, m.fs, m.ba};
}

} // namespace tv
