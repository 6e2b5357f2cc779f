// to-device: "To device" without a window: the given patients (or the workstation's
// selected ones) loaded into the device's memory, by the same checks and frames as the
// device panel.
#include "admincontext.h"

#include "db/tbmarks.h"
#include "device/memorytransfer.h"
#include "device/serialportstream.h"
#include "screens/devicetransferstore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace tv::admin {

namespace {

// Prefixes the message with "to-device:". The default code 2 marks usage errors.
int fail(const QString& message, int code = 2)
{
    QTextStream(stderr) << "to-device: " << message << '\n';
    return code;
}

// NoAnswer, and any value not listed, prints as "no answer".
QString result_name(DeviceMemoryLink::Result r)
{
    switch (r) {
    case DeviceMemoryLink::Result::Done:
        return QStringLiteral("loaded");
    case DeviceMemoryLink::Result::Refused:
        return QStringLiteral("refused");
    case DeviceMemoryLink::Result::Cancelled:
        return QStringLiteral("cancelled");
    case DeviceMemoryLink::Result::NoAnswer:
        break;
    }
    return QStringLiteral("no answer");
}

// Loads patients into device memory. Exit 2 on usage errors. Exit 1 when the database, the
// selection file, the port or the device fails. Exit 3 for an empty selection, patient problems,
// or a refused or cancelled load, and 0 when all were loaded.
int run_to_device(AdminContext& ctx, const QStringList& args)
{
    const QString usage = QStringLiteral("usage: to-device --port PATH [--devtype N] (--patient ID ... | --selected)");
    const QString port = option_value(args, QStringLiteral("port"));
    if (port.isEmpty())
        return fail(usage);
    // The type comes from --devtype or the settings; the optional is empty when the option is not
    // a number.
    const std::optional<int> type = devtype_option(args, ctx.options.devtype);
    if (!type)
        return fail(QStringLiteral("--devtype takes a number"));
    const int devtype = *type;
    QStringList ids;
    // Each --patient takes the next argument, so several are repeated: "--patient 3 --patient 8"
    // collects 3 and 8.
    for (int i = 0; i + 1 < args.size(); ++i)
        if (args[i] == QLatin1String("--patient"))
            ids << args[i + 1];
    const bool selected = args.contains(QStringLiteral("--selected"));
    // This is true when neither --patient nor --selected is given, or when both are.
    if (ids.isEmpty() == !selected)
        return fail(usage);
    if (!ctx.open_database("to-device"))
        return 1;
    if (selected) {
        TBmarks marks;
        if (!load_selection(marks, ctx.options.programFolder, kPatientSelectionFile))
            return fail(QStringLiteral("the selection file cannot be read"), 1);
        ids = marks.ids();
    }
    if (ids.isEmpty())
        return fail(QStringLiteral("Select patients on PC"), 3);

    QString problems;
    const std::vector<DeviceLoadPatient> patients =
        device_load_patients(*ctx.db, ctx.options, ids, QDate::currentDate(), problems);
    if (!problems.isEmpty())
        return fail(problems, 3);
    // Every key must yield one patient. With 3 keys and 2 loaded, nothing is sent to the device.
    if (patients.size() != static_cast<size_t>(ids.size()))
        return fail(QStringLiteral("some of the patients are not in the database"), 3);

    // Device type 1 talks at 57600 baud; all other types use 115200.
    SerialPortStream stream(port, devtype == 1 ? 57600 : 115200);
    DeviceMemoryLink link(&stream, devtype);
    // The port is opened and the device's presence checked before any patient frame is sent.
    if (!stream.open() || !link.presenceCheck())
        return fail(QStringLiteral("Check connection, power and port number"), 1);
    const DeviceMemoryLink::Result r =
        load_into_device(link, *ctx.db, patients, [](const DeviceLoadPatient& p, DeviceMemoryLink::Result answer) {
            const QJsonObject line{{QStringLiteral("id"), p.record.id},
                                   {QStringLiteral("name"), p.record.name},
                                   {QStringLiteral("result"), result_name(answer)}};
            QTextStream(stdout) << QJsonDocument(line).toJson(QJsonDocument::Compact) << '\n';
        });
    // The link is closed after the load whatever the result, including when the device did not
    // answer.
    link.endOfWork();
    if (r == DeviceMemoryLink::Result::NoAnswer)
        return fail(QStringLiteral("Check connection, power and port number"), 1);
    return r == DeviceMemoryLink::Result::Done ? 0 : 3;
}

const CommandRegistration toDeviceReg({QStringLiteral("to-device"),
                                       QStringLiteral("to-device --port PATH [--devtype N] (--patient ID ... | --selected)"),
                                       run_to_device});

}

}
