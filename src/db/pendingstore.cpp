#include "db/pendingstore.h"

#include "core/datafolder.h"
#include "core/textfile.h"
#include "db/tdbform.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace tv {

namespace {

const QString kFormat = QStringLiteral("tavrin-pending-measurement");
constexpr int kVersion = 1;

// Only these columns may come back from a file into a statement.
const QSet<QString>& measurement_columns()
{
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
        QStringLiteral("lperiod"), QStringLiteral("d_m"), QStringLiteral("time")};
    return columns;
}

QJsonValue to_json(const QVariant& v)
{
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

QString save_pending(const QString& dataFolder, const PendingMeasurement& p)
{
    if (dataFolder.isEmpty())
        return {};
    // The key is our own 30 letters and digits; anything else never names a file.
    const QString path = path_inside(dataFolder, QStringLiteral("recs/pending/") + p.idM + QStringLiteral(".json"));
    if (path.isEmpty() || p.idM.isEmpty() || p.idM.contains(QLatin1Char('/')))
        return {};
    QJsonArray assignments;
    for (const auto& [column, value] : p.assignments)
        assignments.append(QJsonArray{column, to_json(value)});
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
    if (!write_bytes_file(path, QJsonDocument(o).toJson(QJsonDocument::Indented), true))
        return {};
    return path;
}

bool load_pending(const QString& path, PendingMeasurement& out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    if (o.value(QStringLiteral("format")).toString() != kFormat || o.value(QStringLiteral("version")).toInt() != kVersion)
        return false;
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
        if (pair.size() != 2 || !measurement_columns().contains(column))
            return false;
        p.assignments.append({column, from_json(column, pair.at(1))});
    }
    if (p.patientId.isEmpty() || p.idM.isEmpty() || p.assignments.isEmpty())
        return false;
    out = std::move(p);
    return true;
}

bool write_pending(Tdbform& db, const PendingMeasurement& p)
{
    const QString admeas = db.qualified(QStringLiteral("admeas"));
    // The row may exist already when the server went away half-way.
    if (db.exec_sql(QStringLiteral("INSERT IGNORE INTO ") + admeas + QStringLiteral(" SET id=?, measno=?, id_m=?;"),
                    false, {p.patientId, p.measno, p.idM}))
        return false;
    if (db.exec_sql(QStringLiteral("UPDATE ") + admeas + QStringLiteral(" SET mdata=? WHERE id=? AND id_m=?"), false,
                    {p.mdata, p.patientId, p.idM}))
        return false;
    if (!write_assignments(db, p.assignments, p.patientId, p.idM))
        return false;
    if (p.controlPending
        && db.exec_sql(QStringLiteral("UPDATE `adpatient` SET control=control+1 where id=?"), false, {p.patientId}))
        return false;
    if (p.updatePatientRow) {
        // The count is taken from the rows: other measurements may have been stored meanwhile.
        if (db.exec_sql(QStringLiteral("UPDATE `adpatient` SET time=?, d_m=?, num_m=(SELECT count(id_m) FROM ")
                            + admeas + QStringLiteral(" WHERE id=?) WHERE id=?"),
                        false, {p.time, p.d_m, p.patientId, p.patientId}))
            return false;
    }
    db.exec_sql(QStringLiteral("FLUSH TABLE ") + admeas + QLatin1Char(';'));
    return true;
}

int store_pending_measurements(Tdbform& db, const QString& dataFolder, QStringList* stillPending)
{
    const QString folder = pending_folder(dataFolder);
    if (folder.isEmpty())
        return 0;
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Time | QDir::Reversed);
    int stored = 0;
    for (const QString& name : files) {
        const QString path = QDir(folder).filePath(name);
        PendingMeasurement p;
        if (load_pending(path, p) && write_pending(db, p) && QFile::remove(path)) {
            ++stored;
            continue;
        }
        if (stillPending)
            stillPending->append(path);
    }
    return stored;
}

}  // namespace tv
