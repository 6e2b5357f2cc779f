/*
 * Turns one SignalFileResult into a single JSON object string: the file name first when one is
 * given, then the result code, every pressure, index and text of its MeasurementValues under its
 * short field name, and the analysis log last. The single-file path of the analyzer calls it
 * without a name and the batch path passes each file's name.
 */
#include "signalfileanalysis.h"

#include "jsonobject.h"

namespace tv {

std::string ResultJson(const SignalFileResult& r, std::string_view fileName)
{
    const MeasurementValues& v = r.values;
    JsonObject j;
    // An empty name, as in single-file mode, leaves the file key out entirely.
    if (!fileName.empty())
        j.add("file", fileName);
    j.add("code", r.code);
    j.add("p_dk", v.p_dk);
    j.add("p_mk", v.p_mk);
    j.add("p_sik", v.p_sik);
    j.add("p_syk", v.p_syk);
    j.add("p_d", v.p_d);
    j.add("p_m", v.p_m);
    j.add("p_si", v.p_si);
    j.add("p_sy", v.p_sy);
    j.add("mink", v.mink);
    j.add("maxk", v.maxk);
    j.add("m_p", v.m_p);
    j.add("amp_ns", v.amp_ns);
    j.add("amp_m", v.amp_m);
    j.add("period", v.period);
    j.add("rr_sd", v.rr_sd);
    j.add("v_izgn", v.v_izgn);
    j.add("d_k", v.d_k);
    j.add("time_v", v.time_v);
    j.add("mo", v.mo);
    j.add("si", v.si);
    j.add("uo", v.uo);
    j.add("ui", v.ui);
    j.add("ca", v.ca);
    j.add("ca1", v.ca1);
    j.add("ccc", v.ccc);
    j.add("pref", v.pref);
    j.add("f_upref", v.f_upref);
    j.add("w_upref", v.w_upref);
    j.add("q_upref", v.q_upref);
    j.add("cpw", v.cpw);
    j.add("omega", v.omega);
    j.add("ds", v.ds);
    j.add("fs", v.fs);
    j.add("osv", v.osv);
    j.add("mslj", v.mslj);
    j.add("r_e", v.r_e);
    j.add("ba", v.ba);
    j.add("p_puls", v.p_puls);
    j.add("p_break", v.p_break);
    j.add("bsa", v.bsa);
    j.add("fs_text", v.fs_text);
    j.add("reg_text", v.reg_text);
    j.add("adapt_text", v.adapt_text);
    j.add("precap_text", v.precap_text);
    j.add("log", r.log);
    return j.str();
}

} // namespace tv
