#pragma once

// The scheme report ("Print" of the treatment-schemes window, `tavrin-report --kind
// scheme`): the patient's header, then one block per treatment period from the latest to
// the first, with its number, start date, appointments and who set it.

#include "analysis/treatmentscheme.h"
#include "report/examinationprotocol.h"
#include "report/report.h"

#include <vector>

namespace tv {

class Tdbform;
struct ProtocolSettings;

// The four columns of one period's block: "№", "Date", "Medical appointments" (broken
// into lines where the printed form breaks them) and "Scheme set by".
QStringList scheme_report_row(const SchemePeriod& period);

report::Report scheme_report(const ProtocolContent& header, const std::vector<SchemePeriod>& periods);

// Reads the patient, the period of his measurements and his schemes and builds the report.
// False, with the reason in `problem`, when the patient cannot be read.
bool patient_scheme_report(Tdbform& db, const ProtocolSettings& settings, const QString& patientId,
                           report::Report& out, QString* problem = nullptr);

}
