#pragma once

#include "db/boundsql.h"
#include "db/txfilter.h"

#include <QList>
#include <QString>
#include <array>

namespace tv {

struct TOptionData;

// The measurements with their patient's name, for statistics, reports and review. Callers
// append their own conditions, grouping and order. With `dailyave` = 1 the averaged form:
// the result parameters averaged (and rounded) per group, only tagged measurements.
// `patientId` empty gives every patient. The pressure condition of the network mode is
// left out when `includeUnmeasured` is set.
BoundSql build_measurement_list_statement(const TOptionData& options, const QList<TXFilter>& measurementFilter,
                                          const QString& patientId = {}, bool includeUnmeasured = false);

// One patient's measurements for the review window, in the order they are numbered
// (date, time, then the old number), always in the plain form.
BoundSql build_review_list_statement(const TOptionData& options, const QString& patientId);

// The data-analysis window's list: the patient's measurements (every patient's when
// `patientId` is empty), ordered by name, date and time, or by `sortField` alone when it is
// one of the 22 parameter columns or "d_m", "time", "measno" (anything else keeps the
// default order). With `dailyave` = 1 one row per day tag.
BoundSql build_analysis_list_statement(const TOptionData& options, const QList<TXFilter>& measurementFilter,
                                       const QString& patientId, const QString& sortField = {},
                                       bool descending = false);

// Order columns by number 1..7.
inline constexpr std::array<const char*, 7> kMeasurementOrderColumns{"a.id",    "a.d_m",    "a.time",  "p.namp",
                                                                     "p.b_date", "p.divfld", "p.ncart"};

// " ORDER BY" and up to three of the order columns; empty when none is asked for.
QString build_measurement_list_order(const QList<int>& columns);

}
