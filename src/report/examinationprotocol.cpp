/*
 * Turns a ProtocolInput into the texts of a ProtocolContent; nothing is painted and no state is
 * kept between calls. protocol_header fills only the requisites, the patient block and the period.
 * build_protocol does the same, then either lays out the dynamic comparison or, for the single and
 * averaged forms, takes one measurement's values or the means. It judges those values against a
 * normative set fitted to the patient and writes the result rows, the normative note and the
 * conclusions. protocol_texts flattens a finished content into its non-empty captions in page
 * order.
 */
#include "report/examinationprotocol.h"

#include "analysis/analysisrules.h"
#include "analysis/arith.h"
#include "analysis/hemodynamicindices.h"
#include "analysis/indexpatient.h"
#include "analysis/normativeassessment.h"
#include "analysis/normativesetfile.h"
#include "analysis/normativesetfolder.h"
#include "analysis/parametervalues.h"
#include "analysis/roundtostep.h"
#include "analysis/treatmentscheme.h"
#include "core/pediatricranges.h"
#include "core/translation.h"
#include "report/protocolrules.h"
#include "screens/reviewlogic.h"

#include <cmath>

namespace tv {

namespace {

// The resting set's name: it names the set inside the system/minmax folder and is compared with
// the chosen set name to decide whether the resting blood-pressure classes apply.
const QString kRestingSet = QStringLiteral("В покое");
// The dynamic protocol compares the parameters before the functional state and biological age.
constexpr int kDynamicParameters = 20;
// Compared with the loaded set's StateName, so a set whose file declares this state counts as
// resting under whatever name it was chosen by.
const char* const kRestingState = "While in rest";

// An inclusive range of parameter indices printed under one title; rows are walked from first to
// last in index order.
struct SectionSpec {
    const char* title;
    int first, last; // parameter indices
};
constexpr std::array<SectionSpec, 3> kSections{{
    {TV_TR_NOOP("Arterial Blood Pressure"), kSBP, kBPstr},
    {TV_TR_NOOP("Cardiac Activity"), kHR, kEE},
    {TV_TR_NOOP("Vascular parameters"), kBFV, kSPVR},
}};

// Section titles and field captions are kept untranslated and pass through here when a row or
// field is built.
QString tr(const char* text)
{
    return translate(text);
}

QString tr_std(const std::string& text)
{
    return translate(QString::fromStdString(text));
}

// An invalid day number gives an empty string, so period_text sees two invalid days as the same
// day.
QString date_text(double dayNumber)
{
    const QDate d = date_of_day_number(dayNumber);
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

// The value is rounded to the parameter's step and printed with as many decimals as that step has.
QString number(int parameter, double v)
{
    return QString::number(RoundToStep(parameter, v), 'f', StepDecimals(Parameter(parameter).step));
}

// The statistics' mean: every value rounded to its step first, a missing value counted as 0.
ParameterValues mean_values(const QList<TParm>& list)
{
    // An empty list gives all zeros rather than dividing by zero.
    ParameterValues mean{};
    if (list.isEmpty())
        return mean;
    for (const TParm& m : list) {
        const ParameterValues v = ParameterValuesOf(m);
        for (int i = 0; i < kParameterCount; ++i)
            mean[static_cast<std::size_t>(i)] += RoundToStep(i, v[static_cast<std::size_t>(i)]);
    }
    for (double& v : mean)
        v /= list.size();
    return mean;
}

// Takes a plain function pointer, so only captureless lambdas fit; an empty list gives 0.
double mean_of(const QList<TParm>& list, double (*field)(const TParm&))
{
    double sum = 0;
    for (const TParm& m : list)
        sum += field(m);
    return list.isEmpty() ? 0 : sum / list.size();
}

// A piece of the conclusion with its closing ". " (a text that ends in its own full stop,
// "Hypertension I deg.", keeps it).
QString sentence(const QString& text)
{
    // For example, "Normal" becomes "Normal. ".
    return text + (text.endsWith(QLatin1Char('.')) ? QStringLiteral(" ") : QStringLiteral(". "));
}

QString bp_text(double s, double d)
{
    return QString::number(Round(s)) + QLatin1Char('/') + QString::number(Round(d));
}

// The patient block of the common header, each field only when its option is on.
void patient_fields(const ProtocolInput& in, const PatientBody& body, double measured, ProtocolContent& c)
{
    // With several patients the block stays empty, whatever the options say.
    if (in.severalPatients)
        return;
    const TPatient& p = in.patient;
    const ProtocolOptions& f = in.flags;
    // Blank values are dropped and kept values are trimmed, so even the name is omitted when it is
    // empty.
    auto add = [&](const char* caption, const QString& value) {
        if (!value.trimmed().isEmpty())
            c.patientFields.append({tr(caption), value.trimmed()});
    };
    add(TV_TR_NOOP("Name"), p.namp);
    if (f.on(ProtocolOptions::Document))
        add(TV_TR_NOOP("Document"), p.ncart);
    if (f.on(ProtocolOptions::Division))
        add(TV_TR_NOOP("Division"), p.divfld);
    // Gender needs no option; it is shown whenever the sex is recognised.
    if (IsSexKnown(p.sex.toStdString()))
        add(TV_TR_NOOP("Gender"), IsMale(p.sex.toStdString()) ? tr("Male") : tr("Female"));
    // Age needs both its option and a birth date; height and weight below are shown whenever they
    // are positive at the measured day.
    if (f.on(ProtocolOptions::Age) && body.birthDate > 0)
        add(TV_TR_NOOP("Age"), QString::number(AgeAt(body, measured)));
    if (const int h = HeightAt(body, measured); h > 0)
        add(TV_TR_NOOP("Height"), QString::number(h) + QLatin1Char(' ') + tr("cm"));
    if (const double w = WeightAt(body, measured); w > 0)
        add(TV_TR_NOOP("Weight"), QString::number(w) + QLatin1Char(' ') + tr("kg"));
    if (f.on(ProtocolOptions::Information))
        add(TV_TR_NOOP("Information"), p.notes);
    if (f.on(ProtocolOptions::Diagnosis))
        add(TV_TR_NOOP("Diagnosis"), p.diagnoz);
    if (f.on(ProtocolOptions::DiseaseCode))
        add(TV_TR_NOOP("Disease code"), p.icdfld);
    if (f.on(ProtocolOptions::Category))
        add(TV_TR_NOOP("Category"), p.catfld);
    if (f.on(ProtocolOptions::Queue))
        add(TV_TR_NOOP("Queue"), p.quefld);
    if (f.on(ProtocolOptions::Conditions)) {
        // Distinct trimmed conditions in measurement order; when none remain the empty join makes
        // add skip the field.
        QStringList conditions;
        for (const TParm& m : in.measurements)
            if (!m.cond.trimmed().isEmpty() && !conditions.contains(m.cond.trimmed()))
                conditions << m.cond.trimmed();
        add(TV_TR_NOOP("Conditions"), conditions.join(QStringLiteral("; ")));
    }
}

QString period_text(const QList<TParm>& list)
{
    if (list.isEmpty())
        return {};
    const TParm& first = list.first();
    const TParm& last = list.last();
    const QString n = QString::number(list.size());
    // Several measurements on one day give "dd.MM.yyyy total: n"; a single measurement still gets
    // the full "From … till … total: 1" form.
    if (date_text(first.d_m) == date_text(last.d_m) && list.size() > 1)
        return date_text(first.d_m) + tr(" total: ") + n;
    return tr("From ") + date_text(first.d_m) + QLatin1Char(' ') + first.time + tr(" till ") + date_text(last.d_m)
        + QLatin1Char(' ') + last.time + tr(" total: ") + n;
}

// The base and each compared measurement, parameter by parameter, with the change from the
// base in percent.
void build_dynamic(const ProtocolInput& in, ProtocolContent& c)
{
    c.period = period_text(in.measurements);
    // A zero base value prints as "*", not as a number.
    for (int i = 0; i < kDynamicParameters; ++i)
        c.baseValues[static_cast<std::size_t>(i)] = in.base[static_cast<std::size_t>(i)] == 0
            ? QStringLiteral("*")
            : number(i, in.base[static_cast<std::size_t>(i)]);
    int k = 0;
    for (const TParm& m : in.measurements) {
        DynamicColumn col;
        col.date = date_text(m.d_m);
        col.time = m.time;
        const ParameterValues v = ParameterValuesOf(m);
        for (int i = 0; i < kDynamicParameters; ++i) {
            const auto at = static_cast<std::size_t>(i);
            // The change is computed only when both the base and the value are non-zero, from the
            // rounded value against the unrounded base. Base 120 and value 126 give (126 - 120) /
            // 120 * 100 = 5.0, shown as "+5.0 %". Value 114 gives "-5.0 %", and a zero change
            // shows "0.0 %" without a sign.
            col.value[at] = v[at] == 0 ? QStringLiteral("*") : number(i, v[at]);
            const double base = in.base[at];
            if (base != 0 && v[at] != 0) {
                const double change = (RoundToStep(i, v[at]) - base) / base * 100;
                col.change[at] = (change > 0 ? QStringLiteral("+") : QString()) + QString::number(change, 'f', 1)
                    + QStringLiteral(" %");
            }
        }
        c.dynamicColumns.append(col);
        ++k;
        // One line per compared measurement, so that the numbers match the columns even
        // when some have no conditions.
        c.conditionsLines << QStringLiteral(" ") + QString::number(k) + QStringLiteral(" - ") + m.cond.trimmed();
    }
    c.schemeLines = in.schemeLines;
}

// The requisites' texts every report starts and ends with.
void fill_requisites(const ProtocolInput& in, ProtocolContent& c)
{
    // printedOn comes from in.today, not from the measurements.
    c.kind = in.kind;
    c.institution = in.reqs.nm;
    c.division = in.reqs.divnm;
    c.title = in.reqs.docnm;
    c.method = in.reqs.inm;
    c.doctor = in.reqs.doctnm;
    c.address = in.reqs.addr;
    c.printedOn = in.today.toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

ProtocolContent protocol_header(const ProtocolInput& in)
{
    ProtocolContent c;
    fill_requisites(in, c);
    // Age, height and weight are taken at the last measurement's day, or at today when there are
    // none.
    const double measured = in.measurements.isEmpty() ? day_number(in.today) : in.measurements.last().d_m;
    patient_fields(in, patient_body(in.patient), measured, c);
    c.period = period_text(in.measurements);
    return c;
}

ProtocolContent build_protocol(const ProtocolInput& in)
{
    ProtocolContent c;
    fill_requisites(in, c);
    const TOptionData& opt = in.options;
    const ProtocolOptions& flags = in.flags;
    // Without measurements only the requisites are filled; unlike protocol_header, no patient
    // block or period is added.
    if (in.measurements.isEmpty())
        return c;

    const PatientBody body = patient_body(in.patient);
    const TParm& last = in.measurements.last();
    const double measured = last.d_m;
    int age = AgeAt(body, measured);
    const bool ageKnown = body.birthDate > 0;
    const double weight = WeightAt(body, measured);
    const int height = HeightAt(body, measured);
    const std::string sex = in.patient.sex.toStdString();
    // Filled before the dynamic branch, so the dynamic form carries the patient block too.
    patient_fields(in, body, measured, c);

    if (in.kind == ProtocolKind::Dynamic) {
        build_dynamic(in, c);
        return c;
    }

    const bool single = in.kind == ProtocolKind::Single;
    // The single form uses the last measurement in list order; the averaged form uses the
    // step-rounded means of all of them.
    const ParameterValues values = single ? ParameterValuesOf(last) : mean_values(in.measurements);
    if (single) {
        c.date = date_text(last.d_m);
        c.time = last.time;
        c.bp = bp_text(values[kSBP], values[kDBP]);
        c.manuallyCorrected = last.prz_k;
        c.doctorConclusion = last.add3.trimmed();
    } else {
        c.period = period_text(in.measurements);
    }

    // The normative set, fitted to the patient.
    const QString setName = in.normativeSet.isEmpty() ? opt.minmaxfile : in.normativeSet;
    const NormativeSetFolder folder((opt.programFolder + QStringLiteral("system/minmax")).toStdString(),
                                    kRestingSet.toStdString());
    TMMax set;
    LoadNormativeSet(set, folder.rangesFile(setName.toStdString()), folder.factoryFile());
    // Without a set (a damaged installation) the values are still printed, unjudged.
    if (set.Rows.size() < static_cast<std::size_t>(kParameterCount))
        set.Rows.resize(static_cast<std::size_t>(kParameterCount));
    // A positive proper mean pressure stored with a single measurement is reused; otherwise it is
    // computed from sex and age.
    const double mapProper = single && last.map_prop > 0 ? last.map_prop : ProperMeanPressure(IsMale(sex), age);
    if (flags.on(ProtocolOptions::ActualCoSvMap))
        AdaptSetToPatient(set, BodySurfaceArea(weight, height), mapProper);
    if (flags.on(ProtocolOptions::ActualSvr))
        AdaptResistanceRanges(set, values[kCO], values[kCI]);

    std::string ageGroupNote;
    // Sex is encoded as 1 for male and 0 otherwise; an unrecognised sex therefore counts as 0
    // here.
    const PediatricChild child{age, ageKnown, IsMale(sex) ? 1 : 0, static_cast<double>(height)};
    const bool pediatric = pediatric_ranges_apply(opt, child);
    // The returned class is trimmed; the age-group note is filled through the pointer and used in
    // the normative note below.
    c.percentileClass = QString::fromStdString(apply_pediatric_ranges(set, opt, folder.dir(), setName.toStdString(), child,
                                                                      1, values[kSBP], values[kDBP], &ageGroupNote))
                            .trimmed();

    // The result rows.
    c.estimationShown = opt.est_on == 1;
    const bool resting = set.StateName == kRestingState || setName == kRestingSet;
    // The proper specific resistance and its band, from the patient's data.
    MeasurementValues precap;
    // PrecapillaryState fills spvr_prop, precap_lo, precap_hi and precap_text in this struct; the
    // SPVR row and the averaged conclusion read them.
    precap.p_m = Round(values[kMAP]);
    precap.si = values[kCI];
    precap.map_prop = mapProper;
    IndexInputs precapIn;
    precapIn.sex = sex;
    precapIn.preCapVal = opt.PreCapVal;
    PrecapillaryState(precap, precapIn);
    for (const SectionSpec& spec : kSections) {
        ProtocolSection section;
        section.title = tr(spec.title);
        for (int i = spec.first; i <= spec.last; ++i) {
            // Rows missing from the set or not marked Shown are skipped; the row number counts
            // only the appended rows, so numbering stays consecutive.
            TMMaxRow* row = set.row(i);
            if (!row || row->Shown != 1)
                continue;
            const double v = values[static_cast<std::size_t>(i)];
            ProtocolRow r;
            r.parameter = i;
            r.number = static_cast<int>(section.rows.size()) + 1;
            r.name = tr_std(std::string(Parameter(i).name));
            r.unit = unit_text(i);
            r.actual = actual_text(i, v, row->Min, ageKnown);
            double low = row->Min, high = row->Max;
            // With a proper specific resistance, SPVR is judged against its own band and its due
            // text reads like "value ±PreCapVal%".
            if (i == kSPVR && precap.spvr_prop > 0) {
                low = precap.precap_lo;
                high = precap.precap_hi;
                r.due = QString::number(precap.spvr_prop) + QStringLiteral(" ±") + QString::number(opt.PreCapVal)
                    + QLatin1Char('%');
            } else {
                r.due = due_text(i, low, high);
            }
            if (c.estimationShown) {
                // At rest, SBP and DBP get a blood-pressure class from the rounded value instead
                // of a deviation text.
                if (resting && (i == kSBP || i == kDBP) && v > 0) {
                    const int cls = i == kSBP ? SystolicClass(Round(v)) : DiastolicClass(Round(v));
                    r.estimation = tr_std(BpClassText(cls));
                } else {
                    // A copy of the set carries the row's limits as used here (the precapillary
                    // band for SPVR), so the set itself is left unchanged.
                    TMMax judged = set;
                    TMMaxRow* jr = judged.row(i);
                    jr->Min = low;
                    jr->Max = high;
                    const std::string text = DeviationText(judged, i, v, high, low);
                    r.estimation = tr_std(text);
                    // The scale box is chosen only when the untranslated text is exactly "Normal".
                    if (text == "Normal" && flags.on(ProtocolOptions::NormalScale))
                        r.scaleBox = normal_scale_box(v, jr->Min, jr->Max);
                }
            }
            // A "*" in the actual or estimation column marks the cell red.
            r.actualRed = r.actual == QLatin1String("*");
            r.estimationRed = r.estimation == QLatin1String("*");
            section.rows.append(r);
        }
        // A section whose rows were all hidden is left out entirely.
        if (!section.rows.isEmpty())
            c.sections.append(section);
    }

    // Normative note.
    const QString condition = set.StateName.empty() ? setName : tr_std(set.StateName);
    QString note = QStringLiteral("1) ") + tr("Normatives apply with conditions:") + QLatin1Char(' ') + condition;
    if (pediatric)
        note += QStringLiteral(" (") + tr("pediatria") + QLatin1Char(')');
    c.normativeNote << note;
    if (pediatric && !ageGroupNote.empty())
        c.normativeNote << QString::fromStdString(ageGroupNote).trimmed();

    // Medical conclusion.
    c.conclusionShown = flags.on(ProtocolOptions::MedicalConclusion);
    if (c.conclusionShown) {
        QString first;
        // The adult blood-pressure category is left out when pediatric ranges apply.
        if (!pediatric)
            first += sentence(protocol_bp_category(Round(values[kSBP]), Round(values[kDBP])));
        if (flags.on(ProtocolOptions::HemodynamicType))
            first += sentence(tr_std(HemodynamicType(set, values[kCI], values[kSVR], values[kCO])));
        // The single form uses the text stored with the measurement; the averaged form uses the
        // text just computed.
        const std::string precapText = single ? last.precap_text : precap.precap_text;
        if (opt.PreCap == 1 && !precapText.empty())
            first += sentence(tr_std(precapText));
        c.conclusion << first;
        // Shown only when the functional state is positive; an unknown age is passed as 0.
        if (flags.on(ProtocolOptions::BiologicalAge) && values[kFS] > 0) {
            const int ba = Round(values[kBA]);
            c.conclusion << biological_age_sentence(ageKnown ? age : 0, ba)
                    + functional_state_sentence(RoundToStep(kFS, values[kFS]));
        }
        QString third;
        // Adaptation and regulation are averaged-form only, since the dynamic form has already
        // returned; adaptation also needs a positive weight.
        if (!single) {
            const auto hr = values[kHR], sbp = values[kSBP], dbp = values[kDBP];
            if (opt.ap_on == 1 && weight > 0)
                third += adaptation_sentence(adaptation_index(hr, sbp, dbp, weight, height, age));
            if (opt.tsk_on == 1)
                third += regulation_sentence(regulation_index(dbp, hr));
        }
        if (opt.abs_o == 1) {
            // The mean is taken over every measurement in the list, so the single form uses its
            // one measurement.
            const double dov = mean_of(in.measurements, [](const TParm& m) { return static_cast<double>(m.amp_m); });
            third += tr("D.O.V.") + QLatin1Char('=') + QString::number(Round(dov)) + QStringLiteral(". ");
        }
        if (!third.isEmpty())
            c.conclusion << third;
        // Any one of sex, age, height or weight missing adds the reminder.
        if (!(IsSexKnown(sex) && ageKnown && height > 0 && weight > 0))
            c.conclusion << tr("Please fill in all required patient card fields marked with *");
        // The pieces carry their own blanks (" years ", " low "); joined they read as one sentence.
        for (QString& paragraph : c.conclusion)
            paragraph = paragraph.simplified().replace(QStringLiteral(" ."), QStringLiteral("."));
        // Removes paragraphs left empty, for example the first one when none of its options apply.
        c.conclusion.removeAll(QString());

        const std::array<std::string, 3> drugs =
            drug_class_text(drug_class_key(values[kHR], values[kSVR], values[kSV], set));
        for (std::size_t k = 0; k < 3; ++k)
            c.drugClasses[k] = QString::fromStdString(drugs[k]);
    }
    if (flags.on(ProtocolOptions::FormalizedConclusion)) {
        // Rules come from the chosen set's rules file and are evaluated on the same values that
        // were printed.
        const AnalysisRules rules =
            AnalysisRules::parse(LoadAnalysisRulesText(folder.rulesFile(setName.toStdString())));
        for (const std::string& text : rules.evaluate(values))
            c.formalized << QString::fromStdString(text);
    }
    c.oscillogramShown = single && flags.on(ProtocolOptions::Oscillogram);
    return c;
}

QStringList protocol_texts(const ProtocolContent& c)
{
    // Empty fields are listed too and removed at the end, so a caller sees only what has text.
    QStringList out{c.institution, c.division, c.title};
    for (const auto& [caption, value] : c.patientFields)
        out << caption + QStringLiteral(": ") + value;
    out << c.date << c.time << c.bp << c.period;
    for (const ProtocolSection& s : c.sections) {
        out << s.title;
        for (const ProtocolRow& r : s.rows)
            out << r.name << r.unit << r.actual << r.due << r.estimation;
    }
    out += c.normativeNote;
    out << c.percentileClass;
    out += c.conclusion;
    out << c.doctorConclusion;
    for (const QString& d : c.drugClasses)
        out << d;
    out += c.formalized;
    // The dynamic block goes parameter by parameter: the base, then each column's value and
    // change; nothing is added without columns.
    for (int i = 0; i < kDynamicParameters && !c.dynamicColumns.isEmpty(); ++i) {
        out << c.baseValues[static_cast<std::size_t>(i)];
        for (const DynamicColumn& col : c.dynamicColumns)
            out << col.value[static_cast<std::size_t>(i)] << col.change[static_cast<std::size_t>(i)];
    }
    out += c.conditionsLines;
    out += c.schemeLines;
    out.removeAll(QString());
    return out;
}

} // namespace tv
