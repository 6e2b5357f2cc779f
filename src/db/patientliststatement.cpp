/*
 * Builds the patient list's SQL as BoundSql pieces, where every filter value, workstation code and
 * selected id is bound as a parameter and the columns, operators and connectors come from fixed
 * tables. head_parts assembles FROM and WHERE from the measurement join, the message join and the
 * workstation options. It holds back the central-workstation GROUP BY so that
 * build_patient_list_statement can put the bracketed patient filter before it. The ORDER BY is
 * built apart and kept in the ListStatement's order. Filter rows that fail valid_filter_row are
 * skipped.
 */
#include "db/patientliststatement.h"

#include "core/optiondata.h"

#include <algorithm>

namespace tv {

namespace {

// Age in whole years at the measurement's date: 7305 days / 365.25 gives 20.0, floored to 20. Its
// opening bracket is closed after the bound value.
const QString kAgeExpression = QStringLiteral(" (FLOOR(DATEDIFF(a.d_m,p.b_date)/365.25) ");

QVariant comparison_value(const FilterOperator& op, const QString& value)
{
    // Operators marked wraps bind a contains pattern made by like_contains_pattern; the others
    // bind the typed text as it is.
    return op.wraps ? QVariant(like_contains_pattern(value)) : QVariant(value);
}

// The age is compared as a number; a text that is no number is bound as NULL and so
// matches no measurement.
QVariant age_value(const QString& value)
{
    // An integer is tried before a real: "42" binds 42, "42.5" binds 42.5, and "abc" binds a NULL
    // qlonglong.
    bool ok = false;
    const qlonglong whole = value.trimmed().toLongLong(&ok);
    if (ok)
        return whole;
    const double real = value.trimmed().toDouble(&ok);
    if (ok)
        return real;
    return QVariant(QMetaType::fromType<qlonglong>());
}

int connector_of(const TXFilter& r, bool dropConnector)
{
    // Only connectors 1 and 2 are replaced by 0, and only when asked: a first row with connector 1
    // then uses kFilterConnectors[0].
    return dropConnector && (r.connector == 1 || r.connector == 2) ? 0 : r.connector;
}

// Rows that would index outside the tables (a damaged list) contribute nothing.
void append_patient_rows(BoundSql& out, const QList<TXFilter>& rows, bool dropLeadingConnector)
{
    bool first = true;
    for (const TXFilter& r : rows) {
        if (!valid_filter_row(r, false))
            continue;
        const FilterOperator& op = kFilterOperators[r.oper];
        out.text(QString::fromLatin1(kFilterConnectors[connector_of(r, first && dropLeadingConnector)].sql))
            .text(QStringLiteral(" "))
            .text(QString::fromLatin1(kPatientFilterFields[r.field].column))
            .text(QStringLiteral(" "))
            .text(QString::fromLatin1(op.sql))
            .text(QStringLiteral(" "))
            .bind(comparison_value(op, r.value))
            .text(QStringLiteral(" "));
        // first turns false only after a valid row, so a skipped damaged row never counts as the
        // leading one.
        first = false;
    }
}

void append_measurement_rows(BoundSql& out, const QList<TXFilter>& rows)
{
    bool first = true;
    for (const TXFilter& r : rows) {
        if (!valid_filter_row(r, true))
            continue;
        const FilterOperator& op = kFilterOperators[r.oper];
        // The first valid measurement row always drops connector 1 or 2, because the rows follow
        // an opening bracket of their own.
        out.text(QString::fromLatin1(kFilterConnectors[connector_of(r, first)].sql));
        if (r.field == kAgeField) {
            // The age row puts the operator between the age expression and the number from
            // age_value, then closes the expression's bracket; it never binds a contains pattern.
            out.text(kAgeExpression).text(QString::fromLatin1(op.sql)).bind(age_value(r.value)).text(QStringLiteral(")"));
        } else {
            out.text(QStringLiteral(" "))
                .text(QString::fromLatin1(kMeasurementFilterFields[r.field].column))
                .text(QStringLiteral(" "))
                .text(QString::fromLatin1(op.sql))
                .text(QStringLiteral(" "))
                .bind(comparison_value(op, r.value))
                .text(QStringLiteral(" "));
        }
        first = false;
    }
}

// The head without its closing central-workstation grouping, and that grouping.
struct HeadParts {
    BoundSql body;
    QString group;
};

HeadParts head_parts(const TOptionData& o, const QString& awpCode, const MeasurementJoin& join)
{
    HeadParts h;
    const MessageJoin message = message_join(o, awpCode);
    BoundSql& s = h.body;
    s.text(QStringLiteral(" FROM adpatient as p"));
    s += join.table;
    s.text(message.table)
        .text(QStringLiteral(" WHERE p.id>''"))
        .text(join.condition);
    s += message.condition;
    if (o.networking == 1) {
        // Without the urgent filter deregistered patients are always hidden; with it, the urgent
        // block below decides by filter_dereg.
        if (o.urgentfilter != 1)
            s.text(QStringLiteral(" and (p.deregistered=0)"));
        if (o.useawp == 1) {
            s.text(QStringLiteral(" and ((p.armcode=")).bind(awpCode.trimmed()).text(QStringLiteral(")"));
            // An empty entry ends the list.
            for (const QString& entry : o.awps.split(QLatin1Char(','))) {
                if (entry.isEmpty())
                    break;
                s.text(QStringLiteral(" or (p.armcode=")).bind(entry).text(QStringLiteral(")"));
            }
            s.text(QStringLiteral(")"));
        }
        if (o.urgentfilter == 1) {
            s.text(o.filter_dereg == 1 ? QStringLiteral("  ") : QStringLiteral(" and (p.deregistered=0)"));
            // Patients with no measurements or cdays 0 are shown, plus each optional case ORed in;
            // with filter_dereg 1 deregistered patients join the OR instead of being excluded.
            s.text(QStringLiteral(" and ((p.num_m<1) or (p.cdays=0)"));
            if (o.filter_critical == 1)
                s.text(QStringLiteral(" or (p.control>0)"));
            if (o.filter_scontrol == 1)
                s.text(QStringLiteral(" or (p.selfcntrltag>0)"));
            if (o.filter_mail == 1)
                s.text(QStringLiteral(" or (p.unread_mess>0) or (p.unread_online>0)"));
            s.text(o.filter_dereg == 1 ? QStringLiteral(" or (p.deregistered=1) ") : QStringLiteral(" "));
            s.text(QStringLiteral(" )"));
        }
    }
    if (o.centralawp == 1) {
        if (o.filter_visor == 1) {
            // Matches visorcode containing the workstation code followed by a space, with the code
            // escaped for LIKE.
            s.text(QStringLiteral(" and (p.visorcode like "))
                .bind(QLatin1Char('%') + like_escape(awpCode.trimmed()) + QStringLiteral(" %"))
                .text(QStringLiteral(")"));
        }
        // The message join gives one row per unanswered message, so grouping by p.id brings it
        // back to one row per patient.
        h.group = QStringLiteral(" group by p.id");
    }
    return h;
}

}

MeasurementJoin measurement_join(const QList<TXFilter>& measurementFilter)
{
    MeasurementJoin j;
    // An empty filter returns an empty table, so the join is inactive and adds nothing to the FROM
    // or the WHERE.
    if (measurementFilter.isEmpty())
        return j;
    // The age compares each measurement's date with the patient's birth date, so only then
    // does the count need the patient table.
    const bool age = std::any_of(measurementFilter.begin(), measurementFilter.end(),
                                 [](const TXFilter& r) { return r.field == kAgeField && valid_filter_row(r, true); });
    // "USE INDEX ()": the table is read once from end to end. Otherwise the server may count
    // per patient through the `id` index (a lateral derived table), one random lookup per
    // measurement again, and the whole list and its row count take seconds.
    j.table.text(QStringLiteral(", (SELECT a.id as mid, count(id_m) as mcnt FROM admeas as a USE INDEX ()"));
    // With an age row the derived table joins its own adpatient alias p; it is separate from the
    // outer p.
    j.table.text(age ? QStringLiteral(", adpatient as p WHERE a.id=p.id AND ( ") : QStringLiteral(" WHERE ( "));
    append_measurement_rows(j.table, measurementFilter);
    j.table.text(QStringLiteral(") GROUP BY a.id) as mf"));
    // Patients with no matching measurement have no row in mf, so this condition drops them from
    // the list.
    j.condition = QStringLiteral(" and mf.mid=p.id ");
    return j;
}

MessageJoin message_join(const TOptionData& options, const QString& awpCode)
{
    MessageJoin m;
    // Outside the central workstation both parts stay empty.
    if (options.centralawp != 1)
        return m;
    m.table = QStringLiteral(", messages as m");
    m.condition.text(QStringLiteral(" and ((m.mess_pid=p.id) and (m.mess_to="))
        .bind(awpCode.trimmed())
        .text(QStringLiteral(") and (mess_answered=0))"));
    return m;
}

BoundSql build_patient_filter_text(const QList<TXFilter>& rows)
{
    BoundSql s;
    s.text(QStringLiteral(" "));
    // The first row's connector is kept here; the caller supplies whatever joins this text to the
    // rest.
    append_patient_rows(s, rows, false);
    return s;
}

BoundSql build_measurement_filter_text(const QList<TXFilter>& rows)
{
    BoundSql s;
    if (rows.isEmpty())
        return s;
    s.text(QStringLiteral(" AND ( "));
    append_measurement_rows(s, rows);
    s.text(QStringLiteral(")"));
    return s;
}

BoundSql build_selection_condition(const TBmarks& patientSelection)
{
    BoundSql s;
    if (patientSelection.isEmpty())
        return s;
    // A selection of two ids gives " AND ( p.ID=? OR p.ID=? ) " with both ids bound in order.
    s.text(QStringLiteral(" AND ( p.ID=")).bind(patientSelection.at(0));
    for (qsizetype i = 1; i < patientSelection.size(); ++i)
        s.text(QStringLiteral(" OR p.ID=")).bind(patientSelection.at(i));
    s.text(QStringLiteral(" ) "));
    return s;
}

BoundSql build_patient_list_head(const TOptionData& options, const QString& awpCode, const MeasurementJoin& join)
{
    HeadParts h = head_parts(options, awpCode, join);
    // This head carries no filter rows; the grouping follows the head's own conditions directly.
    h.body.text(h.group);
    return BoundSql{QStringLiteral("SELECT *"), {}} + h.body;
}

QString build_patient_list_order(const QDate& today, const std::array<int, 4>& sortKeys)
{
    // Today's date is spliced in as text; self-control dates before its midnight, other than the
    // zero date, with cdays>0 sort ahead.
    QString s = QStringLiteral(" ORDER BY p.control>0 desc, ((p.cdate<'") + today.toString(QStringLiteral("yyyy-MM-dd"))
        + QStringLiteral(" 00:00:00') and (p.cdate>'0000-00-00 00:00:00') and (p.cdays>0)) desc, (unread_mess>0) desc"
                         " , (unread_answers>0) desc, (unread_online>0) desc ");
    for (const int key : sortKeys) {
        // Keys outside 1..4 are skipped: {1,0,3,9} appends p.namp and p.divfld.
        if (key >= 1 && key <= int(kPatientSortColumns.size()))
            s += QStringLiteral(", ") + QString::fromLatin1(kPatientSortColumns[key - 1]);
    }
    return s;
}

PatientListStatement build_patient_list_statement(const TOptionData& options, const QString& awpCode,
                                                  const TFilterLists& filters, const QDate& today,
                                                  const std::array<int, 4>& sortKeys)
{
    PatientListStatement st;
    st.join = measurement_join(filters.measurements);
    st.message = message_join(options, awpCode);
    HeadParts head = head_parts(options, awpCode, st.join);

    // The patient filter goes after the head's conditions and the grouping goes last, so the GROUP
    // BY never comes before a filter.
    BoundSql where = head.body;
    if (!filters.patients.isEmpty()) {
        where.text(QStringLiteral(" AND ( "));
        // The leading connector is dropped because the rows follow " AND ( " directly.
        append_patient_rows(where, filters.patients, true);
        where.text(QStringLiteral(")"));
    }

    where.text(head.group);
    st.list.source = where;
    st.list.order = build_patient_list_order(today, sortKeys);
    return st;
}

}
