#pragma once

// A patient's stored measurements for other clinical systems: an HL7 FHIR R4 bundle
// (JSON) of type "collection" holding the patient as a Patient resource and, for every
// measurement, the blood-pressure panel (systolic and diastolic, with the hemodynamic
// indices as further components under this program's own codes) and the mean arterial
// pressure and heart rate as Observations of their own. Values are rounded to their
// display steps, quantities carry UCUM units, and a value of 0 (not measured) is left out.

#include "report/excelworkbook.h"

#include <QJsonObject>

namespace tv {

// The code system of the parameters that have no standard LOINC code.
inline constexpr const char* kFhirParameterSystem = "urn:tavrin:fhir:hemodynamic-parameter";
// The identifier systems of this program's patient keys and measurement keys.
inline constexpr const char* kFhirPatientKeySystem = "urn:tavrin:fhir:patient-key";
inline constexpr const char* kFhirMeasurementKeySystem = "urn:tavrin:fhir:measurement-key";

QJsonObject fhir_bundle(const ExcelPatient& patient);

// Writes the bundle to `path` (replacing a file there only once it is complete). False,
// with the reason in `error`, when it cannot be written.
bool write_fhir_bundle(const ExcelPatient& patient, const QString& path, QString* error = nullptr);

}
