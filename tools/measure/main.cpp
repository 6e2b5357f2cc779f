// tavrin-measure: opens the device at a port, waits until it is ready, runs one measurement
// by the same rules as the measurement window and writes the recorded signal; with --store
// it stores the measurement for a patient as the measurement window's caller does.

#include "core/datafolder.h"
#include "core/optiondata.h"
#include "core/reqs.h"
#include "core/secretstore.h"
#include "db/measurementstore.h"
#include "db/opendatabase.h"
#include "db/patientstore.h"
#include "db/pendingstore.h"
#include "db/privateserver.h"
#include "db/tdbform.h"
#include "device/linktrace.h"
#include "device/portmap.h"
#include "device/measurementsession.h"
#include "device/porttype.h"
#include "device/repeatinterval.h"
#include "device/serialportstream.h"
#include "device/servicefiles.h"
#include "screens/freshmeasurement.h"
#include "screens/workstationsession.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// The exit status says what came of the run; only 0 is a measurement to analyse.
enum ExitCode {
    // These numbers are the process exit status, and kExitCodeHelp spells out the same numbers, so
    // a change here must be made there too.
    Usable = 0,
    LinkFault = 1,        // no device at the port, or the link was lost
    UsageError = 2,
    CuffFault = 3,        // the pressure did not rise: cuff off the arm or tube loose
    ShortMeasurement = 4, // fewer than 1000 samples
    Implausible = 5,      // the answers are not those of a device
    NoMeasurement = 6,    // stopped (time limit) before any sample
    NotWritten = 7,       // the signal file could not be written
    NotStored = 8,        // --store: no such patient, no database, or the database refused it
    Unanalysable = 9,     // --store: the analysis or its quality check refused it: not stored
};

// This text is appended to the --help description after a blank line; it is the only place where a
// user reads what each status means.
const char* const kExitCodeHelp =
    "Exit status: 0 a usable measurement; 1 no device answered or the link was lost "
    "(check connection, power and port); 2 wrong command line; 3 cuff fault: the pressure did "
    "not rise (check the cuff and its tube); 4 short measurement (fewer than 1000 samples); "
    "5 the device's answers are implausible (calibration values no device has, an "
    "identification that is not text): no cuff was pumped; 6 stopped before any sample; "
    "7 a file could not be written; with --store: 8 not stored (no such patient, the database did not "
    "answer, or it refused the row: then the measurement waits in recs/pending of the data folder), "
    "9 the analysis or its quality check refused the measurement (not stored). The JSON line on "
    "standard output gives the details; with --store and status 0 it is the stored row.";

// Returns UsageError, so a check can end main with `return usageError(...)`.
int usageError(const QString& message)
{
    std::fprintf(stderr, "tavrin-measure: %s\n", qPrintable(message));
    return UsageError;
}

// Empty when the device answered as a device can; otherwise what is wrong with it.
QString implausibleAnswer(const tv::LiveLink& link)
{
    // Only the calibrated protocol carries a calibration reply and an identification to check, so
    // a classic link always passes with an empty string.
    if (link.protocol() != tv::LinkProtocol::Calibrated)
        return {};
    if (!link.hasCalibration())
        return QStringLiteral("no calibration reply");
    const tv::CalibrationReply& c = link.calibration();
    // The message names the three raw fields, so the output shows which value no device has.
    if (!c.plausible())
        return QStringLiteral("calibration values no device has (amplification %1, scale x 100 %2, zero %3)")
            .arg(c.amplification)
            .arg(c.scaleField)
            .arg(c.offsetField);
    // The identification is shown as space-separated hex of its Latin-1 bytes, so bytes that are
    // not text still show in the message.
    if (!tv::identification_is_text(link.identification()))
        return QStringLiteral("an identification that is not text (%1)")
            .arg(QString::fromLatin1(link.identification().toLatin1().toHex(' ')));
    return {};
}

// Checks run in a fixed order: an implausible answer wins over a cuff fault, which wins over the
// result code. On Usable, `message` is left untouched; main relies on that when it falls back to a
// generic text for a failed file write.
int exitCodeOf(const tv::LiveMeasurement& m, const QString& implausible, QString* message)
{
    if (!implausible.isEmpty()) {
        *message = QStringLiteral("implausible device answer: ") + implausible;
        return Implausible;
    }
    // As in the program: a failing run with the cuff fault is reported as the cuff's.
    if (m.cuffFault) {
        *message = QStringLiteral("Check cuff connection");
        return CuffFault;
    }
    // Result 0 is usable, 1 and 2 are link faults and 12 is a short run; any other code, e.g. 7,
    // is taken as no measurement.
    switch (m.result) {
    case 0:
        return Usable;
    case 1:
    case 2:
        *message = QStringLiteral("Check connection, power and port number");
        return LinkFault;
    case 12:
        *message = QStringLiteral("Short measurement");
        return ShortMeasurement;
    default:
        *message = QStringLiteral("Measurement cancelled: no sample arrived");
        return NoMeasurement;
    }
}

QString protocolName(tv::LinkProtocol p)
{
    switch (p) {
    case tv::LinkProtocol::Classic:
        return QStringLiteral("classic");
    case tv::LinkProtocol::Calibrated:
        return QStringLiteral("calibrated");
    default:
        return QStringLiteral("unknown");
    }
}

// ".sga": per sample two signed 16-bit little-endian values, oscillation then pressure.
bool writeSga(const QString& path, const std::vector<tv::SamplePair>& pairs)
{
    QByteArray bytes;
    // Each pair becomes four bytes: two values of two bytes each.
    bytes.reserve(static_cast<qsizetype>(pairs.size() * 4));
    for (const tv::SamplePair& p : pairs) {
        for (int16_t v : {p.osc, p.press}) {
            // Going through the unsigned type keeps the two's-complement bits, so -2 becomes
            // 0xFFFE and is written as FE then FF.
            const auto u = static_cast<uint16_t>(v);
            bytes.append(static_cast<char>(u & 0xFF));
            bytes.append(static_cast<char>(u >> 8));
        }
    }
    QFile f(path);
    // Truncate drops the tail of an older, longer file; a short write counts as failure.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The database of a data folder, opened as the workstation opens it.
struct Storage
{
    // The settings are read at construction, through the secret store; the database is not touched
    // until open().
    explicit Storage(const QString& folder)
        : secrets(folder)
    {
        load_settings(options, folder, &secrets);
    }
    // The explicit resets release the database, and then the server, before any member is
    // destroyed, so both are gone before session, options and secrets.
    ~Storage()
    {
        db.reset();
        server.reset();
    }
    // Each call builds a new Tdbform from the loaded options. Settings that the opening changes
    // are saved back through the secret store, and its messages go to stderr. `error` is set only
    // when the connection fails.
    bool open(QString* error)
    {
        db = std::make_unique<tv::Tdbform>(options);
        tv::TReqs reqs;
        tv::load_requisites(reqs, options.programFolder);
        tv::OpenDatabaseHooks hooks;
        hooks.saveSettings = [this] { save_settings(options, &secrets); };
        hooks.showMessage = [](const QString& text) { std::fprintf(stderr, "tavrin-measure: %s\n", qPrintable(text)); };
        hooks.awpCode = reqs.armcode;
        hooks.secrets = &secrets;
        const tv::OpenDatabaseResult r = tv::open_database(*db, server, options, hooks);
        if (!r.connected)
            *error = r.error;
        return r.connected;
    }

    tv::SecretStore secrets;
    tv::TOptionData options;
    std::unique_ptr<tv::PrivateServer> server;
    std::unique_ptr<tv::Tdbform> db;
    tv::WorkstationSession session;
};

// Stores the finished measurement through the review's opening on a fresh record; the exit
// status and, on success, the stored row in `row`.
int storeMeasurement(Storage& st, const tv::LiveMeasurement& m, const QString& conditions, QJsonObject* row,
                     QString* message)
{
    tv::ReviewLogic review(*st.db, st.options, st.session);
    const tv::LiveHandOver h = tv::hand_over_live_measurement(review, st.session, m, conditions);
    using Outcome = tv::OpenFreshResult::Outcome;
    // Messages and advice are joined into one list, and empty entries are dropped so the joined
    // text has no stray "; " separators.
    QStringList told = h.open.messages;
    told << h.open.advice;
    told.removeAll(QString());
    switch (h.open.outcome) {
    // A stored measurement is read back by patient id and measurement id; if that row comes back
    // empty, the run counts as not stored even though the store reported success.
    case Outcome::stored:
        *row = tv::measurement_row_json(tv::read_measurement_row(*st.db, st.session.patient.id, h.idM));
        if (row->isEmpty()) {
            *message = QStringLiteral("stored as %1, but the row cannot be read back").arg(h.idM);
            return NotStored;
        }
        return Usable;
    // The review kept the measurement without storing it; per the help text it then waits in
    // recs/pending of the data folder.
    case Outcome::kept:
        *message = told.join(QStringLiteral("; "));
        return NotStored;
    // Any other outcome means the analysis or its quality check refused it; the result code and
    // whatever the review said go into the message.
    default:
        *message = QStringLiteral("not stored (analysis result %1)").arg(h.open.resultCode);
        if (!told.isEmpty())
            *message += QStringLiteral(": ") + told.join(QStringLiteral("; "));
        return Unanalysable;
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavrin-measure"));

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("One live blood-pressure measurement without a window.\n\n")
                                  + QString::fromLatin1(kExitCodeHelp));
    cli.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Serial port or pseudo-terminal path."), QStringLiteral("PATH"));
    // Options with a default value report that value even when not given, which the `given` rule
    // below depends on.
    const QCommandLineOption devtype(QStringLiteral("devtype"), QStringLiteral("Port type 0..3 (default 1, USB)."), QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption stop(QStringLiteral("stop"), QStringLiteral("Stop pressure in mmHg, or auto (default 300)."), QStringLiteral("P|auto"), QStringLiteral("300"));
    const QCommandLineOption rate(QStringLiteral("rate"), QStringLiteral("Compression rate (default 30)."), QStringLiteral("R"), QStringLiteral("30"));
    const QCommandLineOption age(QStringLiteral("age"), QStringLiteral("Patient's age in whole years (unknown: infant rules)."), QStringLiteral("N"));
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Signal file to write (.sga)."), QStringLiteral("FILE"));
    const QCommandLineOption raw(QStringLiteral("raw"), QStringLiteral("Also write the raw readings (.rec)."), QStringLiteral("FILE"));
    const QCommandLineOption porog(QStringLiteral("porog"), QStringLiteral("Pressure up to which the cuff is pumped fastest (default 14)."), QStringLiteral("MMHG"), QStringLiteral("14"));
    const QCommandLineOption limit(QStringLiteral("timeout"), QStringLiteral("Give up after this many seconds (default 600)."), QStringLiteral("S"), QStringLiteral("600"));
    const QCommandLineOption trace(QStringLiteral("trace"), QStringLiteral("Log every byte on the link as hex."));
    const QCommandLineOption home(QStringLiteral("home"), QStringLiteral("Data folder (settings and database) for --store."), QStringLiteral("DIR"));
    const QCommandLineOption patient(QStringLiteral("patient"), QStringLiteral("Patient id to store the measurement for (--store)."), QStringLiteral("ID"));
    const QCommandLineOption store(QStringLiteral("store"),
                                   QStringLiteral("Store the measurement for --patient as the measurement window does, "
                                                  "with the data folder's settings (options given here override them); "
                                                  "prints the stored row."));
    const QCommandLineOption conditions(QStringLiteral("conditions"), QStringLiteral("Conditions of the measurement (--store)."), QStringLiteral("TEXT"));
    cli.addOptions({port, devtype, stop, rate, age, out, raw, porog, limit, trace, home, patient, store, conditions});
    cli.process(app);

    // With --store, a patient is required while --port and --out are optional, since the port can
    // come from the data folder. Without --store, both --port and --out are required.
    const bool storing = cli.isSet(store);
    if (storing && !cli.isSet(patient))
        return usageError(QStringLiteral("--store needs --patient ID"));
    if (!storing && (!cli.isSet(port) || !cli.isSet(out)))
        return usageError(QStringLiteral("--port PATH and --out FILE.sga are required"));
    if (cli.isSet(trace))
        tv::set_link_trace(true);

    // With --store the data folder's settings and patient come first: a patient who is not
    // there stops the run before the cuff is pumped.
    std::unique_ptr<Storage> storage;
    // Without --store these stay default-constructed, and the command-line values, defaults
    // included, fill them in.
    tv::MeasurementSettings settings;
    if (storing) {
        const QString folder = tv::resolve_data_folder(cli.value(home), QFileInfo(app.applicationFilePath()).absolutePath());
        storage = std::make_unique<Storage>(folder);
        QString error;
        if (!storage->open(&error)) {
            std::fprintf(stderr, "tavrin-measure: the database is not connected: %s\n", qPrintable(error));
            return NotStored;
        }
        tv::WorkstationSession& ws = storage->session;
        if (tv::find_patient(ws.patient, cli.value(patient), *storage->db, ws.patientValues) != tv::PatientLookup::Found) {
            std::fprintf(stderr, "tavrin-measure: no patient %s\n", qPrintable(cli.value(patient)));
            return NotStored;
        }
        // A stop pressure of 0 in the folder's settings means automatic mode, with 300 as the
        // limit, the same as --stop auto.
        settings = tv::MeasurementSettings::fromOptions(storage->options, ws.patient.age);
        if (settings.stopPressure == 0) {
            settings.autoMode = true;
            settings.stopPressure = 300;
        }
    }
    bool ok = false;
    // A value given here wins; without --store the defaults stand for the settings.
    auto given = [&cli, storing](const QCommandLineOption& o) { return !storing || cli.isSet(o); };
    if (given(devtype)) {
        settings.devtype = cli.value(devtype).toInt(&ok);
        if (!ok || settings.devtype < 0 || settings.devtype > 3)
            return usageError(QStringLiteral("--devtype must be 0..3"));
    }
    if (given(stop)) {
        if (cli.value(stop).compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0) {
            settings.autoMode = true;
            settings.stopPressure = 300;
        } else {
            settings.autoMode = false;
            settings.stopPressure = cli.value(stop).toInt(&ok);
            if (!ok || settings.stopPressure < 20 || settings.stopPressure > 300)
                return usageError(QStringLiteral("--stop must be 20..300 or auto"));
        }
    }
    if (given(rate)) {
        settings.rate = cli.value(rate).toInt(&ok);
        // The upper limit comes from the settings themselves, not from a fixed number.
        if (!ok || settings.rate < 1 || settings.rate > settings.maximumRate)
            return usageError(QStringLiteral("--rate must be 1..%1").arg(settings.maximumRate));
    }
    // Age applies only when given; otherwise the patient's age (with --store) or the default
    // stays.
    if (cli.isSet(age)) {
        settings.ageYears = cli.value(age).toInt(&ok);
        if (!ok || settings.ageYears < 0 || settings.ageYears > 150)
            return usageError(QStringLiteral("--age must be 0..150"));
    }
    if (given(porog)) {
        settings.porog_k = cli.value(porog).toInt(&ok);
        if (!ok || settings.porog_k < 0 || settings.porog_k > 300)
            return usageError(QStringLiteral("--porog must be 0..300"));
    }
    // The tool writes no service files of its own.
    settings.writeRecFile = false;
    settings.writeDivisionFiles = false;
    // The timeout is always read from the option, with 600 as its default, with or without
    // --store.
    const int timeoutSeconds = cli.value(limit).toInt(&ok);
    if (!ok || timeoutSeconds < 1)
        return usageError(QStringLiteral("--timeout must be a positive number of seconds"));

    // An explicit --port wins. Without storage, --port was already required. With --store and no
    // --port, the port comes from the folder's port settings through PortMap.
    const QString portPath = cli.isSet(port) || !storage
        ? cli.value(port)
        : tv::PortMap::resolve(storage->options.Port, storage->options.PortPath);
    // The baud rate follows from the port type chosen by --devtype or the settings.
    tv::SerialPortStream stream(portPath, tv::port_type(settings.devtype).baud);
    tv::RepeatInterval repeat;
    tv::MeasurementSession session(&stream, settings, repeat);
    // Started a second after the buttons would be enabled, as the monitoring run does; a
    // device whose answers make no sense never gets its cuff pumped.
    QString implausible;
    // Once the link is ready, the answers are checked first. An implausible device is sent back
    // with back() and start() is never called, so the cuff is not pumped; otherwise the
    // measurement starts a second later.
    QObject::connect(&session, &tv::MeasurementSession::ready, &session, [&session, &implausible] {
        implausible = implausibleAnswer(*session.link());
        if (!implausible.isEmpty()) {
            session.back();
            return;
        }
        QTimer::singleShot(1000, &session, [&session] { session.start(); });
    });
    // The event loop ends only when the session emits finished; the time limit below just asks the
    // session to stop.
    QObject::connect(&session, &tv::MeasurementSession::finished, &app, [&app](int) { app.quit(); });
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, &session, [&session] {
        std::fprintf(stderr, "tavrin-measure: time limit reached, stopping\n");
        session.stop();
    });

    // If the port cannot be opened there is no event loop; the session's output is still judged
    // below and gives the exit status.
    if (session.open()) {
        giveUp.start(timeoutSeconds * 1000);
        app.exec();
    } else {
        std::fprintf(stderr, "tavrin-measure: cannot open %s: %s\n", qPrintable(portPath),
                     qPrintable(stream.errorString()));
    }

    const tv::LiveMeasurement& m = session.output();
    QString message;
    int status = exitCodeOf(m, implausible, &message);
    if (status != Usable)
        std::fprintf(stderr, "tavrin-measure: %s\n", qPrintable(message));
    // The signal is written for a usable run, and also for a failed one that has samples (e.g. a
    // short measurement), but never for an implausible device. A write failure replaces only a
    // Usable status, so an earlier fault code keeps priority.
    if (cli.isSet(out) && status != Implausible && (m.result == 0 || !m.pairs.empty())) {
        if (!writeSga(cli.value(out), m.pairs)) {
            std::fprintf(stderr, "tavrin-measure: cannot write %s\n", qPrintable(cli.value(out)));
            if (status == Usable)
                status = NotWritten;
        }
    }
    // Readings are cut to dcnt but never past the vector's end, e.g. dcnt 1500 with 1200 readings
    // writes 1200.
    if (cli.isSet(raw) && m.dcnt > 0) {
        tv::RecFile rec;
        rec.started = m.startPressed;
        rec.written = QDateTime::currentDateTime();
        rec.rate = m.rate;
        rec.zero_offset = m.zeroOffset;
        rec.scale = m.scale;
        rec.readings.assign(m.readings.begin(), m.readings.begin() + std::min<std::size_t>(m.dcnt, m.readings.size()));
        if (!tv::write_rec_file(cli.value(raw), rec)) {
            std::fprintf(stderr, "tavrin-measure: cannot write %s\n", qPrintable(cli.value(raw)));
            if (status == Usable)
                status = NotWritten;
        }
    }

    // Storing is tried only for a usable run. On success the stored row is the only line on
    // stdout; on failure the reason goes to stderr and the summary line below follows with the new
    // status.
    if (storing && status == Usable) {
        QJsonObject row;
        status = storeMeasurement(*storage, m, cli.value(conditions), &row, &message);
        if (status == Usable) {
            std::fprintf(stdout, "%s\n", QJsonDocument(row).toJson(QJsonDocument::Compact).constData());
            return status;
        }
        std::fprintf(stderr, "tavrin-measure: %s\n", qPrintable(message));
    }

    // The summary line is printed for every run that does not end with a stored row.
    QJsonObject json;
    json[QStringLiteral("result")] = m.result;
    json[QStringLiteral("samples")] = m.samples();
    json[QStringLiteral("dcnt")] = m.dcnt;
    json[QStringLiteral("ratio")] = m.ratio;
    json[QStringLiteral("scale")] = m.scale;
    json[QStringLiteral("offset")] = m.zeroOffset;
    json[QStringLiteral("gain")] = m.gain;
    json[QStringLiteral("sample_rate")] = m.sampleRate;
    json[QStringLiteral("cuff_fault")] = m.cuffFault;
    json[QStringLiteral("protocol")] = protocolName(m.protocol);
    json[QStringLiteral("identification")] = m.identification;
    json[QStringLiteral("exit")] = status;
    if (status != Usable)
        json[QStringLiteral("message")] = message.isEmpty() ? QStringLiteral("a file could not be written") : message;
    std::fprintf(stdout, "%s\n", QJsonDocument(json).toJson(QJsonDocument::Compact).constData());
    return status;
}
