#include "analysis/hemodynamicindices.h"

#include "analysis/arith.h"
#include "analysis/finalpressure.h"

#include <cmath>

namespace tv {

namespace {

// The index formulas raise on what the system's arithmetic raised on: a root
// of a negative number, a fractional power of a negative base.
double Sqrt(double x)
{
    if (!(x >= 0.0))
        throw AnalysisError("square root of a negative value");
    return std::sqrt(x);
}

double Power(double base, double exponent)
{
    const double r = std::pow(base, exponent);
    if (!std::isfinite(r))
        throw AnalysisError("power out of range");
    return r;
}

// Output factor of the first year: the month of (today − birth) read as a
// date counted from 1899-12-30, December read as January, minus one.
double infantFactor(double today, double birthDate)
{
    int y = 0, m = 0, d = 0;
    CivilDate(Floor(today - birthDate), y, m, d);
    if (m == 12)
        m = 1;
    m -= 1;
    if (m < 4)
        return 0.7;
    switch (m) {
    case 4: return 0.8;
    case 5: return 0.82;
    case 6: return 0.86;
    case 7: return 0.92;
    default: return 1.0;
    }
}

} // namespace

double ProperMeanPressure(bool male, int age)
{
    if (male)
        return age >= 55 ? 90 : age >= 30 ? 85 : 80;
    return age >= 35 ? 85 : 80;
}

namespace {

void placeAuxiliaryPositions(MeasurementValues& p, const IndexInputs& in)
{
    if (!in.correctionRequest || !*in.correctionRequest)
        return;
    if (in.pressure) {
        const TIndex& P = *in.pressure;
        const int atEnd = P.Get(p.end_idx);
        if (!(atEnd == p.maxk && atEnd == p.mink)) {
            for (int i = 1; i <= P.Count - 2; ++i) {
                const int v = P.Get(i);
                if (v < p.mink)
                    p.start_idx = i;
                if (v < p.maxk)
                    p.end_idx = i;
            }
        }
    }
    *in.correctionRequest = false;
}

void functionalState(MeasurementValues& p, int A, double W, int H)
{
    const double fs = FDiv(700 - 2.6 * p.m_p - 2.5 * p.map_prop - 2.7 * A + 0.28 * W,
                           350 - 2.6 * A + 0.21 * H);
    p.fs = fs;
    p.h_age = Round(fs * 1000);
    p.fs = p.h_age / 1000;
    p.fs = RoundToStep(kFS, p.fs);
    p.fs_text = FunctionalStateText(p.fs);
    p.fs_text2.clear();
}

} // namespace

const char* FunctionalStateText(double fs)
{
    if (fs <= 0.375)
        return IndexText::FsLow;
    if (fs <= 0.525)
        return IndexText::FsBelowAverage;
    if (fs <= 0.675)
        return IndexText::FsAverage;
    if (fs <= 0.825)
        return IndexText::FsAboveAverage;
    return IndexText::FsHigh;
}

const char* AdaptationText(double L)
{
    if (L < 2.6)
        return IndexText::AdaptSatisfying;
    if (L <= 3.1)
        return IndexText::AdaptStress;
    if (L >= 3.2 && L <= 3.5)
        return IndexText::AdaptNotSatisfying;
    if (L > 3.5)
        return IndexText::AdaptShock;
    return "";
}

const char* RegulationText(int index)
{
    if (index > 110)
        return IndexText::RegVascular;
    if (index > 90)
        return IndexText::RegCardioVascular;
    if (index < 90)
        return IndexText::RegCardiac;
    return "";
}

void PrecapillaryState(MeasurementValues& p, const IndexInputs& in)
{
    p.spvr_act = 0;
    p.spvr_prop = 0;
    if (!(IsSexKnown(in.sex) && p.p_m > 0 && p.si > 0)) {
        p.precap_text.clear();
        return;
    }
    p.si = Round(p.si * 10) / 10.0;
    p.spvr_act = Round(p.p_m / p.si);
    p.spvr_prop = Round(p.map_prop / p.si);
    const double P = p.spvr_prop;
    p.precap_hi = Round(P + in.preCapVal * P / 100);
    p.precap_lo = Round(P - in.preCapVal * P / 100);
    p.precap_dev = 0;
    if (p.spvr_act >= p.precap_hi)
        p.precap_dev = Round(FDiv(p.spvr_act - p.precap_hi, p.precap_hi) * 100);
    else if (p.spvr_act <= p.precap_lo)
        p.precap_dev = Round(FDiv(p.spvr_act - p.precap_lo, p.precap_lo) * 100);
    if (std::fabs(p.precap_dev) <= in.preCapVal)
        p.precap_text = IndexText::PrecapNormal;
    else if (p.precap_dev > 0.99 * in.preCapVal)
        p.precap_text = IndexText::PrecapLessDilated;
    else
        p.precap_text = IndexText::PrecapMoreDilated;
}

namespace {

// The final pressures and, from the analysed ones, the pulse pressure and
// the pressure above the lateral point.
void finalPressures(MeasurementValues& p, const IndexInputs& in)
{
    if (p.m_p <= 0)
        p.m_p = 60;
    p.mink = Round(FinalDiastolicPressure(p.p_d));
    p.maxk = Round(FinalSystolicPressure(p.p_sy));
    placeAuxiliaryPositions(p, in);
    p.p_puls = p.p_si - p.p_d;
    p.p_break = p.p_sy - p.p_si;
}

// Age-and-weight coefficient of the ejection area factor (a fixed one without them).
double ejectionAreaCoefficient(double W, int A)
{
    const double e = 2.72;
    double c = 0;
    if (W > 0 && A > 0)
        c = (0.3566 - 0.133 * Power(e, -0.055 * W) - 0.093 * Power(e, -A / 35.33)
             - 0.09 * Power(e, -A / 24.55)) / 2.15;
    return c > 0 ? 0.0163 * c : 0.00155;
}

struct Wave {
    double speed = 0;    // pulse wave speed
    double velocity = 0; // blood-flow velocity
};

// Vascular compliance, the volume factor, the ejection area factor, and the
// wave speed and blood-flow velocity the output is computed from.
Wave vesselIndices(MeasurementValues& p, double Kds)
{
    p.amp_ratio = p.amp_ns != p.amp_m ? static_cast<double>(p.amp_ns) / (p.amp_m - p.amp_ns) : 0;

    p.ca = p.p_puls != 0 ? 7.14 * p.d_k / p.p_puls : 0;
    p.vol_factor = 0.554 / ((1 + p.d_k) * (1 + p.d_k));
    if (p.vol_factor < 0.005)
        p.vol_factor = 0.005;
    if (p.vol_factor > 2000)
        p.vol_factor = 2000;

    const double dsQuotient = Kds * p.p_si / (1 + p.d_k);
    if (dsQuotient > 0)
        p.ds = 1.128 * Sqrt(dsQuotient);

    Wave wave;
    if (p.d_k > 0.02 && p.p_puls > 0)
        wave.speed = 35.46 * Sqrt(p.p_puls / p.d_k);
    if (wave.speed > 0.02)
        wave.velocity = 361.8 * p.p_puls / wave.speed;
    p.omega = Round(wave.velocity);
    return wave;
}

// Cardiac output and stroke volume (also indexed to the body surface), the
// peripheral resistance and the pulse-wave velocity.
void cardiacOutput(MeasurementValues& p, int age, const IndexInputs& in, const Wave& wave)
{
    const StepTable& steps = in.steps;
    const double W = in.weight;
    const int H = in.height;

    double Q = 480 * wave.velocity * p.vol_factor;
    double bsa = BodySurfaceArea(W, H);
    p.bsa = bsa;
    Q = ScaleFlowToBodySurface(Q, bsa);

    p.mo = Q / 1000;
    if (p.rr_sd > 0.1)
        p.mo = p.mo * (1 - p.amp_deficit_mean);
    p.mo = ApplyOutputFactors(p.mo, p.p_m, age, IsMale(in.sex), in.birthDate, in.today);
    p.mo = RoundToStep(kCO, p.mo, steps);

    const double V = 1000 * p.mo / p.m_p;
    p.uo = RoundToStep(kSV, V, steps);
    p.ccc = p.p_puls > 0 ? RoundToStep(kSVC, V / p.p_puls, steps) : 0;

    p.pref = p.mo > 0 ? Round(p.p_m * 1333.0 * 60 / p.mo / 1000) : 0;
    p.cpw = Round(2.35 * wave.speed * 0.82);

    // The cardiac index is taken once more to tenths.
    bsa = BodySurfaceArea(W, H);
    if (bsa != 0) {
        p.si = RoundToStep(kCI, p.mo / bsa, steps);
        p.ui = RoundToStep(kSVI, V / bsa, steps);
    } else {
        p.si = 0;
        p.ui = 0;
    }
    p.precap_dev = Round(p.si * 10);
    p.si = p.precap_dev / 10;

    if (p.si != 0)
        p.f_upref = Round(p.p_m / p.si);
}

// Regulation type from the final diastolic pressure and the heart rate;
// exactly 90 keeps the previous text.
void regulationType(MeasurementValues& p)
{
    if (p.m_p > 0) {
        p.reg_index = Round(static_cast<double>(p.mink) / p.m_p * 100);
        if (const char* text = RegulationText(p.reg_index); *text)
            p.reg_text = text;
    } else {
        p.reg_index = 0;
        p.reg_text.clear();
    }
}

// Adaptation level; needs age, weight and height.
void adaptationLevel(MeasurementValues& p, int A, double W, int H)
{
    if (W * H * A > 0) {
        double L = 0.011 * p.m_p + 0.014 * p.maxk + 0.008 * p.mink + 0.014 * A + 0.009 * W - 0.009 * H - 0.27;
        L = Round(L * 10) / 10.0;
        p.adapt_level = L;
        if (const char* text = AdaptationText(L); *text)
            p.adapt_text = text;
    } else {
        p.adapt_level = 0;
        p.adapt_text.clear();
    }
}

// Compliance from the amplitude ratio; unchanged when it cannot be formed.
void complianceFromAmplitudes(MeasurementValues& p)
{
    if (p.amp_dia > 0 && p.amp_m > 0) {
        try {
            const double divisor = (Sqrt(static_cast<double>(p.amp_dia) / p.amp_m + 1) + 1)
                * (static_cast<double>(p.amp_m) / p.amp_dia) * (p.p_si - p.p_d);
            if (divisor != 0)
                p.ca1 = 100 / divisor;
        } catch (const AnalysisError&) {
            p.ca1 = 1;
        }
    }
}

// The hemodynamic and the biological age; needs the patient's weight.
void biologicalAge(MeasurementValues& p, int age, double W, IndexOutcome& out)
{
    if (p.pat_weight != 0 && p.mo > 0) {
        const double F = FDiv(1000 * p.mo, W);
        const double R = FDiv(p.p_m * 80000.0, F);
        const double H1 = 0.4 * F + 0.78 * R / 1000 - 79.4;
        p.h_age = H1;
        p.ba = ((p.p_m - 69.06) / 0.426 + H1 + age) / 3;
        out.hemodynamicAge = Round(H1);
        out.biologicalAge = Round(p.ba);
        out.patientAgesSet = true;
    }
}

// Ejection rate, power and energy ratio, from the pulse contour's ejection time.
void ejection(MeasurementValues& p, const StepTable& steps)
{
    if (p.time_v > 0 && p.time_v < 10 && p.mo > 0) {
        p.osv = RoundToStep(kVSS, Round(p.uo / p.time_v), steps);
        p.mslj = RoundToStep(kLVSP, p.p_m * p.osv * 13.6 * 9.8 * 0.00001 / 10, steps);
        p.r_e = RoundToStep(kEE, p.m_p * p.mslj * p.time_v / p.mo, steps);
    } else {
        p.osv = p.mslj = p.r_e = 0;
    }
}

void run(MeasurementValues& p, int age, const IndexInputs& in, IndexOutcome& out)
{
    const double W = in.weight;
    const int H = in.height;
    const int A = in.ageAt;

    finalPressures(p, in);
    const double Kds = ejectionAreaCoefficient(W, A);

    p.mo = p.si = p.uo = p.ui = p.ca = p.ccc = p.ds = 0;
    p.cpw = p.omega = p.pref = p.f_upref = p.w_upref = p.q_upref = 0;
    // Without an envelope ratio from the pulse contour the indices stay 0.
    if (p.d_k <= 0)
        return;

    const Wave wave = vesselIndices(p, Kds);
    cardiacOutput(p, age, in, wave);

    p.map_prop = ProperMeanPressure(IsMale(in.sex), A);
    PrecapillaryState(p, in);
    // The functional state's failure does not end the computation.
    try {
        functionalState(p, A, W, H);
    } catch (const AnalysisError&) {
    }
    regulationType(p);
    adaptationLevel(p, A, W, H);

    // The proper specific resistance and the actual one as percent of it.
    p.w_upref = Round(p.spvr_prop);
    p.q_upref = p.w_upref == 0 ? 0 : Round(static_cast<double>(p.f_upref) / p.w_upref * 100);

    complianceFromAmplitudes(p);
    biologicalAge(p, age, W, out);
    // The stored pulse pressure is the final one.
    p.p_puls = p.maxk - p.mink;
    ejection(p, in.steps);
}

} // namespace

double BodySurfaceArea(double weight, int height)
{
    if (weight <= 0)
        return 0;
    if (height == 0)
        return 0.107 * Power(weight, 0.666);
    return 0.007184 * Power(weight, 0.423) * Power(height, 0.725);
}

double ScaleFlowToBodySurface(double flow, double bsa)
{
    if (bsa > 2)
        return flow * bsa / 2;
    if (bsa > 0 && bsa < 1.8)
        return flow * bsa / 1.8;
    return flow;
}

double ApplyOutputFactors(double mo, int p_m, int age, bool male, double birthDate, double today)
{
    if (p_m < 70)
        mo = mo * 0.8;
    else if (p_m < 80)
        mo = mo * (0.8 + 0.15 * (p_m - 70) / 10);
    else
        mo = mo * 0.95;
    if (age >= 6 && age <= 12)
        mo = mo * 0.9;
    if (age >= 11 && age <= 17 && male)
        mo = mo * 1.1;
    if (age == 0 && birthDate > 0)
        mo = mo * infantFactor(today, birthDate);
    return mo;
}

double BodySurfaceArea(const IndexInputs& in)
{
    return BodySurfaceArea(in.weight, in.height);
}

IndexOutcome ComputeIndices(MeasurementValues& parm, int age, const IndexInputs& in)
{
    IndexOutcome out;
    try {
        run(parm, age, in, out);
    } catch (const AnalysisError&) {
        out.completed = false;
    }
    return out;
}

} // namespace tv
