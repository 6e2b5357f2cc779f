/*
 * Builds the SQL that lists measurements joined to their patient rows, as BoundSql that later
 * statement parts are appended to. build_measurement_list_statement picks the plain or averaged
 * column list from `dailyave`, then adds the join, the mode conditions, an optional bound patient
 * id and the caller's filter text. The review and analysis builders start from it and append their
 * ORDER BY (and, when averaged, GROUP BY). Order columns and the analysis sort field are taken
 * only from fixed name lists, never from caller text.
 */
#include "db/measurementliststatement.h"

#include "core/optiondata.h"
#include "db/patientliststatement.h"

namespace tv {

namespace {

// Plain form: one row per measurement, including timecorr, timestart and timeend, which the
// averaged form also carries in its tail.
const QString kPlainColumns = QStringLiteral(
    "SELECT a.id_m, a.time,a.id, a.measno, a.d_m,  a.p_d, a.p_m, a.p_si, a.p_sy, a.m_p, a.d_k, a.cond, a.prz_k, "
    "a.p_dk,a.p_mk, a.p_sik, a.p_syk, a.lperiod, a.amp_ns, a.amp_m, a.p_sykk, a.p_dkk, a.amp_b, a.amp_d, a.amp_s, "
    "a.add1, a.add2, a.add3,a.p_puls, a.p_break, a.mink, a.maxk, a.mo, a.uo, a.ca1, a.ca_rel, a.v_ad, a.osv, a.mslj, "
    "a.r_e, a.fs, a.ui, a.si, a.ds, a.ca, a.ccc, a.ba, a.ratio, a.omega, a.cpw, a.pref, a.w_upref, a.f_upref, "
    "a.q_upref, a.time_v, a.v_izgn, a.tcorr, a.kp, a.server, a.sent, a.offset, a.kamp, a.recomm,a.status, "
    "a.dcnt,a.critical,a.serial,a.timecorr,a.timestart,a.timeend, p.namp, p.control");

// Head of the averaged form; averaged_columns places the AVG expressions between this and
// kAveragedTail.
const QString kAveragedHead = QStringLiteral(
    "SELECT a.id_m, a.time,a.id, a.ca1,a.ca_rel,v_ad, a.measno, a.d_m,a.amp_ns,a.amp_m, a.p_sykk, a.p_dkk, a.amp_b, "
    "a.amp_d, a.amp_s, a.add1, a.add2, a.add3,  a.p_d, a.p_m, a.p_si, a.p_sy, a.m_p, a.d_k, a.prz_k, a.lperiod, "
    "a.p_dk, a.p_mk, a.p_sik, a.p_syk");

const QString kAveragedTail = QStringLiteral(
    ", a.ds, a.w_upref,a.f_upref,a.q_upref,a.time_v, a.ca, a.kp, a.server, a.sent, a.offset, a.kamp, "
    "a.recomm,a.status, a.dcnt,a.serial,a.timecorr,a.timestart,a.timeend, a.critical,p.namp, p.control");

// For each filter field the column is averaged and wrapped in ROUND with `digits` places when
// digits is 0 or more. A field whose column is "a.p_m" with 1 digit gives ", ROUND(AVG(a.p_m),1)
// as p_m"; with digits -1 it gives ", AVG(a.p_m) as p_m".
QString averaged_columns()
{
    QString s = kAveragedHead + QStringLiteral(",a.ba, a.ratio ");
    for (int i = 0; i < kAveragedFieldCount; ++i) {
        const MeasurementFilterField& f = kMeasurementFilterFields[i];
        const QString column = QString::fromLatin1(f.column);
        s += QStringLiteral(", ");
        if (f.digits >= 0)
            s += QStringLiteral("ROUND(");
        s += QStringLiteral("AVG(") + column + QLatin1Char(')');
        if (f.digits >= 0)
            s += QLatin1Char(',') + QString::number(f.digits) + QLatin1Char(')');
        // The alias is the column without "a.", which is why the analysis sort uses the bare field
        // name in this form.
        s += QStringLiteral(" as ") + QString(column).remove(QStringLiteral("a."));
    }
    s += QStringLiteral(", a.Cond, a.d_m, a.time, WEEKDAY(a.d_m)");
    s += kAveragedTail;
    return s;
}

}

BoundSql build_measurement_list_statement(const TOptionData& options, const QList<TXFilter>& measurementFilter,
                                          const QString& patientId, bool includeUnmeasured)
{
    BoundSql s;
    s.text(options.dailyave == 1 ? averaged_columns() : kPlainColumns);
    s.text(QStringLiteral(" FROM `admeas` a, `adpatient` p WHERE (a.id = p.id) "));
    // In network mode, rows whose p_d is not above 0 are left out unless the caller asks for them.
    if (options.networking == 1 && !includeUnmeasured)
        s.text(QStringLiteral(" and (a.p_d>0) "));
    // Only rows with a non-empty tag take part; a NULL tag also fails this comparison.
    if (options.dailyave == 1)
        s.text(QStringLiteral(" and (a.mtags>'') "));
    // The id is bound as a parameter, not written into the text.
    if (!patientId.isEmpty())
        s.text(QStringLiteral(" AND (a.id=")).bind(patientId).text(QStringLiteral(") "));
    s += build_measurement_filter_text(measurementFilter);
    return s;
}

BoundSql build_review_list_statement(const TOptionData& options, const QString& patientId)
{
    TOptionData plain = options;
    plain.dailyave = 0;
    // An empty id becomes "0", so the review list is always limited to one id and never widens to
    // every patient.
    BoundSql s = build_measurement_list_statement(plain, {}, patientId.isEmpty() ? QStringLiteral("0") : patientId);
    s.text(QStringLiteral(" ORDER BY a.d_m, a.time, a.measno"));
    return s;
}

BoundSql build_analysis_list_statement(const TOptionData& options, const QList<TXFilter>& measurementFilter,
                                       const QString& patientId, const QString& sortField, bool descending)
{
    BoundSql s = build_measurement_list_statement(options, measurementFilter, patientId);
    // Grouping must come before the ORDER BY appended below.
    if (options.dailyave == 1)
        s.text(QStringLiteral(" GROUP BY a.mtags"));
    // Only names of the program's own table reach the text.
    QString order;
    // sortField reaches the SQL only when it equals one of these names or a filter field's column.
    if (sortField == QLatin1String("d_m") || sortField == QLatin1String("time") || sortField == QLatin1String("measno"))
        order = QStringLiteral("a.") + sortField;
    // The loop stops as soon as an order is found.
    for (int i = 0; i < kAveragedFieldCount && order.isEmpty(); ++i) {
        const QString column = QString::fromLatin1(kMeasurementFilterFields[i].column);
        if (column == QStringLiteral("a.") + sortField)
            // The averaged form names its averages after the columns.
            order = options.dailyave == 1 ? sortField : column;
    }
    // An unknown or empty sortField falls back to name, date, time; `descending` then has no
    // effect.
    if (order.isEmpty())
        s.text(QStringLiteral(" ORDER BY p.namp, a.d_m, a.time"));
    else
        s.text(QStringLiteral(" ORDER BY ") + order + (descending ? QStringLiteral(" desc") : QString()));
    return s;
}

// Numbers outside 1..size are skipped, and at most three columns are used. For {2, 9, 4, 1, 3}:
// a.d_m, 9 skipped, p.namp, a.id, then the loop stops, giving " ORDER BY a.d_m, p.namp, a.id". No
// usable number gives an empty string.
QString build_measurement_list_order(const QList<int>& columns)
{
    QString s;
    int used = 0;
    for (const int c : columns) {
        if (used == 3)
            break;
        if (c < 1 || c > int(kMeasurementOrderColumns.size()))
            continue;
        s += (used == 0 ? QStringLiteral(" ") : QStringLiteral(", ")) + QString::fromLatin1(kMeasurementOrderColumns[c - 1]);
        ++used;
    }
    return used == 0 ? QString() : QStringLiteral(" ORDER BY") + s;
}

}
