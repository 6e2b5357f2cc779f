/*
 * Turns a measurement held in TParm into rows of `admeas` and reads them back.
 * measurement_assignments derives the column list, with the raw readings encoded and the values
 * rounded by step; write_assignments and insert_whole_measurement turn it into bound statements.
 * store_new_measurement builds the complete row, saves it to disk through the pending store before
 * writing, and deletes that file once the database has the row. Reading reverses this:
 * read_measurement_signal restores the scale, readings and sample series. The patient-level
 * helpers keep adpatient's count, date and control counter and each row's measno in step with the
 * measurements.
 */
#include "db/measurementstore.h"

#include "db/keygenerator.h"
#include "db/pendingstore.h"
#include "db/tdbform.h"

#include <QFile>
#include <QJsonValue>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace tv {

namespace {

// step × Round(x / step), half to even; a step of 0 leaves the value.
double round_to_step(double x, double step)
{
    // A NaN or infinite value is stored as 0.
    if (!std::isfinite(x))
        return 0.0;
    if (step == 0.0)
        return x;
    // nearbyint follows the current rounding mode, which is half to even by default: with step
    // 0.1, 37.26 gives 0.1 × 373 ≈ 37.3, and 0.25 gives 0.1 × 2 = 0.2.
    return step * std::nearbyint(x / step);
}

int round_half_even(double x)
{
    // Values whose magnitude exceeds 2e9 become 0, which keeps the cast within int. Under the
    // default mode 2.5 gives 2 and 3.5 gives 4.
    if (!std::isfinite(x) || std::fabs(x) > 2.0e9)
        return 0;
    return static_cast<int>(std::nearbyint(x));
}

QString admeas(Tdbform& db)
{
    return db.qualified(QStringLiteral("admeas"));
}

bool flush_admeas(Tdbform& db)
{
    return db.run_sql(QStringLiteral("FLUSH TABLE ") + admeas(db) + QLatin1Char(';'));
}

// A BLOB holds 65535 bytes: 8191 raw readings in encoding "1". The database check widens
// `adc` of older layouts to MEDIUMBLOB; should that have failed, the server would cut a
// longer text without an error, so such a write is refused (the measurement then stays in
// the pending store) instead of being stored cut.
constexpr qsizetype kBlobBytes = 65535;

// Texts up to the BLOB size are accepted without asking the server. Longer ones are accepted only
// when the column type, looked up for the current database, is MEDIUMBLOB or LONGBLOB. A failed
// lookup or a missing column counts as not holding.
bool adc_column_holds(Tdbform& db, qsizetype bytes)
{
    if (bytes <= kBlobBytes)
        return true;
    if (!db.run_sql(QStringLiteral("SELECT DATA_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=? "
                                   "AND TABLE_NAME='admeas' AND COLUMN_NAME='adc'"),
                    true, {db.databaseName()}))
        return false;
    QSqlQuery& q = db.query(WorkQuery::temp);
    if (!q.next())
        return false;
    const QString type = q.value(0).toString().toLower();
    return type == QLatin1String("mediumblob") || type == QLatin1String("longblob");
}

}  // namespace

// Returns a copy of the readings padded with zeros to dcnt + 1 entries when dcnt is in [0,
// capacity). With 10 readings and dcnt 15 the copy has 16, indices 10..15 being 0. A longer vector
// is never shortened.
std::vector<int32_t> readings_through_dcnt(const TParm& parm)
{
    std::vector<int32_t> r = parm.adc;
    if (parm.dcnt >= 0 && parm.dcnt < kParmAdcCapacity && r.size() <= static_cast<std::size_t>(parm.dcnt))
        r.resize(static_cast<std::size_t>(parm.dcnt) + 1, 0);
    return r;
}

// Also changes `parm`: dcnt is made even, an empty ratio becomes "1" and the serial is fixed. The
// list order is the SET order of the statements built from it. Any message appended here is only
// for the caller to report; the list is built either way.
ColumnAssignments measurement_assignments(TParm& parm, const SignalScale& scale, const RoundingSteps& steps,
                                          QStringList* messages)
{
    // The stored form of the raw readings and the fixed serial.
    parm.dcnt = even_dcnt(parm.dcnt);
    if (parm.ratio.isEmpty())
        parm.ratio = QStringLiteral("1");
    parm.serial = QStringLiteral("111111");
    AdcEncoding encoding = adc_encoding_from_ratio(parm.ratio.toStdString());
    // The delta encoding is tried only when the ratio asks for it; otherwise the encoding stays as
    // the ratio gives it.
    if (encoding == AdcEncoding::Delta && !adc_fits_delta(readings_through_dcnt(parm), parm.dcnt)) {
        // A jump the 16-bit differences cannot hold would store wrong readings: keep them whole.
        encoding = AdcEncoding::Full;
        parm.ratio = QStringLiteral("1");
    }
    std::string adcText;
    if (!encode_adc(readings_through_dcnt(parm), parm.dcnt, encoding, adcText) && messages)
        messages->append(encoding == AdcEncoding::Delta ? QStringLiteral("converttohex failed")
                                                        : QStringLiteral("converttohex2 failed"));
    // Each rounded column names its index into `steps`; a step of 0 stores the value unrounded.
    const auto step = [&](int i, double v) { return round_to_step(v, steps[static_cast<std::size_t>(i)]); };

    ColumnAssignments a;
    const auto put = [&a](const char* column, const QVariant& v) { a.append({QString::fromLatin1(column), v}); };
    put("cond", parm.cond);
    put("p_dk", parm.p_dk);
    put("p_mk", parm.p_mk);
    put("p_sik", parm.p_sik);
    put("p_syk", parm.p_syk);
    put("p_d", parm.p_d);
    put("p_m", parm.p_m);
    put("p_si", parm.p_si);
    put("p_sy", parm.p_sy);
    put("m_p", parm.m_p);
    put("d_k", parm.d_k);
    put("amp_ns", parm.amp_ns);
    put("amp_m", parm.amp_m);
    put("p_puls", parm.p_puls);
    put("p_break", parm.p_break);
    put("mink", parm.mink);
    put("maxk", parm.maxk);
    put("mo", step(8, parm.mo));
    put("uo", parm.uo);
    put("ca1", step(8, parm.ca1));
    put("ca_rel", step(8, parm.ca_rel));
    put("v_ad", step(5, parm.v_ad));
    put("osv", step(12, parm.osv));
    put("mslj", step(13, parm.mslj));
    put("r_e", step(14, parm.r_e));
    put("fs", step(20, parm.fs));
    put("ui", step(11, parm.ui));
    put("si", step(9, parm.si));
    put("ds", step(8, parm.ds));
    put("ca", step(17, parm.ca));
    put("ccc", step(17, parm.ccc));
    put("omega", parm.omega);
    put("cpw", parm.cpw);
    put("pref", parm.pref);
    put("w_upref", parm.w_upref);
    put("f_upref", parm.f_upref);
    put("q_upref", parm.q_upref);
    put("time_v", step(17, parm.time_v));
    put("v_izgn", parm.v_izgn);
    put("kp", scale.kp);
    put("offset", scale.offset);
    put("kamp", scale.kamp);
    put("timecorr", parm.timecorr);
    put("timestart", parm.timestart);
    put("timeend", parm.timeend);
    put("dcnt", parm.dcnt);
    put("critical", static_cast<int>(parm.critical));
    put("ba", round_half_even(parm.ba));
    put("ratio", parm.ratio.toInt());
    put("prz_k", parm.prz_k ? 1 : 0);
    put("serial", parm.serial);
    put("adc", QByteArray::fromStdString(adcText));
    // lperiod is capped at 99; smaller values pass unchanged.
    put("lperiod", std::min(parm.lperiod, 99));
    // Only an analysed result names the version that computed it; other writes keep the stored one.
    if (!parm.sw_version.isEmpty())
        put("sw_version", parm.sw_version.left(10));
    // Without store_dt the row keeps its stored date and time. The time is cut to "hh:mm" and an
    // empty time is left out.
    if (parm.store_dt) {
        put("d_m", date_of_day_number(parm.d_m).toString(QStringLiteral("yyyy-MM-dd")));
        if (!parm.time.isEmpty())
            put("time", parm.time.left(5));
    }
    return a;
}

// All adc checks run before the statement is built, so a refusal sends no statement and changes
// nothing. The row is addressed by both the patient id and the measurement key.
bool write_assignments(Tdbform& db, const ColumnAssignments& assignments, const QString& patientId,
                       const QString& idM)
{
    QString sql = QStringLiteral("UPDATE ") + admeas(db) + QStringLiteral(" SET ");
    QVariantList values;
    for (const auto& [column, value] : assignments)
        if (column == QLatin1String("adc") && !adc_column_holds(db, value.toByteArray().size()))
            return false;
    for (qsizetype i = 0; i < assignments.size(); ++i) {
        // Column names come only from the fixed list above (or a file it wrote, checked there).
        sql += (i ? QStringLiteral(", ") : QString()) + QLatin1Char('`') + assignments[i].first
            + QStringLiteral("` = ?");
        values << assignments[i].second;
    }
    sql += QStringLiteral(" WHERE id=? AND id_m=?;");
    values << patientId << idM;
    return db.run_sql(sql, false, values);
}

// The key, number and packed samples go first, then every assignment. The adc check returns before
// run_sql, so a refused row is never partly inserted.
bool insert_whole_measurement(Tdbform& db, const QString& patientId, const QString& idM, int measno,
                              const QByteArray& mdata, const ColumnAssignments& assignments)
{
    QString sql = QStringLiteral("INSERT INTO ") + admeas(db) + QStringLiteral(" SET `id` = ?, `id_m` = ?, `measno` = ?, `mdata` = ?");
    QVariantList values{patientId, idM, measno, mdata};
    for (const auto& [column, value] : assignments) {
        if (column == QLatin1String("adc") && !adc_column_holds(db, value.toByteArray().size()))
            return false;
        // Column names come only from the fixed list of measurement_assignments (or a kept
        // file it wrote, checked when read).
        sql += QStringLiteral(", `") + column + QStringLiteral("` = ?");
        values << value;
    }
    return db.run_sql(sql, false, values);
}

bool write_measurement(Tdbform& db, TParm& parm, const QString& patientId, const QString& idM,
                       const SignalScale& scale, const RoundingSteps& steps, QStringList* messages)
{
    return write_assignments(db, measurement_assignments(parm, scale, steps, messages), patientId, idM);
}

// Only mdata is rewritten. parm.mdata is replaced by the packing of `pairs` even when the update
// fails.
bool write_mdata(Tdbform& db, TParm& parm, const std::vector<SamplePair>& pairs, const QString& patientId,
                 const QString& idM)
{
    parm.mdata = pack_mdata(pairs);
    const QByteArray blob(reinterpret_cast<const char*>(parm.mdata.data()), static_cast<qsizetype>(parm.mdata.size()));
    return db.run_sql(QStringLiteral("UPDATE ") + admeas(db) + QStringLiteral(" SET mdata=? WHERE id=? AND id_m=?"),
                        false, {blob, patientId, idM});
}

// The flush runs whatever the insert gave, and its own outcome is not returned.
bool insert_measurement_row(Tdbform& db, const QString& patientId, int measno, const QString& idM)
{
    const bool ok = db.run_sql(QStringLiteral("INSERT INTO ") + admeas(db) + QStringLiteral(" SET id=?, measno=?, id_m=?;"),
                                 false, {patientId, measno, idM});
    flush_admeas(db);
    return ok;
}

bool read_measurement_signal(Tdbform& db, TParm& parm, const QString& patientId, const QString& idM,
                             bool signalMode, SignalScale& scale, SignalReadInfo* info)
{
    // adc is selected only in signal mode, as column 10; the indices below follow this order.
    const QString sql = QStringLiteral("SELECT a.mdata,a.d_m,a.kp,a.ratio,a.offset,a.kamp,a.dcnt,a.critical,a.cond,a.serial")
        + (signalMode ? QStringLiteral(",a.adc") : QString())
        + QStringLiteral(" FROM admeas AS a WHERE a.id=? AND a.id_m=?");
    if (!db.run_sql(sql, true, {patientId, idM}))
        return false;
    QSqlQuery& q = db.query(WorkQuery::temp);
    if (!q.next())
        return false;

    parm.d_m = day_number(q.value(1).toDate());
    const QByteArray blob = q.value(0).toByteArray();
    parm.mdata.assign(blob.cbegin(), blob.cend());
    parm.cond = q.value(8).toString();
    parm.serial = q.value(9).toString();

    scale.kp = q.value(2).toDouble();
    // A kp of 0 skips the scale, ratio, critical flag and raw readings; then only the sample
    // series is decoded from mdata.
    if (scale.kp != 0.0) {
        scale.offset = q.value(4).toInt();
        scale.kamp = q.value(5).toDouble();
        parm.ratio = q.value(3).isNull() ? QString() : q.value(3).toString();
        parm.critical = static_cast<uint8_t>(q.value(7).toInt());
        if (signalMode) {
            // A stored dcnt outside [0, capacity - 1] is clamped into it before the readings are
            // decoded and the series sized.
            parm.dcnt = std::clamp(q.value(6).toInt(), 0, kParmAdcCapacity - 1);
            const QByteArray text = q.value(10).toByteArray();
            const auto encoding = adc_encoding_from_ratio(parm.ratio.toStdString());
            parm.adc = decode_adc(std::string_view(text.constData(), static_cast<std::size_t>(text.size())),
                                  parm.dcnt, encoding);
            parm.osc_series.Create(parm.dcnt);
            parm.press_series.Create(parm.dcnt);
            // With readings but no samples, mdata is filled with dcnt zeroed groups and true is
            // returned without decoding. Otherwise decode_series below resizes both series to the
            // decoded count.
            if (parm.mdata.empty()) {
                // A recomputation from the raw readings fills these pairs.
                parm.mdata.assign(static_cast<std::size_t>(parm.dcnt) * kMdataGroupBytes, 0);
                return true;
            }
        }
    }

    return decode_series(parm, info);
}

// Both series take the oscillation count and are overwritten from the decoded samples; the result
// is the decoder's own success flag. `info` may be null.
bool decode_series(TParm& parm, SignalReadInfo* info)
{
    const MdataSignal s = decode_mdata(parm.mdata);
    const int n = static_cast<int>(s.osc.size());
    parm.osc_series.Create(n);
    parm.press_series.Create(n);
    std::copy(s.osc.begin(), s.osc.end(), parm.osc_series.Data.begin());
    std::copy(s.press.begin(), s.press.end(), parm.press_series.Data.begin());
    if (info) {
        info->zero_level = s.zero_level;
        info->end_above_100 = s.end_above_100;
        info->end_above_80 = s.end_above_80;
    }
    return s.decoded;
}

// Gives an empty map when the query fails or no row matches; otherwise every column by its field
// name.
QVariantMap read_measurement_row(Tdbform& db, const QString& patientId, const QString& idM)
{
    QVariantMap row;
    if (!db.run_sql(QStringLiteral("SELECT * FROM admeas WHERE id=? AND id_m=?"), true, {patientId, idM}))
        return row;
    QSqlQuery& q = db.query(WorkQuery::temp);
    if (!q.next())
        return row;
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i)
        row.insert(rec.fieldName(i), q.value(i));
    return row;
}

// A limit of 0 or less switches that test off; with every limit off the caller's own flag decides.
bool has_critical_limits(const TPatient& p)
{
    return p.c_dad_low > 0 || p.c_dad_hi > 0 || p.c_sad_low > 0 || p.c_sad_hi > 0 || p.c_pulse_hi > 0
        || p.c_pulse_low > 0;
}

// Diastolic limits are tested against mink, systolic ones against maxk and pulse ones against m_p.
// With c_sad_hi 160 and maxk 170 the result is true; with c_sad_hi 0 that test is skipped.
bool breaks_critical_limits(const TParm& parm, const TPatient& p)
{
    return (p.c_dad_low > 0 && parm.mink < p.c_dad_low) || (p.c_dad_hi > 0 && parm.mink > p.c_dad_hi)
        || (p.c_sad_low > 0 && parm.maxk < p.c_sad_low) || (p.c_sad_hi > 0 && parm.maxk > p.c_sad_hi)
        || (p.c_pulse_hi > 0 && parm.m_p > p.c_pulse_hi) || (p.c_pulse_low > 0 && parm.m_p < p.c_pulse_low);
}

// When the patient has any limit, the limits alone decide the mark; otherwise markCritical does.
// Every statement's failure is ignored. If the count query fails, n stays 0 and is still written.
// The measurement's number is the patient's row count including itself, e.g. 5 when four rows were
// already stored.
int update_patient_counters(Tdbform& db, TParm& parm, const TPatient& patient, const QString& idM,
                            bool markCritical)
{
    int critical = 0;
    const bool mark = has_critical_limits(patient) ? breaks_critical_limits(parm, patient) : markCritical;
    if (mark) {
        std::ignore = db.run_sql(QStringLiteral("update `adpatient` set control=control+1 where id=?"), false, {patient.id});
        critical = 1;
    }
    int n = 0;
    if (db.run_sql(QStringLiteral("select count(id_m) from `admeas` where id=?"), true, {patient.id})) {
        QSqlQuery& q = db.query(WorkQuery::temp);
        if (q.next())
            n = q.value(0).toInt();
    }
    std::ignore = db.run_sql(QStringLiteral("update `adpatient` set d_m=?,num_m=? where id=?"), false,
                {date_of_day_number(parm.d_m), n, patient.id});
    std::ignore = db.run_sql(QStringLiteral("update `admeas` set critical=?,measno=? where id=? and id_m=?"), false,
                {critical, n, patient.id, idM});
    parm.critical = static_cast<uint8_t>(critical);
    return critical;
}

// Through the inner join, only patients with at least one measurement are updated; others keep
// their num_m and d_m.
bool recount_patients(Tdbform& db)
{
    return db.run_sql(QStringLiteral(
        "update `adpatient` as p inner join (select id,MAX(d_m) mdm,count(id_m) mcnt from `admeas` group by id) t2"
        " on t2.id=p.id  set p.num_m=t2.mcnt, p.d_m=t2.mdm;"));
}

// The remaining rows are numbered 1..n again, so deleting the third of five leaves 1 to 4 with no
// gap.
bool delete_measurement(Tdbform& db, const QString& patientId, const QString& idM)
{
    if (!db.run_sql(QStringLiteral("DELETE FROM admeas WHERE id=? AND id_m=?"), false, {patientId, idM}))
        return false;
    return renumber_measurements(db, patientId);
}

QHash<QString, QString> measurement_versions(Tdbform& db, const QString& patientId)
{
    QHash<QString, QString> versions;
    if (!db.run_sql(QStringLiteral("SELECT id_m, sw_version FROM admeas WHERE id=?"), true, {patientId}))
        return versions;
    QSqlQuery& q = db.query(WorkQuery::temp);
    while (q.next())
        versions.insert(q.value(0).toString(), q.value(1).toString());
    return versions;
}

QStringList patients_with_measurements(Tdbform& db)
{
    QStringList ids;
    if (!db.run_sql(QStringLiteral("SELECT DISTINCT id FROM admeas ORDER BY id"), true))
        return ids;
    QSqlQuery& q = db.query(WorkQuery::temp);
    while (q.next())
        ids << q.value(0).toString();
    return ids;
}

// A count of 0 clears the time and writes the zero date as text; any other count stores the given
// time and date.
bool update_patient_summary(Tdbform& db, const QString& patientId, int count, const QString& time, const QDate& date)
{
    if (count == 0)
        return db.run_sql(QStringLiteral("UPDATE adpatient SET num_m = 0, time='',d_m='0000-00-00' where id=?"),
                            false, {patientId});
    return db.run_sql(QStringLiteral("UPDATE adpatient SET num_m = ?, time=?,d_m=? where id=?"), false,
                        {count, time, date, patientId});
}

// The keys are collected before any update, and the updates run on temp2. Because run_sql is
// called before `&& ok`, every row is updated even after a failure, and false comes back if any
// update failed. Rows ordered by date, time, then old number get 1, 2, 3, …
bool renumber_measurements(Tdbform& db, const QString& patientId)
{
    if (!db.run_sql(QStringLiteral("SELECT id_m FROM admeas WHERE id=? ORDER BY d_m, time, measno"), true, {patientId}))
        return false;
    QStringList ids;
    QSqlQuery& q = db.query(WorkQuery::temp);
    while (q.next())
        ids << q.value(0).toString();
    bool ok = true;
    for (qsizetype i = 0; i < ids.size(); ++i)
        ok = db.run_sql(QStringLiteral("UPDATE admeas SET measno=? WHERE id=? AND id_m=?;"), false,
                          {static_cast<int>(i + 1), patientId, ids[i]}, WorkQuery::temp2)
            && ok;
    return ok;
}

// Without ctx.patient a default TPatient stands in, so its id, limits and num_m are the default
// values.
StoreResult store_new_measurement(Tdbform& db, TParm& parm, const std::vector<SamplePair>& pairs,
                                  NewMeasurementContext& ctx)
{
    StoreResult result;
    TPatient dummy;
    TPatient& patient = ctx.patient ? *ctx.patient : dummy;
    QStringList messages;

    // Kept measurements go first, so the server sees them in the order they were taken.
    if (!ctx.dataFolder.isEmpty())
        store_pending_measurements(db, ctx.dataFolder);

    // The new key, and everything the row will hold, made before any statement: the
    // packed samples, their analysis and the critical test against the patient's limits.
    parm.id_m = ctx.id_m.isEmpty() ? new_key() : ctx.id_m;
    // A key given in the context is reused, so storing again with it can find the row already
    // there.
    result.id_m = parm.id_m;
    parm.mdata = pack_mdata(pairs);
    decode_series(parm);
    if (ctx.analyse)
        ctx.analyse(parm);
    parm.critical = 0;
    const bool critical = ctx.critical_react > 0 && breaks_critical_limits(parm, patient);
    if (critical)
        parm.critical = 1;

    PendingMeasurement pending;
    pending.patientId = patient.id;
    pending.idM = parm.id_m;
    // This number is only proposed; write_pending reports the one actually used through `measno`.
    pending.measno = patient.num_m + 1;
    pending.mdata = QByteArray(reinterpret_cast<const char*>(parm.mdata.data()), static_cast<qsizetype>(parm.mdata.size()));
    pending.assignments = measurement_assignments(parm, ctx.scale, ctx.steps, &messages);
    pending.controlPending = critical;
    pending.updatePatientRow = !ctx.central_awp;
    pending.d_m = date_of_day_number(parm.d_m);
    pending.time = parm.time.left(5);

    // Kept on disk before the first statement and removed only once stored: a program that
    // ends half-way leaves the measurement to be stored at the next connection.
    const QString kept = save_pending(ctx.dataFolder, pending);
    int measno = 0;
    const PendingWrite outcome = write_pending(db, pending, &measno);
    // A row that is already stored counts as stored, so the kept file is deleted and num_m is
    // updated.
    result.stored = outcome == PendingWrite::Stored || outcome == PendingWrite::AlreadyStored;
    if (result.stored) {
        if (!kept.isEmpty())
            QFile::remove(kept);
        patient.num_m = measno;
    } else {
        // On failure the kept file stays and its path is returned, and "Write failed" goes first
        // in the messages.
        result.pendingPath = kept;
        messages.prepend(QStringLiteral("Write failed"));
        if (outcome == PendingWrite::NoPatient)
            messages.append(QStringLiteral("No patient ") + patient.id);
        const int waiting = count_pending(ctx.dataFolder);
        if (waiting > 0)
            messages.append(pending_notice(waiting));
    }
    // While monitoring no messages are returned, though the kept file and the result are
    // unchanged.
    if (!ctx.monitoring)
        result.messages = messages;
    return result;
}

// mdata becomes uppercase hex and adc its bytes read as Latin-1. A date or date-time that is
// invalid, as a zero date reads back, becomes an empty string; other values go through
// QJsonValue::fromVariant.
QJsonObject measurement_row_json(const QVariantMap& row)
{
    QJsonObject o;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        const QVariant& v = it.value();
        if (it.key() == QLatin1String("mdata"))
            o.insert(it.key(), QString::fromLatin1(v.toByteArray().toHex().toUpper()));
        else if (it.key() == QLatin1String("adc"))
            o.insert(it.key(), QString::fromLatin1(v.toByteArray()));
        else if (v.typeId() == QMetaType::QDate)
            o.insert(it.key(), v.toDate().isValid() ? v.toDate().toString(Qt::ISODate) : QString());
        else if (v.typeId() == QMetaType::QDateTime)
            o.insert(it.key(), v.toDateTime().isValid() ? v.toDateTime().toString(Qt::ISODate) : QString());
        else
            o.insert(it.key(), QJsonValue::fromVariant(v));
    }
    return o;
}

}  // namespace tv
