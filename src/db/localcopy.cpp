#include "db/localcopy.h"

#include "core/optiondata.h"
#include "db/measurementstore.h"
#include "db/privateserver.h"
#include "db/serveraddress.h"
#include "db/tdbform.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QSqlRecord>
#include <tuple>

namespace tv {

namespace {

// Date columns are read as their text: a zero date would come back from the driver as an
// invalid date and be written as NULL. Sent back as text, the value arrives unchanged.
const QStringList kDateColumns{QStringLiteral("b_date"), QStringLiteral("d_m"), QStringLiteral("cdate"),
                               QStringLiteral("sent")};

QString select_list(const QStringList& columns)
{
    QStringList parts;
    for (const QString& c : columns) {
        if (kDateColumns.contains(c))
            parts << QStringLiteral("CAST(`%1` AS CHAR) AS `%1`").arg(c);
        else
            parts << QLatin1Char('`') + c + QLatin1Char('`');
    }
    return parts.join(QStringLiteral(", "));
}

// An insert that leaves a row with the same key alone (the earlier copy of it wins) but,
// unlike INSERT IGNORE, still fails on any other fault instead of storing a cut value.
QString insert_keeping_existing(const QString& table, const QStringList& columns)
{
    QStringList sets;
    for (const QString& c : columns)
        sets << QLatin1Char('`') + c + QStringLiteral("`=?");
    return QStringLiteral("INSERT INTO `") + table + QStringLiteral("` SET ") + sets.join(QStringLiteral(", "))
        + QStringLiteral(" ON DUPLICATE KEY UPDATE `") + columns.first() + QStringLiteral("`=`") + columns.first()
        + QLatin1Char('`');
}

QVariantList row_values(const QSqlQuery& q, int count)
{
    QVariantList values;
    values.reserve(count);
    for (int i = 0; i < count; ++i)
        values << q.value(i);
    return values;
}

void begin(const LocalCopyProgress& p, const QString& caption, int total)
{
    if (p.begin)
        p.begin(caption, total);
}

void step(const LocalCopyProgress& p, int done)
{
    if (p.step)
        p.step(done);
}

void end(const LocalCopyProgress& p)
{
    if (p.end)
        p.end();
}

// Opens the second connection on the local copy, creating it when the local server does not
// have it yet. Either way it is brought to the current layout, as every database of the
// program is: the transfer names columns the first tables did not have.
bool open_local_copy(Tdbform& db, const QString& name)
{
    db.disconnect_second();
    if (!db.connect_second(local_copy_settings(db.options(), QString()), false))
        return false;
    if (!db.database_exists_second(name))
        db.create_database_second(name);
    db.disconnect_second();
    {
        TOptionData local = db.options();
        local.networking = 0;
        local.Dbname_l = name;
        local.tempLocalCopy = false;
        Tdbform checker(local);
        if (checker.check_database() != 0)
            return false;
    }
    return db.connect_second(local_copy_settings(db.options(), name), true);
}

// Local patient rows of the AWP code go up; rows the network has keep the network's values.
int upload_patients(Tdbform& db, const QString& awpCode, const LocalCopyProgress& progress)
{
    const QStringList& cols = local_copy_patient_columns();
    if (!db.run_sql(QStringLiteral("SELECT ") + select_list(cols) + QStringLiteral(" FROM `adpatient` WHERE armcode=?"),
                    true, {awpCode}, WorkQuery::ex))
        return 0;
    QSqlQuery& q = db.query(WorkQuery::ex);
    begin(progress, QCoreApplication::translate("tavrin", "Uploading patient data"), q.size());
    const QString insert = insert_keeping_existing(QStringLiteral("adpatient"), cols);
    int sent = 0, done = 0;
    while (q.next()) {
        if (db.run_sql(insert, false, row_values(q, cols.size())))
            ++sent;
        step(progress, ++done);
    }
    end(progress);
    return sent;
}

}

const QStringList& local_copy_patient_columns()
{
    static const QStringList columns = QStringLiteral(
                                           "id,ncart,namp,b_date,weight,height,sex,diagnoz,num_m,d_m,time,notes,divfld,"
                                           "icdfld,catfld,quefld,innfld,addfld,add1,add2,add3,dad_low,sad_low,dad_hi,"
                                           "sad_hi,pulse_low,pulse_hi,c_dad_low,c_sad_low,c_dad_hi,c_sad_hi,c_pulse_low,"
                                           "c_pulse_hi,control,cdate,cdays,armcode,visorcode,gender,selfcntrl,selfcntrltag")
                                           .split(QLatin1Char(','));
    return columns;
}

const QStringList& local_copy_measurement_columns()
{
    static const QStringList columns = QStringLiteral(
                                           "id_m,id,measno,d_m,time,p_d,p_m,p_sy,p_si,m_p,d_k,cond,prz_k,p_dk,p_mk,p_sik,"
                                           "p_syk,mdata,lperiod,amp_ns,amp_m,p_sykk,p_dkk,amp_b,amp_d,amp_s,add1,add2,add3,"
                                           "p_puls,p_break,mink,maxk,mo,uo,ca1,ca_rel,v_ad,osv,mslj,r_e,fs,ui,si,ds,ca,ccc,"
                                           "omega,cpw,pref,w_upref,f_upref,q_upref,time_v,v_izgn,tcorr,sent,server,kp,"
                                           "offset,kamp,rate,recomm,status,dcnt,adc,mtags,serial,origin,sw_version,"
                                           "hw_version,storage_name,storage_type,critical,ba,ratio")
                                           .split(QLatin1Char(','));
    return columns;
}

QString local_copy_name(const QString& awpCode)
{
    const QString name = QStringLiteral("lcopy_") + awpCode.trimmed();
    return awpCode.trimmed().isEmpty() || !is_safe_identifier(name) ? QString() : name;
}

ConnectionSettings local_copy_settings(const TOptionData& options, const QString& database)
{
    return {local_server_setting(options), database, options.User_l, options.Pass_l};
}

LocalCopyResult refresh_local_copy(Tdbform& db, const QString& awpCode, const LocalCopyProgress& progress)
{
    LocalCopyResult result;
    const QString name = local_copy_name(awpCode);
    if (name.isEmpty() || !open_local_copy(db, name))
        return result;
    result.connected = true;
    const QStringList& cols = local_copy_patient_columns();
    // A forward-only result does not know its size: the rows are counted first for the bar.
    int total = 0;
    if (db.run_sql(QStringLiteral("SELECT COUNT(*) FROM `adpatient` WHERE armcode=?"), true, {awpCode},
                   WorkQuery::temp2)
        && db.query(WorkQuery::temp2).next())
        total = db.query(WorkQuery::temp2).value(0).toInt();
    auto rows = db.open_result({QStringLiteral("SELECT ") + select_list(cols) + QStringLiteral(" FROM `adpatient` WHERE armcode=?"),
                                {awpCode}});
    if (!rows)
        return result;
    begin(progress, QCoreApplication::translate("tavrin", "Retrieving patient data"), total);
    const QString insert = insert_keeping_existing(QStringLiteral("adpatient"), cols);
    while (rows->next()) {
        ++result.rows;
        if (db.run_sql(insert, false, row_values(*rows, cols.size()), WorkQuery::ex2))
            ++result.copied;
        else
            ++result.failed;
        step(progress, result.rows);
    }
    end(progress);
    return result;
}

LocalCopyResult upload_local_copy(Tdbform& db, const QString& awpCode, const LocalCopyProgress& progress)
{
    LocalCopyResult result;
    if (db.options().tempLocalCopy)
        return result;
    const QString name = local_copy_name(awpCode);
    if (name.isEmpty() || !open_local_copy(db, name))
        return result;
    result.connected = true;

    // The keys first: each row is then read on its own, so a large local copy is never
    // held in memory at once.
    QList<std::pair<QString, QString>> keys;
    if (!db.run_sql(QStringLiteral("SELECT id_m, id FROM `admeas`"), true, {}, WorkQuery::ex))
        return result;
    for (QSqlQuery& q = db.query(WorkQuery::ex); q.next();)
        keys.append({q.value(0).toString(), q.value(1).toString()});
    result.rows = static_cast<int>(keys.size());
    if (keys.isEmpty())
        return result;

    // Patients go before their measurements: an upload cut off after the measurements
    // would otherwise leave nothing waiting locally to send the patients with later.
    result.patientsUploaded = upload_patients(db, awpCode, progress);

    const QStringList& cols = local_copy_measurement_columns();
    const QString read = QStringLiteral("SELECT ") + select_list(cols)
        + QStringLiteral(" FROM `admeas` WHERE id_m=? AND id=?");
    const QString insert = insert_keeping_existing(QStringLiteral("admeas"), cols);
    begin(progress, QCoreApplication::translate("tavrin", "Uploading measurement data"), result.rows);
    int done = 0;
    for (const auto& [idM, id] : keys) {
        step(progress, done++);
        if (!db.run_sql(read, true, {idM, id}, WorkQuery::ex) || !db.query(WorkQuery::ex).next()) {
            ++result.failed;
            continue;
        }
        // The network has the row once this returns true (a row already there with the
        // same key included); only then is the local one removed.
        if (!db.run_sql(insert, false, row_values(db.query(WorkQuery::ex), cols.size()))) {
            ++result.failed;
            continue;
        }
        bool removed = db.run_sql(QStringLiteral("START TRANSACTION"), false, {}, WorkQuery::ex2)
            && db.run_sql(QStringLiteral("DELETE FROM `admeas` WHERE id=? AND id_m=?"), false, {id, idM}, WorkQuery::ex2)
            && db.run_sql(QStringLiteral("UPDATE `adpatient` SET num_m=0 WHERE id=?"), false, {id}, WorkQuery::ex2)
            && db.run_sql(QStringLiteral("COMMIT"), false, {}, WorkQuery::ex2);
        if (!removed) {
            std::ignore = db.run_sql(QStringLiteral("ROLLBACK"), false, {}, WorkQuery::ex2);
            ++result.failed; // on the network already; the next upload finds it there
            continue;
        }
        ++result.copied;
    }
    step(progress, done);
    end(progress);
    std::ignore = recount_patients(db);
    return result;
}

}
