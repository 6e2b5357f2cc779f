#pragma once

#include "db/boundsql.h"
#include "db/tbmarks.h"
#include "db/txfilter.h"

#include <QDate>
#include <QList>
#include <QString>
#include <array>

namespace tv {

struct TOptionData;

// The measurement filter in the patient list, present while the filter has rows: the
// matching measurements are counted per patient in one pass over the measurement table
// (a derived table) and the patients are joined to those counts by their key. Joining
// every patient to its measurements instead makes the server look each patient's
// measurements up one by one, which is slow on a large table.
struct MeasurementJoin {
    BoundSql table;    // ", (SELECT a.id as mid, count(id_m) as mcnt FROM admeas as a USE INDEX () ... GROUP BY a.id) as mf"
    QString condition; // " and mf.mid=p.id "
    bool active() const { return !table.isEmpty(); }
};
MeasurementJoin measurement_join(const QList<TXFilter>& measurementFilter);

// The message view of the central workstation (`centralawp` = 1).
struct MessageJoin {
    QString table;       // ", messages as m"
    BoundSql condition;  // the workstation's unanswered messages of the patient
};
MessageJoin message_join(const TOptionData& options, const QString& awpCode);

// The conditions of the patient filter rows, each as connector, column, operator and value.
BoundSql build_patient_filter_text(const QList<TXFilter>& rows);
// " AND ( " + the measurement filter rows + ")", or empty for an empty list.
BoundSql build_measurement_filter_text(const QList<TXFilter>& rows);
// " AND ( p.ID=? OR p.ID=? ... ) " for the selected patients, or empty.
BoundSql build_selection_condition(const TBmarks& patientSelection);

// SELECT ... WHERE with the workstation, urgent-list and central-workstation parts.
BoundSql build_patient_list_head(const TOptionData& options, const QString& awpCode, const MeasurementJoin& join);

// Columns of the patient sort table, by key 1..4.
inline constexpr std::array<const char*, 4> kPatientSortColumns{"p.namp", "p.b_date", "p.divfld", "p.ncart"};
inline constexpr std::array<int, 4> kDefaultPatientSort{1, 2, 3, 4};

// The ORDER BY part: critical patients first, then passed self-control dates, unread
// messages, answers and online data, then the sort keys.
QString build_patient_list_order(const QDate& today, const std::array<int, 4>& sortKeys = kDefaultPatientSort);

struct PatientListStatement {
    ListStatement list; // the statement the patient list opens, in its parts
    MeasurementJoin join;
    MessageJoin message;
};

// The patient-list statement for the current filters. The filter rows are kept apart from
// the conditions of the head: the patient filter is bracketed (a leading "And"/"Or" of its
// first row is dropped, as the brackets join it), and with the central-workstation grouping
// the GROUP BY goes after the filters instead of before them. The measurement filter
// counts in a derived table (see MeasurementJoin) instead of grouping the joined rows.
PatientListStatement build_patient_list_statement(const TOptionData& options, const QString& awpCode,
                                                  const TFilterLists& filters, const QDate& today,
                                                  const std::array<int, 4>& sortKeys = kDefaultPatientSort);

}
