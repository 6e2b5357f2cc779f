/*
 * Backs the settings dialog. Check boxes act at once on TOptionData or on the report options
 * loaded from the program folder. Number boxes keep their typed text in m_numbers until save turns
 * each one into a stored value by its NumberRule. Ports are listed, matched against the settings
 * and found by a DeviceSearch. The Number enum, kNumbers and m_numbers share one order, so a box's
 * list index is its enum value.
 */
#include "screens/optionslogic.h"

#include "core/optiondata.h"
#include "core/textfile.h"
#include "core/translation.h"
#include "device/devicesearch.h"

#include <algorithm>
#include <climits>

namespace tv {

namespace {

using P = ProtocolOptions;

// Boxes that are neither a report byte nor a plain integer key; handled by name.
constexpr const char* kStartPressure = "second_1";
constexpr const char* kNonLocal = "networking";

// How one number box turns text into a stored int: field points at the TOptionData member it
// fills, and lo..hi is the accepted range.
struct NumberRule {
    int TOptionData::*field;
    int lo, hi;
    int outside;   // stored when the number is outside lo..hi
    int notNumber; // stored when the text is not a number
    bool clampToRange; // the pulse limit is clamped rather than replaced
};

// MaxPulse is the only clamped box; CompressionAfter accepts any int, so only a non-number gives
// 14.
NumberRule rule_of(OptionsLogic::Number box)
{
    switch (box) {
    case OptionsLogic::Number::MaxPulse:
        return {&TOptionData::maxpulse, 70, 200, 0, 100, true};
    case OptionsLogic::Number::CompressionAfter:
        return {&TOptionData::porog_k, INT_MIN, INT_MAX, 14, 14, false};
    case OptionsLogic::Number::SystolicThreshold:
        return {&TOptionData::sadlimit, 40, 100, 100, 50, false};
    case OptionsLogic::Number::SvrLimit:
        return {&TOptionData::PreCapVal, 1, 20, 6, 6, false};
    case OptionsLogic::Number::RefreshMinutes:
        // The settings reader turns anything below 1 into 2 as well.
        return {&TOptionData::autorefreshv, 1, INT_MAX, 2, 2, false};
    }
    // Reached only for a value outside the enum; falls back to the pulse rule.
    return {&TOptionData::maxpulse, 70, 200, 0, 100, true};
}

// Same order as the Number enum: the constructor appends m_numbers in this order and numberText
// indexes it by the enum value, so reordering one without the other breaks the mapping.
constexpr OptionsLogic::Number kNumbers[] = {
    OptionsLogic::Number::MaxPulse, OptionsLogic::Number::CompressionAfter, OptionsLogic::Number::SystolicThreshold,
    OptionsLogic::Number::SvrLimit, OptionsLogic::Number::RefreshMinutes};

// Takes the AWP type from the first line of system/armst; a file with no lines counts as not
// central.
bool central_awp_chosen(const TOptionData& o)
{
    const QStringList types = read_text_lines(o.programFolder + QStringLiteral("system/armst"));
    return !types.isEmpty() && types.first().trimmed() == QLatin1String("Central AWP");
}

} // namespace

// Built once, on the first call. Entries with a protocol byte are report options. Entries with -1
// and a field are TOptionData ints where 1 means checked. The start-pressure entry has neither and
// is handled by name in checked and setChecked.
const std::vector<OptionsLogic::Check>& OptionsLogic::checks()
{
    static const std::vector<Check> list{
        {"biologicalAge", TV_TR_NOOP("Biological Age Estimation"), P::BiologicalAge},
        {"hemodynamicType", TV_TR_NOOP("Hemodynamics type estimation"), P::HemodynamicType},
        {"medicalConclusion", TV_TR_NOOP("Medical conclusion"), P::MedicalConclusion},
        {"actualCoSvMap", TV_TR_NOOP("Actual CO, SV, BPm calculation"), P::ActualCoSvMap},
        {"invertedPressures", "САДинв. и ДАДинв.", P::InvertedPressures},
        {"actualSvr", TV_TR_NOOP("Actual SVR calculation"), P::ActualSvr},
        {"diseaseCode", TV_TR_NOOP("Disease code"), P::DiseaseCode},
        {"queue", TV_TR_NOOP("Queue"), P::Queue},
        {"category", TV_TR_NOOP("Patient category"), P::Category},
        {"conditions", TV_TR_NOOP("Measurement conditions"), P::Conditions},
        {"diagnosis", TV_TR_NOOP("Diagnosis"), P::Diagnosis},
        {"information", TV_TR_NOOP("Information"), P::Information},
        {"attendingDoctor", "Лечащий врач", P::AttendingDoctor},
        {"document", TV_TR_NOOP("Document"), P::Document},
        {"age", TV_TR_NOOP("Age"), P::Age},
        {"oscillogram", TV_TR_NOOP("Oscillogram"), P::Oscillogram},
        {"division", TV_TR_NOOP("Division"), P::Division},
        {"formalizedConclusion", TV_TR_NOOP("Formalized med. conclusion"), P::FormalizedConclusion},
        {"systolicThreshold", "Пороговое знач. САД (40..100)", P::SystolicThreshold},
        {"normalScale", TV_TR_NOOP("Graphic fragmentation of `Normal`"), P::NormalScale},
        {"PreCap", TV_TR_NOOP("Precapillars estimation"), -1, &TOptionData::PreCap},
        {"V_ad", TV_TR_NOOP("Cardiac estimation"), -1, &TOptionData::V_ad},
        {kStartPressure, "Давление начала"},
        {"est_on", TV_TR_NOOP("Parameters estimation"), -1, &TOptionData::est_on},
        {"ap_on", TV_TR_NOOP("Adaptation potential"), -1, &TOptionData::ap_on},
        {"tsk_on", TV_TR_NOOP("Regulation type"), -1, &TOptionData::tsk_on},
        {"abs_o", TV_TR_NOOP("Digital oscillation value"), -1, &TOptionData::abs_o},
        {"pediatric", TV_TR_NOOP("Pediatric hemodynamics estimation"), -1, &TOptionData::pediatric},
        {"stretchgraphs", TV_TR_NOOP("Stretch graphs"), -1, &TOptionData::stretchgraphs},
        {"antialias", TV_TR_NOOP("Antialias graphs"), -1, &TOptionData::antialias},
        {"p_marks", TV_TR_NOOP("Pressure marks"), -1, &TOptionData::p_marks},
        {"encor", TV_TR_NOOP("Manual BP correction"), -1, &TOptionData::encor},
        {"osccorr", TV_TR_NOOP("Arythmia"), -1, &TOptionData::osccorr},
        {"osccorr2", "+", -1, &TOptionData::osccorr2},
        {"time_output", TV_TR_NOOP("Time output"), -1, &TOptionData::time_output},
        {"slowmachine", TV_TR_NOOP("Slow PC (Pentium II -)"), -1, &TOptionData::slowmachine},
        {"usefilter", TV_TR_NOOP("Apply filtering on startup"), -1, &TOptionData::usefilter},
        {"osc", TV_TR_NOOP("Display the oscillogram during measurement"), -1, &TOptionData::osc},
        {"show", "Показывать приветствие", -1, &TOptionData::show},
        {kNonLocal, TV_TR_NOOP("Non-local database"), -1, &TOptionData::networking},
        {"autorefresh", TV_TR_NOOP("Auto database refresh every"), -1, &TOptionData::autorefresh},
        {"urgentfilter", TV_TR_NOOP("Urgent filter"), -1, &TOptionData::urgentfilter},
        {"filter_critical", TV_TR_NOOP("Critical measurements"), -1, &TOptionData::filter_critical},
        {"filter_cperiod", TV_TR_NOOP("Self-control period"), -1, &TOptionData::filter_cperiod},
        {"filter_mail", TV_TR_NOOP("Mail"), -1, &TOptionData::filter_mail},
        {"filter_scontrol", TV_TR_NOOP("Self-control frequency"), -1, &TOptionData::filter_scontrol},
        {"filter_dereg", TV_TR_NOOP("Deregistered"), -1, &TOptionData::filter_dereg},
        {"local_copys", TV_TR_NOOP("Make local patient list backups"), -1, &TOptionData::local_copys},
    };
    return list;
}

// Examples: MaxPulse "250" is clamped to 200, and "abc" gives 100. SystolicThreshold "30" gives
// 100, and "abc" gives 50. SvrLimit "0" gives 6. toInt also fails on text beyond int's range,
// which then counts as not a number.
int OptionsLogic::stored_number(Number box, const QString& text)
{
    const NumberRule r = rule_of(box);
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok)
        return r.notNumber;
    if (r.clampToRange)
        return std::clamp(v, r.lo, r.hi);
    return (v >= r.lo && v <= r.hi) ? v : r.outside;
}

QStringList OptionsLogic::port_types()
{
    return {QStringLiteral("-----"), QStringLiteral("USB"), QStringLiteral("Bluetooth"), QStringLiteral("Transtek")};
}

QStringList OptionsLogic::language_names()
{
    return {QStringLiteral("English"), QStringLiteral("Русский"), QStringLiteral("Swedish"), QStringLiteral("Slovak")};
}

QStringList OptionsLogic::language_codes()
{
    return {QStringLiteral("en"), QStringLiteral("ru"), QStringLiteral("sv"), QStringLiteral("sk")};
}

// The number boxes start with the current settings' values, in kNumbers order.
OptionsLogic::OptionsLogic(TOptionData& options, SecretStore* secrets, QObject* parent)
    : QObject(parent)
    , m_opt(options)
    , m_secrets(secrets)
    , m_protocol(load_protocol_options(options.programFolder))
{
    for (Number box : kNumbers)
        m_numbers << QString::number(m_opt.*rule_of(box).field);
}

OptionsLogic::~OptionsLogic() = default;

// Start pressure is a bool in the settings and is checked before the list. A protocol byte takes
// precedence over a field, a settings key counts as checked only when it equals 1, and an unknown
// name reads false.
bool OptionsLogic::checked(const char* name) const
{
    const QLatin1String key(name);
    if (key == QLatin1String(kStartPressure))
        return m_opt.second_1;
    for (const Check& c : checks()) {
        if (key != QLatin1String(c.name))
            continue;
        if (c.protocolByte >= 0)
            return m_protocol.on(c.protocolByte);
        return c.field && m_opt.*c.field == 1;
    }
    return false;
}

// Changes only memory; save writes it to disk.
void OptionsLogic::setChecked(const char* name, bool on)
{
    const QLatin1String key(name);
    if (key == QLatin1String(kStartPressure)) {
        m_opt.second_1 = on;
        return;
    }
    for (const Check& c : checks()) {
        if (key != QLatin1String(c.name))
            continue;
        if (c.protocolByte >= 0)
            m_protocol.set(c.protocolByte, on);
        else if (c.field)
            m_opt.*c.field = on ? 1 : 0;
    }
    // Runs after the loop has stored networking itself. Turning it on sets useawp and reads the
    // AWP type, and centralawp and autorecount follow the file only then; turning it off clears
    // all three.
    if (key == QLatin1String(kNonLocal)) {
        // A networked workstation serves its own patients; the requisites' AWP type says
        // whether it is the central one, which also answers the others' questions.
        const bool central = on && central_awp_chosen(m_opt);
        m_opt.useawp = on ? 1 : 0;
        m_opt.centralawp = central ? 1 : 0;
        m_opt.autorecount = central ? 1 : 0;
    }
}

// QStringList::value gives an empty string for an index outside the list.
QString OptionsLogic::numberText(Number box) const
{
    return m_numbers.value(static_cast<int>(box));
}

void OptionsLogic::setNumberText(Number box, const QString& text)
{
    m_numbers[static_cast<int>(box)] = text;
}

// A lister handed in replaces the system's list.
QList<PortEntry> OptionsLogic::ports() const
{
    return m_lister ? m_lister() : PortMap::availablePorts();
}

QString OptionsLogic::port_label(const PortEntry& port)
{
    QString label = QString::number(port.number) + QStringLiteral("  ") + port.path;
    if (port.usb)
        label += QStringLiteral(" (VCP)");
    return label;
}

// A stored path takes precedence: with PortPath set, ports match by path; with it empty, they
// match by number.
int OptionsLogic::currentPortIndex(const QList<PortEntry>& ports) const
{
    for (int i = 0; i < ports.size(); ++i) {
        const PortEntry& p = ports.at(i);
        if (m_opt.PortPath.isEmpty() ? p.number == m_opt.Port : p.path == m_opt.PortPath)
            return i;
    }
    return -1;
}

// A port number of 0 or below leaves the stored number as it was, while the port's path still
// decides PortPath.
void OptionsLogic::choosePort(const PortEntry& port)
{
    if (port.number > 0)
        m_opt.Port = port.number;
    // A device that is not at its number's standard place (a by-id link, a
    // pseudo-terminal) is kept by its path.
    m_opt.PortPath = port.path == PortMap::pathOf(port.number) ? QString() : port.path;
}

// A second call during a search is ignored. The ports tried are kept in m_searched so the finished
// handler can find the entry for the number the search reports. Assigning m_search destroys the
// previous, finished search object.
void OptionsLogic::startPortSearch()
{
    if (searching())
        return;
    m_searched = m_lister ? m_lister() : PortMap::usbPorts();
    m_search = std::make_unique<DeviceSearch>(m_searched, m_opt.devtype);
    connect(m_search.get(), &DeviceSearch::probing, this, &OptionsLogic::searchProgress);
    // A reported number that is 0 or not among the searched ports stores nothing and reports 0;
    // otherwise the port is chosen as if picked by hand, and its number is reported.
    connect(m_search.get(), &DeviceSearch::finished, this, [this](int number) {
        int stored = 0;
        for (const PortEntry& p : m_searched) {
            if (number != 0 && p.number == number) {
                choosePort(p);
                stored = number;
                break;
            }
        }
        emit searchFinished(stored);
    });
    m_search->run();
}

bool OptionsLogic::searching() const
{
    return m_search && m_search->isRunning();
}

// Clamped to the four entries of port_types, so an out-of-range devtype still selects a list item.
int OptionsLogic::portType() const
{
    return std::clamp(m_opt.devtype, 0, 3);
}

// Indexes outside 0..3, such as -1, are ignored and devtype stays as it was.
void OptionsLogic::setPortType(int devtype)
{
    if (devtype >= 0 && devtype <= 3)
        m_opt.devtype = devtype;
}

// An unknown code makes indexOf return -1, which is shown as the first language.
int OptionsLogic::languageIndex() const
{
    return std::max<int>(0, static_cast<int>(language_codes().indexOf(m_opt.Language)));
}

// An index outside the list gives an empty code and false, as does choosing the language already
// set; otherwise the catalogue is switched at once, before save.
bool OptionsLogic::setLanguage(int index)
{
    const QString code = language_codes().value(index);
    if (code.isEmpty() || code == m_opt.Language)
        return false;
    m_opt.Language = code;
    select_language(code);
    return true;
}

bool OptionsLogic::domestic() const
{
    return m_opt.Domestic == 1;
}

bool OptionsLogic::vp() const
{
    return m_opt.VP == 1;
}

// Any value other than 0 toggles to 0, so a stored 2, which domestic() already reads as off,
// becomes 0.
void OptionsLogic::toggleDomestic()
{
    m_opt.Domestic = m_opt.Domestic == 0 ? 1 : 0;
}

void OptionsLogic::toggleVp()
{
    m_opt.VP = m_opt.VP == 0 ? 1 : 0;
}

// Each box is normalised, stored in its field and its text replaced by the stored value, so the
// dialog shows what was saved. The report options are written first and the settings are always
// written after, whatever the first result; returns true only when both writes succeed.
bool OptionsLogic::save()
{
    for (Number box : kNumbers) {
        const int value = stored_number(box, numberText(box));
        m_opt.*rule_of(box).field = value;
        setNumberText(box, QString::number(value));
    }
    const bool protocolSaved = save_protocol_options(m_protocol, m_opt.programFolder);
    return save_settings(m_opt, m_secrets) && protocolSaved;
}

}
