#include "screens/signalfileanalysis.h"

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
    return AnalyzeSignalPairs(read_sga(bytes), opt);
}

SignalFileResult AnalyzeSignalPairs(const std::vector<SamplePair>& pairs, const PatientOptions& opt)
{
    // The import path packs the pairs exactly as a recording is stored (the
    // last sample is never stored) and decodes them as a stored measurement
    // is read back; the oscillation is not renormalised.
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
    r.pressureMax = P.Max;
    return r;
}

} // namespace tv
