#pragma once

// What "Send selected to Excel" and `tavrin-admin export` write: patients read from the
// database with their listed measurements.

#include "report/excelworkbook.h"

namespace tv {

class Tdbform;
struct TOptionData;

// The patients with the keys `ids`, in that order, each with his measurements as the
// measurement list shows them (the settings' list filters apply). False, with the first
// key not found in `missing`, when a patient cannot be read.
bool load_excel_patients(Tdbform& db, const TOptionData& options, const QStringList& ids, QList<ExcelPatient>& out,
                         QString* missing = nullptr);

}
