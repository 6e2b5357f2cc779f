#include "signalfileanalysis.h"

#include "jsonobject.h"

#include "analysis/indexpatient.h"
#include "analysis/measurementanalysis.h"
#include "device/signalcodec.h"

namespace tv {

namespace {

void loadSeries(TTrend& t, const std::vector<int32_t>& values)
{
    t.Create(static_cast<int>(values.size()));
    if (t.HasArray())
        t.Data.assign(values.begin(), values.end());
}

} // namespace

SignalFileResult AnalyzeSignalBytes(std::string_view bytes, const PatientOptions& opt)
{
    // The import path packs the pairs exactly as a recording is stored (the
    // last sample is never stored) and decodes them as a stored measurement
    // is read back; the oscillation is not renormalised.
    const std::vector<SamplePair> pairs = read_sga(bytes);
    const MdataSignal signal = decode_mdata(pack_mdata(pairs));

    SignalFileResult r;
    // A stored measurement whose four stored positions are 0: the computed
    // positions and pressures are written.
    r.values.d_m = opt.measured;
    r.values.pat_weight = opt.weight;
    r.values.pat_height = opt.height;
    // A stored record too long (or too short) to decode has no series: the
    // review window reports its samples as unreadable.
    if (!signal.decoded) {
        r.code = kSamplesUnreadable;
        return r;
    }
    TTrend S, P;
    loadSeries(S, signal.osc);
    loadSeries(P, signal.press);

    PatientBody body;
    body.birthDate = opt.birthDate;
    body.sex = opt.sex;
    body.weight = opt.weight;
    body.height = opt.height;
    // The patient's age as the patient record keeps it: whole years up to
    // today, not up to the measurement.
    const int age = opt.age >= 0 ? opt.age : WholeYears(body, opt.today);
    IndexInputs in = IndexInputs::FromPatient(body, opt.measured, opt.today, age);

    OscillogramSettings settings;
    int months = 0;
    AgeAt(body, opt.today, &months);
    if (age == 0 && body.birthDate > 0 && months >= 1 && months <= 12)
        settings.MinPoints = 500;

    OscillogramAnalysis analysis;
    r.code = AnalyzeMeasurement(analysis, S, P, r.values, settings, age, in).code;
    r.log = analysis.Log;
    return r;
}

std::string ResultJson(const SignalFileResult& r, std::string_view fileName)
{
    const MeasurementValues& v = r.values;
    JsonObject j;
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
