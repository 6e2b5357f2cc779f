/*
 * Turns one admeas row, given as a column-to-value map, into a TParm record, and converts dates to
 * and from day numbers counted from 30.12.1899. RowReader folds column names to lower case and
 * turns each lookup into a success flag that stays false after the first absent column.
 * parm_from_row can therefore chain its reads and stop at the first gap. Numeric columns holding
 * unreadable or non-finite values read as 0 instead of failing; only an absent column fails the
 * row.
 */
#include "core/tparm.h"

#include <QDateTime>
#include <QHash>

#include <cmath>
#include <limits>

namespace tv {

namespace {

const QDate kDayZero(1899, 12, 30);

// Round half to even into the 32-bit range; a stored row is untrusted input.
int32_t round_to_int(double v)
{
    // NaN and infinities give 0. nearbyint rounds in the current mode, half to even by default:
    // 2.5 gives 2 and 3.5 gives 4, while 3e9 is clamped to 2147483647.
    if (!std::isfinite(v))
        return 0;
    const double r = std::nearbyint(v);
    if (r <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (r >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(r);
}

// The row with its column names folded to lower case (column names are not case-sensitive).
class RowReader {
public:
    RowReader(const QVariantMap& row, QString* missing) : missing_(missing)
    {
        // Two keys that differ only in case collapse into one entry.
        for (auto it = row.cbegin(); it != row.cend(); ++it)
            values_.insert(it.key().toLower(), it.value());
    }

    bool has(const char* column) const { return values_.contains(QLatin1String(column)); }

    // False (and the column named) when absent; the first absent column stops the reading.
    bool get(const char* column, QVariant& value)
    {
        const auto it = values_.constFind(QLatin1String(column));
        if (it == values_.cend()) {
            // Only the first absent column is named; later failures leave it alone.
            if (missing_ && missing_->isEmpty())
                *missing_ = QString::fromLatin1(column);
            ok_ = false;
            return false;
        }
        value = it.value();
        return true;
    }

    bool real(const char* column, double& out)
    {
        QVariant v;
        // Once a read has failed, every later read fails without a lookup.
        if (!ok_ || !get(column, v))
            return false;
        bool ok = false;
        const double d = v.toDouble(&ok);
        // A present but unreadable or infinite value still succeeds and reads 0.0.
        out = ok && std::isfinite(d) ? d : 0.0;
        return true;
    }

    bool integer(const char* column, int32_t& out)
    {
        double d = 0.0;
        if (!real(column, d))
            return false;
        out = round_to_int(d);
        return true;
    }

    bool text(const char* column, QString& out)
    {
        QVariant v;
        if (!ok_ || !get(column, v))
            return false;
        // A null value reads as an empty string.
        out = v.isNull() ? QString() : v.toString();
        return true;
    }

    bool ok() const { return ok_; }

private:
    QHash<QString, QVariant> values_;
    QString* missing_;
    bool ok_ = true;
};

}  // namespace

double day_number(const QDate& date)
{
    return date.isValid() ? static_cast<double>(kDayZero.daysTo(date)) : 0.0;
}

double day_number(const QDateTime& moment)
{
    if (!moment.isValid())
        return 0.0;
    // Midnight on 1900-01-01 gives 2.0, and noon of that day 2.5.
    return day_number(moment.date()) + moment.time().msecsSinceStartOfDay() / 86400000.0;
}

QDate date_of_day_number(double dayNumber)
{
    // Zero stands for no date. floor keeps a fractional time on its own day, even before day 0:
    // 2.75 gives 1900-01-01 and -0.5 gives 29.12.1899.
    if (!std::isfinite(dayNumber) || dayNumber == 0.0 || std::fabs(dayNumber) > 3.0e6)
        return {};
    return kDayZero.addDays(static_cast<qint64>(std::floor(dayNumber)));
}

int lperiod_from_text(const QString& text, int previous)
{
    // Starting from previous lets an empty or unreadable text keep it, and the older codes are
    // mapped afterwards, so previous 0 also yields 100; " 50 " gives 100, and "abc" keeps
    // previous.
    int code = previous;
    if (!text.trimmed().isEmpty()) {
        bool ok = false;
        const int v = text.trimmed().toInt(&ok);
        if (ok)
            code = v;
    }
    // Older devices stored 0, 32, 50 or 99 where the rate was the standard 100 per second.
    if (code == 0 || code == 32 || code == 50 || code == 99)
        code = 100;
    return code;
}

bool parm_from_row(TParm& parm, const QVariantMap& row, const RowPatient& patient, int& lperiod,
                   QString* missingColumn)
{
    if (missingColumn)
        missingColumn->clear();
    RowReader r(row, missingColumn);

    // The sampling period never fails the reading: a missing column keeps the last code.
    {
        QString text;
        // Checking with has() first keeps an absent lperiod from setting the reader's failure
        // flag.
        if (r.has("lperiod"))
            r.text("lperiod", text);
        lperiod = lperiod_from_text(text, lperiod);
        parm.lperiod = lperiod;
    }

    parm.rec_kind = '2';
    QString s;
    QVariant v;
    if (!r.text("prz_k", s))
        return false;
    parm.prz_k = s == QLatin1String("1");
    if (!r.get("d_m", v))
        return false;
    parm.d_m = day_number(v.toDate());
    if (!r.text("time", parm.time) || !r.integer("m_p", parm.m_p))
        return false;

    double p_si = 0.0;
    if (!r.real("p_si", p_si))
        return false;
    // Only a p_si that rounds to exactly -2 marks the older form: -2.4 does and -2.6 does not.
    parm.stored_low_pressure = round_to_int(p_si) == -2;
    if (parm.stored_low_pressure) {
        int32_t p_d = 0, p_m = 0, p_sy = 0;
        double p_sik = 0.0;
        if (!r.integer("p_dk", parm.old_p_dk) || !r.integer("p_mk", parm.old_p_mk)
            || !r.integer("p_syk", parm.old_p_syk) || !r.real("p_sik", p_sik) || !r.integer("p_d", p_d)
            || !r.integer("p_m", p_m) || !r.integer("p_sy", p_sy))
            return false;
        parm.old_p_sik = p_sik;
        // Divided by 10: a stored 1234 reads as 123.4.
        parm.old_p_d = static_cast<long double>(p_d) / 10;
        parm.old_p_m = static_cast<long double>(p_m) / 10;
        parm.old_p_sy = static_cast<long double>(p_sy) / 10;
        // Returns before the current-form fields, the version and the patient values, which keep
        // whatever they held.
        return true;
    }

    double uo = 0.0;
    int32_t critical = 0;
    // Short-circuits at the first absent column; the fields read before it keep their new values.
    const bool ok = r.integer("p_dk", parm.p_dk) && r.integer("p_mk", parm.p_mk)
        && r.integer("p_sik", parm.p_sik) && r.integer("p_syk", parm.p_syk) && r.integer("p_d", parm.p_d)
        && r.integer("p_m", parm.p_m) && r.integer("p_si", parm.p_si) && r.integer("p_sy", parm.p_sy)
        && r.real("d_k", parm.d_k) && r.integer("amp_ns", parm.amp_ns) && r.integer("amp_m", parm.amp_m)
        && r.integer("p_puls", parm.p_puls) && r.integer("p_break", parm.p_break)
        && r.integer("mink", parm.mink) && r.integer("maxk", parm.maxk) && r.real("mo", parm.mo)
        && r.real("uo", uo) && r.real("ca1", parm.ca1) && r.real("ca_rel", parm.ca_rel)
        && r.real("v_ad", parm.v_ad) && r.real("osv", parm.osv) && r.real("mslj", parm.mslj)
        && r.real("r_e", parm.r_e) && r.real("fs", parm.fs) && r.real("ui", parm.ui) && r.real("si", parm.si)
        && r.real("ds", parm.ds) && r.real("ca", parm.ca) && r.real("ccc", parm.ccc)
        && r.integer("omega", parm.omega) && r.integer("cpw", parm.cpw) && r.integer("pref", parm.pref)
        && r.integer("w_upref", parm.w_upref) && r.integer("f_upref", parm.f_upref)
        && r.integer("q_upref", parm.q_upref) && r.real("time_v", parm.time_v)
        && r.integer("v_izgn", parm.v_izgn) && r.text("add3", parm.add3) && r.text("cond", parm.cond)
        && r.integer("critical", critical) && r.real("ba", parm.ba) && r.text("ratio", parm.ratio)
        && r.real("timecorr", parm.timecorr) && r.real("timestart", parm.timestart)
        && r.real("timeend", parm.timeend) && r.text("prz_k", s) && r.text("serial", parm.serial);
    if (!ok)
        return false;
    // The stroke volume is shown as a whole number although the column became a double.
    parm.uo = static_cast<double>(round_to_int(uo));
    parm.critical = static_cast<uint8_t>(critical);
    parm.prz_k = s == QLatin1String("1");

    // Rows older than the version column, and lists that do not select it, leave it empty.
    parm.sw_version.clear();
    if (r.has("sw_version"))
        r.text("sw_version", parm.sw_version);

    // Taken from the caller's patient, not from the row.
    parm.pat_weight = patient.weight;
    parm.pat_height = patient.height;
    return true;
}

}  // namespace tv
