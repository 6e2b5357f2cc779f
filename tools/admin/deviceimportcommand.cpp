// device-import: every measurement stored in the device's memory into the database, as the
// device panel's "Write to PC" does for all its patients.
#include "admincontext.h"

#include "db/measurementstore.h"
#include "db/tdbform.h"
#include "device/memorytransfer.h"
#include "device/porttype.h"
#include "device/serialportstream.h"
#include "screens/devicetransferstore.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTextStream>

namespace tv::admin {

namespace {

// Argument errors use the default exit code 2; connection and transfer failures pass 1.
int fail(const QString& message, int code = 2)
{
    QTextStream(stderr) << "device-import: " << message << '\n';
    return code;
}

int run_device_import(AdminContext& ctx, const QStringList& args)
{
    const QString port = option_value(args, QStringLiteral("port"));
    if (port.isEmpty())
        return fail(QStringLiteral("usage: device-import --port PATH [--devtype N] [--normal]"));
    const std::optional<int> type = devtype_option(args, ctx.options.devtype);
    if (!type)
        return fail(QStringLiteral("--devtype takes a number"));
    const int devtype = *type;
    // Fast transfer is the default, and --normal turns it off.
    const bool fast = !args.contains(QStringLiteral("--normal"));
    if (!ctx.open_database("device-import"))
        return 1;

    // Device type 1 talks at 57600 baud and every other type at 115200.
    SerialPortStream stream(port, devtype == 1 ? 57600 : 115200);
    DeviceMemoryLink link(&stream, devtype);
    bool silenceGiven = false;
    // A value that is not a number reads as 0, so the link keeps its own silence limit unless a
    // positive --silence-ms is given.
    const int silenceMs = option_value(args, QStringLiteral("silence-ms"), &silenceGiven).toInt();
    if (silenceGiven && silenceMs > 0)
        link.setSilenceLimitMs(silenceMs);
    // The port is opened and the device probed before any memory is read; either failure exits 1.
    if (!stream.open() || !link.presenceCheck())
        return fail(QStringLiteral("Check connection, power and port number"), 1);

    std::vector<DeviceDirectoryEntry> entries;
    std::vector<DevicePatientRecord> records;
    DeviceTransferStore sink(*ctx.db, ctx.options);
    // Each stored measurement prints one JSON line: the stored row plus the control mark, the
    // number of readings and the analysis code.
    sink.onStored = [&ctx](const QString& patientId, const QString& idM, const DeviceMeasurement& m, int code) {
        QJsonObject row = measurement_row_json(read_measurement_row(*ctx.db, patientId, idM));
        row.insert(QStringLiteral("controlMark"), m.controlMark);
        row.insert(QStringLiteral("readings"), static_cast<int>(m.readings.size()));
        row.insert(QStringLiteral("analysis"), code);
        QTextStream(stdout) << QJsonDocument(row).toJson(QJsonDocument::Compact) << '\n';
    };
    // Looks a device patient id up in adpatient and returns its name; a failed query or an unknown
    // id returns false.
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
    // The device session is ended before reporting a failed directory read.
    if (listed != DeviceMemoryLink::Result::Done) {
        link.endOfWork();
        return fail(link.problem(), 1);
    }
    std::vector<int> all;
    int inDevice = 0;
    // Entries are numbered from 1 and all of them are selected; for example, entries holding 3 and
    // 5 measurements give the selection {1,2} and inDevice 8.
    for (int p = 1; p <= static_cast<int>(entries.size()); ++p) {
        all.push_back(p);
        inDevice += entries[static_cast<size_t>(p - 1)].measurements;
    }
    const DeviceTransferSummary s = write_to_pc(link, entries, records, all, fast, sink);
    link.endOfWork();
    // Patient counts are recomputed only when something was actually written.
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
    // The transfer counts as complete unless the link was lost or the transfer was cancelled.
    summary.insert(QStringLiteral("complete"), !s.linkLost && !s.cancelled);
    summary.insert(QStringLiteral("transfer"), fast ? QStringLiteral("fast") : QStringLiteral("normal"));
    QTextStream(stdout) << QJsonDocument(summary).toJson(QJsonDocument::Compact) << '\n';
    // Exit 1 when the link was cut off (measurements that arrived whole stay stored), 3 when any
    // measurement was refused, and 0 otherwise.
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
