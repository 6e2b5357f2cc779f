// device-import: every measurement stored in the device's memory into the database, as the
// device panel's "Write to PC" does for all its patients.
#include "admincontext.h"

#include "core/signalcodec.h"
#include "core/tparm.h"
#include "core/tpatient.h"
#include "db/measurementstore.h"
#include "db/patientstore.h"
#include "db/tdbform.h"
#include "device/devicereplay.h"
#include "device/memorytransfer.h"
#include "device/porttype.h"
#include "device/serialportstream.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTextStream>

#include <cmath>

namespace tv::admin {

namespace {

int fail(const QString& message, int code = 2)
{
    QTextStream(stderr) << "device-import: " << message << '\n';
    return code;
}

// Stores each measurement through the measurement storage, filed under the device's ids.
class DatabaseSink : public DeviceMeasurementSink
{
public:
    explicit DatabaseSink(AdminContext& ctx)
        : m_ctx(ctx)
    {
    }

    bool hasMeasurement(const QString& patientId, const QString& idM) override
    {
        return !read_measurement_row(*m_ctx.db, patientId, idM).isEmpty();
    }

    bool insertPatient(const DevicePatientRecord& r, QString& problem) override
    {
        TPatient p;
        p.namp = r.name;
        p.weight = r.weight;
        p.height = r.height;
        p.armcode_s = r.awp;
        p.sex = r.sex == 1 ? QStringLiteral("M") : QString();
        p.sad_low = r.alarm[0];
        p.sad_hi = r.alarm[1];
        p.dad_low = r.alarm[2];
        p.dad_hi = r.alarm[3];
        p.pulse_low = r.alarm[4];
        p.pulse_hi = r.alarm[5];
        p.c_sad_low = r.critical[0];
        p.c_sad_hi = r.critical[1];
        p.c_dad_low = r.critical[2];
        p.c_dad_hi = r.critical[3];
        p.c_pulse_low = r.critical[4];
        p.c_pulse_hi = r.critical[5];
        if (r.birthDay > 0)
            p.b_date = date_of_day_number(r.birthDay);
        if (!insert_patient_under(*m_ctx.db, p, r.id)) {
            problem = QStringLiteral("see ") + m_ctx.db->error_log().path();
            return false;
        }
        return true;
    }

    bool storeMeasurement(const QString& patientId, const DeviceMeasurement& m, double scale, int32_t zeroOffset,
                          QString& problem) override
    {
        const QDate today = QDate::currentDate();
        TPatient patient;
        PatientProcessValues values;  // of this patient, for this measurement
        if (!load_patient_by_id(patient, patientId, *m_ctx.db, values, today)) {
            problem = QStringLiteral("no patient ") + patientId;
            return false;
        }
        const std::vector<SamplePair> pairs = replay_device_readings(m.readings, scale, zeroOffset);
        if (pairs.size() < 2) {
            problem = QStringLiteral("%1 readings are no measurement").arg(m.readings.size());
            return false;
        }
        TParm parm;
        parm.store_dt = true;
        parm.d_m = day_number(m.time.date());
        parm.time = m.time.toString(QStringLiteral("hh:mm"));
        parm.lperiod = 100;
        parm.ratio = QStringLiteral("1");
        parm.timestart = day_number(m.time);
        parm.timeend = parm.timestart;
        parm.adc = m.readings;
        parm.dcnt = static_cast<int32_t>(m.readings.size());
        parm.adc.push_back(0);  // readings 0..dcnt: the slot after the last is 0

        NewMeasurementContext nc;
        nc.patient = &patient;
        nc.scale.kp = scale;
        nc.scale.offset = zeroOffset;
        nc.scale.kamp = scale != 0.0 ? std::abs(150.0 / scale) : 0.0;
        nc.scale.lperiod = 100;
        nc.steps = values.roundingSteps;
        nc.critical_react = m_ctx.options.critical_react;
        nc.central_awp = m_ctx.options.centralawp == 1;
        nc.dataFolder = m_ctx.options.programFolder;
        nc.id_m = m.id;
        int code = 0;
        std::string implausible;
        // Control mark 128: the device asks for the signal only, without pressures.
        if (m.controlMark != 128)
            nc.analyse = measurement_analysis(patient, today, m_ctx.options, code, implausible);
        const StoreResult r = store_new_measurement(*m_ctx.db, parm, pairs, nc);
        if (!r.stored) {
            problem = r.messages.join(QStringLiteral("; "));
            if (!r.pendingPath.isEmpty())
                problem += QStringLiteral(" (kept in ") + r.pendingPath + QLatin1Char(')');
            return false;
        }
        const QString control = m.controlMark != 0 && m.controlMark != 128 ? QStringLiteral(", control=control+1")
                                                                          : QString();
        if (!m_ctx.db->run_sql(QStringLiteral("UPDATE `adpatient` SET transferred=transferred+1") + control
                                   + QStringLiteral(" WHERE id=?"),
                               false, {patientId}))
            problem = QStringLiteral("the patient's counters were not updated");
        QJsonObject row = row_json(read_measurement_row(*m_ctx.db, patientId, r.id_m));
        row.insert(QStringLiteral("controlMark"), m.controlMark);
        row.insert(QStringLiteral("readings"), static_cast<int>(m.readings.size()));
        row.insert(QStringLiteral("analysis"), code);
        QTextStream(stdout) << QJsonDocument(row).toJson(QJsonDocument::Compact) << '\n';
        return true;
    }

private:
    AdminContext& m_ctx;
};

int run_device_import(AdminContext& ctx, const QStringList& args)
{
    const QString port = option_value(args, QStringLiteral("port"));
    if (port.isEmpty())
        return fail(QStringLiteral("usage: device-import --port PATH [--devtype N] [--normal]"));
    bool typeGiven = false;
    const QString typeText = option_value(args, QStringLiteral("devtype"), &typeGiven);
    bool typeOk = true;
    const int devtype = typeGiven ? typeText.toInt(&typeOk) : ctx.options.devtype;
    if (!typeOk)
        return fail(QStringLiteral("--devtype takes a number"));
    const bool fast = !args.contains(QStringLiteral("--normal"));
    if (!ctx.open_database("device-import"))
        return 1;

    SerialPortStream stream(port, devtype == 1 ? 57600 : 115200);
    DeviceMemoryLink link(&stream, devtype);
    bool silenceGiven = false;
    const int silenceMs = option_value(args, QStringLiteral("silence-ms"), &silenceGiven).toInt();
    if (silenceGiven && silenceMs > 0)
        link.setSilenceLimitMs(silenceMs);
    if (!stream.open() || !link.presenceCheck())
        return fail(QStringLiteral("Check connection, power and port number"), 1);

    std::vector<DeviceDirectoryEntry> entries;
    std::vector<DevicePatientRecord> records;
    DatabaseSink sink(ctx);
    const auto known = [&ctx](const QString& id, QString& name) {
        if (!ctx.db->run_sql(QStringLiteral("SELECT namp FROM `adpatient` WHERE id=?"), true, {id}))
            return false;
        QSqlQuery& q = ctx.db->query(WorkQuery::temp);
        if (!q.next())
            return false;
        name = q.value(0).toString();
        return true;
    };
    const auto listed = link.readDirectory(entries, records, known);
    if (listed != DeviceMemoryLink::Result::Done) {
        link.endOfWork();
        return fail(link.problem(), 1);
    }
    std::vector<int> all;
    int inDevice = 0;
    for (int p = 1; p <= static_cast<int>(entries.size()); ++p) {
        all.push_back(p);
        inDevice += entries[static_cast<size_t>(p - 1)].measurements;
    }
    const DeviceTransferSummary s = write_to_pc(link, entries, records, all, fast, sink);
    link.endOfWork();
    if (s.stored > 0 || s.patientsInserted > 0)
        recount_patients(*ctx.db);

    for (const QString& problem : s.problems)
        QTextStream(stderr) << "device-import: " << problem << '\n';
    QJsonObject summary;
    summary.insert(QStringLiteral("patients"), static_cast<int>(entries.size()));
    summary.insert(QStringLiteral("newPatients"), s.patientsInserted);
    summary.insert(QStringLiteral("inDevice"), inDevice);
    summary.insert(QStringLiteral("stored"), s.stored);
    summary.insert(QStringLiteral("skipped"), s.skipped);
    summary.insert(QStringLiteral("refused"), s.refused);
    summary.insert(QStringLiteral("complete"), !s.linkLost && !s.cancelled);
    summary.insert(QStringLiteral("transfer"), fast ? QStringLiteral("fast") : QStringLiteral("normal"));
    QTextStream(stdout) << QJsonDocument(summary).toJson(QJsonDocument::Compact) << '\n';
    if (s.linkLost) {
        QTextStream(stderr) << "device-import: the transfer was cut off; " << s.stored
                            << " measurements arrived whole and are stored\n";
        return 1;
    }
    return s.refused > 0 ? 3 : 0;
}

const CommandRegistration deviceImportReg({QStringLiteral("device-import"),
                                           QStringLiteral("device-import --port PATH [--devtype N] [--normal]"),
                                           run_device_import});

}  // namespace

}  // namespace tv::admin
