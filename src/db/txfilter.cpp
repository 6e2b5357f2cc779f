/*
 * Checks that a filter row's connector, field and operator indices lie inside the tables they
 * index.
 */
#include "db/txfilter.h"

namespace tv {

bool valid_filter_row(const TXFilter& row, bool measurement)
{
    // Measurement rows index 28 fields and patient rows index 13.
    const int fields = measurement ? int(kMeasurementFilterFields.size()) : int(kPatientFilterFields.size());
    return row.connector >= 0 && row.connector < int(kFilterConnectors.size()) && row.field >= 0
        && row.field < fields && row.oper >= 0 && row.oper < int(kFilterOperators.size());
}

}
