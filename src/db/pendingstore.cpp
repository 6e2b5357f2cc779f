/*
 * Keeps measurements that could not reach the database as JSON files under recs/pending and writes
 * them later. save_pending serialises a PendingMeasurement with a format tag and version, stores
 * the raw samples as uppercase hex and each column assignment as a [column, value] pair.
 * load_pending reverses this and rejects files whose tag, version or column names do not match.
 * write_pending stores one measurement inside a transaction that locks the patient row.
 * store_pending_measurements walks the folder oldest first and deletes each file whose write
 * succeeded or found the row already there.
 */
#include "db/pendingstore.h"

#include "core/datafolder.h"
#include "core/textfile.h"
#include "db/tdbform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSqlQuery>
#include <tuple>

namespace tv {

namespace {

// load_pending rejects any file whose format string or version differs from these, so a file of
// another layout is never read as a measurement.
const QString kFormat = QStringLiteral("tavrin-pending-measurement");
constexpr int kVersion = 1;

// Only these columns may come back from a file into a statement.
const QSet<QString>& measurement_columns()
{
    // Built on the first call and shared by every later load_pending.
    static const QSet<QString> columns{
        QStringLiteral("cond"), QStringLiteral("p_dk"), QStringLiteral("p_mk"), QStringLiteral("p_sik"),
        QStringLiteral("p_syk"), QStringLiteral("p_d"), QStringLiteral("p_m"), QStringLiteral("p_si"),
        QStringLiteral("p_sy"), QStringLiteral("m_p"), QStringLiteral("d_k"), QStringLiteral("amp_ns"),
        QStringLiteral("amp_m"), QStringLiteral("p_puls"), QStringLiteral("p_break"), QStringLiteral("mink"),
        QStringLiteral("maxk"), QStringLiteral("mo"), QStringLiteral("uo"), QStringLiteral("ca1"),
        QStringLiteral("ca_rel"), QStringLiteral("v_ad"), QStringLiteral("osv"), QStringLiteral("mslj"),
        QStringLiteral("r_e"), QStringLiteral("fs"), QStringLiteral("ui"), QStringLiteral("si"),
        QStringLiteral("ds"), QStringLiteral("ca"), QStringLiteral("ccc"), QStringLiteral("omega"),
        QStringLiteral("cpw"), QStringLiteral("pref"), QStringLiteral("w_upref"), QStringLiteral("f_upref"),
        QStringLiteral("q_upref"), QStringLiteral("time_v"), QStringLiteral("v_izgn"), QStringLiteral("kp"),
        QStringLiteral("offset"), QStringLiteral("kamp"), QStringLiteral("timecorr"), QStringLiteral("timestart"),
        QStringLiteral("timeend"), QStringLiteral("dcnt"), QStringLiteral("critical"), QStringLiteral("ba"),
        QStringLiteral("ratio"), QStringLiteral("prz_k"), QStringLiteral("serial"), QStringLiteral("adc"),
        QStringLiteral("lperiod"), QStringLiteral("d_m"), QStringLiteral("time"), QStringLiteral("sw_version")};
    return columns;
}

QJsonValue to_json(const QVariant& v)
{
    // Integer types are widened to 64 bits for JSON; any type not listed goes in as its toString
    // text.
    switch (v.typeId()) {
    case QMetaType::QByteArray:
        return QString::fromLatin1(v.toByteArray());  // the hex text of the raw readings
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        return QJsonValue(v.toLongLong());
    case QMetaType::Double:
        return QJsonValue(v.toDouble());
    default:
        return v.toString();
    }
}

QVariant from_json(const QString& column, const QJsonValue& v)
{
    // adc is the only column turned back into a QByteArray, matching the Latin-1 text that to_json
    // made of a byte array. Every other value comes back as QJsonValue::toVariant gives it.
    if (column == QLatin1String("adc"))
        return v.toString().toLatin1();
    return v.toVariant();
}

}  // namespace

QString pending_folder(const QString& dataFolder)
{
    // Without a data folder the path would fall back to the current directory.
    if (dataFolder.isEmpty())
        return {};
    return path_inside(dataFolder, QStringLiteral("recs/pending"));
}

int count_pending(const QString& dataFolder)
{
    // An empty data folder gives no folder and a count of 0.
    const QString folder = pending_folder(dataFolder);
    if (folder.isEmpty())
        return 0;
    // Counts only regular files ending in .json, the same filter that store_pending_measurements
    // uses.
    return static_cast<int>(QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files).size());
}

QString pending_notice(int count)
{
    // %n is filled from count, which also picks the plural form.
    return QCoreApplication::translate("tavrin", "%n measurement(s) not yet in the database wait in recs/pending; "
                                                 "they will be stored when the database answers.",
                                       nullptr, count);
}

QString save_pending(const QString& dataFolder, const PendingMeasurement& p)
{
    if (dataFolder.isEmpty())
        return {};
    // The key is our own 30 letters and digits; anything else never names a file.
    const QString path = path_inside(dataFolder, QStringLiteral("recs/pending/") + p.idM + QStringLiteral(".json"));
    // idM becomes the file name, so an empty id, or one with a slash, is refused before anything
    // is written.
    if (path.isEmpty() || p.idM.isEmpty() || p.idM.contains(QLatin1Char('/')))
        return {};
    QJsonArray assignments;
    for (const auto& [column, value] : p.assignments)
        assignments.append(QJsonArray{column, to_json(value)});
    // measno is saved, but write_pending takes the row's number from the table's row count, not
    // from this field.
    QJsonObject o{
        {QStringLiteral("format"), kFormat},
        {QStringLiteral("version"), kVersion},
        {QStringLiteral("patient"), p.patientId},
        {QStringLiteral("id_m"), p.idM},
        {QStringLiteral("measno"), p.measno},
        {QStringLiteral("mdata"), QString::fromLatin1(p.mdata.toHex().toUpper())},
        {QStringLiteral("assignments"), assignments},
        {QStringLiteral("control_pending"), p.controlPending},
        {QStringLiteral("update_patient_row"), p.updatePatientRow},
        {QStringLiteral("d_m"), p.d_m.toString(Qt::ISODate)},
        {QStringLiteral("time"), p.time},
    };
    // A failed write gives an empty path, so the caller knows the measurement is not kept.
    if (!write_bytes_file(path, QJsonDocument(o).toJson(QJsonDocument::Indented), true))
        return {};
    return path;
}

bool load_pending(const QString& path, PendingMeasurement& out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // Unreadable or non-object JSON gives an empty object, which then fails the format check.
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    if (o.value(QStringLiteral("format")).toString() != kFormat || o.value(QStringLiteral("version")).toInt() != kVersion)
        return false;
    // Fields are read into a local copy; out changes only when every check has passed.
    PendingMeasurement p;
    p.patientId = o.value(QStringLiteral("patient")).toString();
    p.idM = o.value(QStringLiteral("id_m")).toString();
    p.measno = o.value(QStringLiteral("measno")).toInt();
    p.mdata = QByteArray::fromHex(o.value(QStringLiteral("mdata")).toString().toLatin1());
    p.controlPending = o.value(QStringLiteral("control_pending")).toBool();
    p.updatePatientRow = o.value(QStringLiteral("update_patient_row")).toBool();
    p.d_m = QDate::fromString(o.value(QStringLiteral("d_m")).toString(), Qt::ISODate);
    p.time = o.value(QStringLiteral("time")).toString();
    for (const QJsonValue& item : o.value(QStringLiteral("assignments")).toArray()) {
        const QJsonArray pair = item.toArray();
        const QString column = pair.at(0).toString();
        // One bad pair rejects the whole file rather than dropping that assignment. A short array
        // yields an undefined first element, and the size test still catches it.
        if (pair.size() != 2 || !measurement_columns().contains(column))
            return false;
        p.assignments.append({column, from_json(column, pair.at(1))});
    }
    // A file with no patient, no key or no assignment cannot be written and is refused.
    if (p.patientId.isEmpty() || p.idM.isEmpty() || p.assignments.isEmpty())
        return false;
    out = std::move(p);
    return true;
}

PendingWrite write_pending(Tdbform& db, const PendingMeasurement& p, int* measno)
{
    const QString admeas = db.qualified(QStringLiteral("admeas"));
    const QString adpatient = db.qualified(QStringLiteral("adpatient"));
    // ROLLBACK's own result is ignored; the outcome passed in is returned whatever ROLLBACK does.
    const auto rollback = [&db](PendingWrite outcome) {
        std::ignore = db.run_sql(QStringLiteral("ROLLBACK"));
        return outcome;
    };
    if (!db.run_sql(QStringLiteral("START TRANSACTION")))
        return PendingWrite::Failed;

    // The patient row is locked for the whole unit: two stores for one patient get
    // consecutive numbers.
    if (!db.run_sql(QStringLiteral("SELECT id FROM ") + adpatient + QStringLiteral(" WHERE id=? FOR UPDATE"), true,
                    {p.patientId}))
        return rollback(PendingWrite::Failed);
    // No locked row means the patient is absent, so the outcome is NoPatient and no row is
    // inserted.
    if (!db.query(WorkQuery::temp).next())
        return rollback(PendingWrite::NoPatient);

    // One query gives both the patient's number of rows and how many of those rows already carry
    // this key.
    if (!db.run_sql(QStringLiteral("SELECT COUNT(*), COALESCE(SUM(id_m=?), 0) FROM ") + admeas
                        + QStringLiteral(" WHERE id=?"),
                    true, {p.idM, p.patientId}))
        return rollback(PendingWrite::Failed);
    QSqlQuery& counted = db.query(WorkQuery::temp);
    if (!counted.next())
        return rollback(PendingWrite::Failed);
    const int rows = counted.value(0).toInt();
    const bool present = counted.value(1).toInt() > 0;

    PendingWrite outcome = PendingWrite::AlreadyStored;
    // For example, 4 rows without this key give number 5 and Stored. 4 rows, one with this key,
    // give number 4 and AlreadyStored, with no insert.
    int number = rows;
    if (!present) {
        number = rows + 1;
        if (!insert_whole_measurement(db, p.patientId, p.idM, number, p.mdata, p.assignments))
            return rollback(PendingWrite::Failed);
        outcome = PendingWrite::Stored;
    }

    // The counters, recounted from the rows (other measurements may have come meanwhile).
    // The control counter grows only with the row that breaks a limit, never on a retry.
    QString sql = QStringLiteral("UPDATE ") + adpatient + QStringLiteral(" SET control=control+?");
    // Bind order follows the placeholders: the control increment first; then time, d_m and the
    // subquery's id when updatePatientRow is set; then the WHERE id.
    QVariantList values{outcome == PendingWrite::Stored && p.controlPending ? 1 : 0};
    if (p.updatePatientRow) {
        sql += QStringLiteral(", time=?, d_m=?, num_m=(SELECT count(id_m) FROM ") + admeas + QStringLiteral(" WHERE id=?)");
        values << p.time << p.d_m << p.patientId;
    }
    sql += QStringLiteral(" WHERE id=?");
    values << p.patientId;
    if (!db.run_sql(sql, false, values))
        return rollback(PendingWrite::Failed);
    // A commit whose answer is lost leaves it open whether the row is there: the kept
    // measurement stays, and its next attempt finds the row by its key.
    if (!db.run_sql(QStringLiteral("COMMIT")))
        return PendingWrite::Failed;
    // Runs only after a commit, and its result does not change the outcome.
    std::ignore = db.run_sql(QStringLiteral("FLUSH TABLE ") + admeas + QLatin1Char(';'));
    // measno is set only after a successful commit.
    if (measno)
        *measno = number;
    return outcome;
}

int store_pending_measurements(Tdbform& db, const QString& dataFolder, QStringList* stillPending)
{
    const QString folder = pending_folder(dataFolder);
    if (folder.isEmpty())
        return 0;
    // QDir::Time sorts newest first and Reversed turns that into oldest first, so files are
    // written in order of their modification times.
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Time | QDir::Reversed);
    int stored = 0;
    for (const QString& name : files) {
        const QString path = QDir(folder).filePath(name);
        PendingMeasurement p;
        // A file that cannot be loaded is never tried and never deleted; it only goes into
        // stillPending.
        if (!load_pending(path, p)) {
            if (stillPending)
                stillPending->append(path);
            continue;
        }
        const PendingWrite outcome = write_pending(db, p);
        // A file is removed only after Stored or AlreadyStored. If removal fails, the file stays
        // and is listed, and the next pass finds the row and gets AlreadyStored.
        if ((outcome == PendingWrite::Stored || outcome == PendingWrite::AlreadyStored) && QFile::remove(path)) {
            ++stored;
            continue;
        }
        // NoPatient and Failed keep the file for a later call.
        if (stillPending)
            stillPending->append(path);
    }
    // The count includes removed files that were AlreadyStored, not only rows inserted in this
    // call.
    return stored;
}

}  // namespace tv
