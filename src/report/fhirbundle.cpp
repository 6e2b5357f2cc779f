/*
 * Turns one ExcelPatient into a FHIR R4 Bundle JSON object and can write it to a file. fhir_bundle
 * gives the Patient resource and every Observation a fresh urn:uuid fullUrl, and each Observation
 * refers to the patient through that url. For each measurement it builds one blood-pressure panel
 * whose components are all measured parameters except MAP and HR, then adds separate Observations
 * for MAP and HR. quantity() decides what counts as measured and maps units to UCUM through
 * ucum_of. write_fhir_bundle serialises the bundle as indented JSON.
 */
#include "report/fhirbundle.h"

#include "analysis/indexpatient.h"
#include "analysis/parametertable.h"
#include "analysis/parametervalues.h"
#include "analysis/roundtostep.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTimeZone>
#include <QUuid>

#include <cmath>

namespace tv {

namespace {

const QString kLoinc = QStringLiteral("http://loinc.org");
const QString kUcum = QStringLiteral("http://unitsofmeasure.org");

// One row of the unit table: the unit text as the parameter table writes it, and its UCUM code.
struct Unit {
    const char* shown; // the table's unit text
    const char* ucum;
};

// The parameter table's unit texts in UCUM.
constexpr Unit kUnits[] = {
    {"mmHg", "mm[Hg]"},     {"mmHg/s", "mm[Hg]/s"}, {"1/m", "/min"},         {"L/m", "L/min"},
    {"L/(m·sq.m)", "L/min/m2"}, {"ml", "mL"},       {"ml/sq.m", "mL/m2"},    {"ml/s", "mL/s"},
    {"W", "W"},             {"cm/s", "cm/s"},       {"ml/mmHg", "mL/mm[Hg]"}, {"dyne·cm /s", "dyn.s.cm-5"},
    {"s.u.", "1"},          {"years", "a"},
};

// Matches the trimmed unit text exactly against kUnits. Any unit not listed becomes "1", the UCUM
// unity, which quantity() treats as having no UCUM unit of its own.
QString ucum_of(const ParameterInfo& p)
{
    const QString shown = QString::fromUtf8(p.unit.data(), static_cast<qsizetype>(p.unit.size())).trimmed();
    for (const Unit& u : kUnits)
        if (shown == QString::fromUtf8(u.shown))
            return QString::fromUtf8(u.ucum);
    return QStringLiteral("1");
}

// Converts a UTF-8 view from the parameter table and trims it.
QString text_of(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).trimmed();
}

QJsonObject coding(const QString& system, const QString& code, const QString& display)
{
    return {{QStringLiteral("system"), system}, {QStringLiteral("code"), code}, {QStringLiteral("display"), display}};
}

// Builds a CodeableConcept with one coding, its text copied from the coding's display.
QJsonObject concept_of(const QJsonObject& c)
{
    return {{QStringLiteral("coding"), QJsonArray{c}}, {QStringLiteral("text"), c.value(QStringLiteral("display"))}};
}

// The standard code of a parameter where LOINC has one, else this program's own.
QJsonObject parameter_code(int index)
{
    const ParameterInfo& p = Parameter(index);
    // Only these four indices carry LOINC codes. Every other index uses kFhirParameterSystem with
    // the table's own code and name.
    switch (index) {
    case kSBP:
        return concept_of(coding(kLoinc, QStringLiteral("8480-6"), QStringLiteral("Systolic blood pressure")));
    case kDBP:
        return concept_of(coding(kLoinc, QStringLiteral("8462-4"), QStringLiteral("Diastolic blood pressure")));
    case kMAP:
        return concept_of(coding(kLoinc, QStringLiteral("8478-0"), QStringLiteral("Mean blood pressure")));
    case kHR:
        return concept_of(coding(kLoinc, QStringLiteral("8867-4"), QStringLiteral("Heart rate")));
    default:
        return concept_of(coding(QString::fromLatin1(kFhirParameterSystem), text_of(p.code), text_of(p.name)));
    }
}

// The value of parameter `index` as a quantity, rounded to its display step; nothing when
// the parameter was not measured.
std::optional<QJsonObject> quantity(const ParameterValues& values, int index)
{
    // As in the spreadsheet, 0 and non-finite values both mean not measured, so the component or
    // Observation is left out.
    const double value = values[static_cast<std::size_t>(index)];
    if (value == 0 || !std::isfinite(value))
        return std::nullopt;
    const ParameterInfo& p = Parameter(index);
    const int places = StepDecimals(p.step);
    const double rounded = RoundToStep(index, value);
    const QString ucum = ucum_of(p);
    // With 0 decimals the value is stored as an integer through llround, so a rounded 120 appears
    // as a JSON integer.
    return QJsonObject{{QStringLiteral("value"), places == 0 ? QJsonValue(static_cast<qint64>(std::llround(rounded)))
                                                              : QJsonValue(rounded)},
                       {QStringLiteral("unit"), ucum == QLatin1String("1") ? text_of(p.unit) : ucum},
                       {QStringLiteral("system"), kUcum},
                       {QStringLiteral("code"), ucum}};
}

// A new random UUID on every call, so two bundles of the same data never share urls.
QString urn()
{
    return QStringLiteral("urn:uuid:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// FHIR wants a time zone with every time of day: the stored times are this computer's local
// times. A measurement without a time gives its date alone.
QString effective_of(const TParm& m)
{
    const QDate date = date_of_day_number(m.d_m);
    const QTime time = measurement_time(m.time);
    if (!time.isValid())
        return date.toString(Qt::ISODate);
    // The local date-time is turned into a fixed offset so the ISO text carries it, for example
    // "+03:00" on a computer at UTC+3.
    const QDateTime local(date, time, QTimeZone::systemTimeZone());
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

QJsonObject patient_resource(const TPatient& p)
{
    // The program's key is always an identifier; the card number is added as a medical record
    // number only when it is not blank.
    QJsonArray identifiers{QJsonObject{{QStringLiteral("system"), QString::fromLatin1(kFhirPatientKeySystem)},
                                       {QStringLiteral("value"), p.id}}};
    if (!p.ncart.trimmed().isEmpty())
        identifiers.append(QJsonObject{
            {QStringLiteral("type"),
             QJsonObject{{QStringLiteral("coding"),
                          QJsonArray{coding(QStringLiteral("http://terminology.hl7.org/CodeSystem/v2-0203"),
                                            QStringLiteral("MR"), QStringLiteral("Medical record number"))}}}},
            {QStringLiteral("value"), p.ncart.trimmed()}});
    QJsonObject r{{QStringLiteral("resourceType"), QStringLiteral("Patient")},
                  {QStringLiteral("identifier"), identifiers}};
    if (!p.namp.trimmed().isEmpty())
        r.insert(QStringLiteral("name"), QJsonArray{QJsonObject{{QStringLiteral("text"), p.namp.trimmed()}}});
    const std::string sex = p.sex.toStdString();
    // An unrecognised sex code becomes "unknown", and a recognised one becomes "male" or "female".
    r.insert(QStringLiteral("gender"), !IsSexKnown(sex) ? QStringLiteral("unknown")
                                       : IsMale(sex)   ? QStringLiteral("male")
                                                       : QStringLiteral("female"));
    if (p.b_date.isValid())
        r.insert(QStringLiteral("birthDate"), p.b_date.toString(Qt::ISODate));
    return r;
}

QJsonObject observation(const TParm& m, const QString& patientUrl, const QJsonObject& code)
{
    // Built once and shared by every Observation, since all of them are vital signs.
    static const QJsonArray category{QJsonObject{
        {QStringLiteral("coding"),
         QJsonArray{coding(QStringLiteral("http://terminology.hl7.org/CodeSystem/observation-category"),
                           QStringLiteral("vital-signs"), QStringLiteral("Vital Signs"))}}}};
    QJsonObject r{{QStringLiteral("resourceType"), QStringLiteral("Observation")},
                  {QStringLiteral("status"), QStringLiteral("final")},
                  {QStringLiteral("category"), category},
                  {QStringLiteral("code"), code},
                  {QStringLiteral("subject"), QJsonObject{{QStringLiteral("reference"), patientUrl}}},
                  {QStringLiteral("effectiveDateTime"), effective_of(m)}};
    // The measurement key becomes an identifier only when the measurement has one.
    if (!m.id_m.isEmpty())
        r.insert(QStringLiteral("identifier"),
                 QJsonArray{QJsonObject{{QStringLiteral("system"), QString::fromLatin1(kFhirMeasurementKeySystem)},
                                        {QStringLiteral("value"), m.id_m}}});
    return r;
}

void add_entry(QJsonArray& entries, const QString& url, const QJsonObject& resource)
{
    entries.append(QJsonObject{{QStringLiteral("fullUrl"), url}, {QStringLiteral("resource"), resource}});
}

} // namespace

QJsonObject fhir_bundle(const ExcelPatient& patient)
{
    // The bundle's timestamp is the time of building, with the local offset.
    const QDateTime now = QDateTime::currentDateTime();
    QJsonArray entries;
    const QString patientUrl = urn();
    add_entry(entries, patientUrl, patient_resource(patient.patient));
    for (const TParm& m : patient.measurements) {
        const ParameterValues values = ParameterValuesOf(m);
        // The panel: systolic and diastolic first, then every index with a value.
        QJsonArray components;
        for (int i = 0; i < kParameterCount; ++i) {
            // MAP and HR stay out of the panel; they are emitted below as Observations of their
            // own.
            if (i == kMAP || i == kHR)
                continue;
            if (const auto q = quantity(values, i))
                components.append(QJsonObject{{QStringLiteral("code"), parameter_code(i)},
                                              {QStringLiteral("valueQuantity"), *q}});
        }
        // A measurement with no panel values gets no panel, but its MAP and HR may still follow.
        if (!components.isEmpty()) {
            QJsonObject panel = observation(
                m, patientUrl,
                concept_of(coding(kLoinc, QStringLiteral("85354-9"),
                                  QStringLiteral("Blood pressure panel with all children optional"))));
            panel.insert(QStringLiteral("component"), components);
            add_entry(entries, urn(), panel);
        }
        for (const int i : {kMAP, kHR})
            if (const auto q = quantity(values, i)) {
                QJsonObject single = observation(m, patientUrl, parameter_code(i));
                single.insert(QStringLiteral("valueQuantity"), *q);
                add_entry(entries, urn(), single);
            }
    }
    return {{QStringLiteral("resourceType"), QStringLiteral("Bundle")},
            {QStringLiteral("type"), QStringLiteral("collection")},
            {QStringLiteral("timestamp"), now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate)},
            {QStringLiteral("entry"), entries}};
}

bool write_fhir_bundle(const ExcelPatient& patient, const QString& path, QString* error)
{
    // QSaveFile writes to a temporary file and replaces `path` only on commit, so a failed write
    // leaves any existing file as it was.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(fhir_bundle(patient)).toJson(QJsonDocument::Indented));
        if (file.commit())
            return true;
    }
    // The reason comes from whichever step failed, the open or the commit.
    if (error)
        *error = file.errorString();
    return false;
}

}
