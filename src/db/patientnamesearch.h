#pragma once

#include "db/boundsql.h"

#include <QString>

namespace tv {

// Patients whose name contains `text` anywhere, by name: the typed text is a bound value
// (its own "%" and "_" match themselves), so no name can change the statement.
BoundSql patient_name_search(const QString& qualifiedTable, const QString& text);

}
