// tavrin-measure: opens the device at a port, waits until it is ready, runs one measurement
// by the same rules as the measurement window and writes the recorded signal.

#include "device/linktrace.h"
#include "device/measurementsession.h"
#include "device/porttype.h"
#include "device/repeatinterval.h"
#include "device/serialportstream.h"
#include "device/servicefiles.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// The exit status says what came of the run; only 0 is a measurement to analyse.
enum ExitCode {
    Usable = 0,
    LinkFault = 1,        // no device at the port, or the link was lost
    UsageError = 2,
    CuffFault = 3,        // the pressure did not rise: cuff off the arm or tube loose
    ShortMeasurement = 4, // fewer than 1000 samples
    Implausible = 5,      // the answers are not those of a device
    NoMeasurement = 6,    // stopped (time limit) before any sample
    NotWritten = 7,       // the signal file could not be written
};

const char* const kExitCodeHelp =
    "Exit status: 0 a usable measurement; 1 no device answered or the link was lost "
    "(check connection, power and port); 2 wrong command line; 3 cuff fault: the pressure did "
    "not rise (check the cuff and its tube); 4 short measurement (fewer than 1000 samples); "
    "5 the device's answers are implausible (calibration values no device has, an "
    "identification that is not text): no cuff was pumped; 6 stopped before any sample; "
    "7 a file could not be written. The JSON line on standard output gives the details.";

int usageError(const QString& message)
{
    std::fprintf(stderr, "tavrin-measure: %s\n", qPrintable(message));
    return UsageError;
}

// Empty when the device answered as a device can; otherwise what is wrong with it.
QString implausibleAnswer(const tv::LiveLink& link)
{
    if (link.protocol() != tv::LinkProtocol::Calibrated)
        return {};
    if (!link.hasCalibration())
        return QStringLiteral("no calibration reply");
    const tv::CalibrationReply& c = link.calibration();
    if (!c.plausible())
        return QStringLiteral("calibration values no device has (amplification %1, scale x 100 %2, zero %3)")
            .arg(c.amplification)
            .arg(c.scaleField)
            .arg(c.offsetField);
    if (!tv::identification_is_text(link.identification()))
        return QStringLiteral("an identification that is not text (%1)")
            .arg(QString::fromLatin1(link.identification().toLatin1().toHex(' ')));
    return {};
}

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
    bytes.reserve(static_cast<qsizetype>(pairs.size() * 4));
    for (const tv::SamplePair& p : pairs) {
        for (int16_t v : {p.osc, p.press}) {
            const auto u = static_cast<uint16_t>(v);
            bytes.append(static_cast<char>(u & 0xFF));
            bytes.append(static_cast<char>(u >> 8));
        }
    }
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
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
    const QCommandLineOption devtype(QStringLiteral("devtype"), QStringLiteral("Port type 0..3 (default 1, USB)."), QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption stop(QStringLiteral("stop"), QStringLiteral("Stop pressure in mmHg, or auto (default 300)."), QStringLiteral("P|auto"), QStringLiteral("300"));
    const QCommandLineOption rate(QStringLiteral("rate"), QStringLiteral("Compression rate (default 30)."), QStringLiteral("R"), QStringLiteral("30"));
    const QCommandLineOption age(QStringLiteral("age"), QStringLiteral("Patient's age in whole years (unknown: infant rules)."), QStringLiteral("N"));
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Signal file to write (.sga)."), QStringLiteral("FILE"));
    const QCommandLineOption raw(QStringLiteral("raw"), QStringLiteral("Also write the raw readings (.rec)."), QStringLiteral("FILE"));
    const QCommandLineOption porog(QStringLiteral("porog"), QStringLiteral("Pressure up to which the cuff is pumped fastest (default 14)."), QStringLiteral("MMHG"), QStringLiteral("14"));
    const QCommandLineOption limit(QStringLiteral("timeout"), QStringLiteral("Give up after this many seconds (default 600)."), QStringLiteral("S"), QStringLiteral("600"));
    const QCommandLineOption trace(QStringLiteral("trace"), QStringLiteral("Log every byte on the link as hex."));
    cli.addOptions({port, devtype, stop, rate, age, out, raw, porog, limit, trace});
    cli.process(app);

    if (!cli.isSet(port) || !cli.isSet(out))
        return usageError(QStringLiteral("--port PATH and --out FILE.sga are required"));
    if (cli.isSet(trace))
        tv::set_link_trace(true);

    tv::MeasurementSettings settings;
    bool ok = false;
    settings.devtype = cli.value(devtype).toInt(&ok);
    if (!ok || settings.devtype < 0 || settings.devtype > 3)
        return usageError(QStringLiteral("--devtype must be 0..3"));
    if (cli.value(stop).compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0) {
        settings.autoMode = true;
        settings.stopPressure = 300;
    } else {
        settings.stopPressure = cli.value(stop).toInt(&ok);
        if (!ok || settings.stopPressure < 20 || settings.stopPressure > 300)
            return usageError(QStringLiteral("--stop must be 20..300 or auto"));
    }
    settings.rate = cli.value(rate).toInt(&ok);
    if (!ok || settings.rate < 1 || settings.rate > settings.maximumRate)
        return usageError(QStringLiteral("--rate must be 1..%1").arg(settings.maximumRate));
    if (cli.isSet(age)) {
        settings.ageYears = cli.value(age).toInt(&ok);
        if (!ok || settings.ageYears < 0 || settings.ageYears > 150)
            return usageError(QStringLiteral("--age must be 0..150"));
    }
    settings.porog_k = cli.value(porog).toInt(&ok);
    if (!ok || settings.porog_k < 0 || settings.porog_k > 300)
        return usageError(QStringLiteral("--porog must be 0..300"));
    const int timeoutSeconds = cli.value(limit).toInt(&ok);
    if (!ok || timeoutSeconds < 1)
        return usageError(QStringLiteral("--timeout must be a positive number of seconds"));

    tv::SerialPortStream stream(cli.value(port), tv::port_type(settings.devtype).baud);
    tv::RepeatInterval repeat;
    tv::MeasurementSession session(&stream, settings, repeat);
    // Started a second after the buttons would be enabled, as the monitoring run does; a
    // device whose answers make no sense never gets its cuff pumped.
    QString implausible;
    QObject::connect(&session, &tv::MeasurementSession::ready, &session, [&session, &implausible] {
        implausible = implausibleAnswer(*session.link());
        if (!implausible.isEmpty()) {
            session.back();
            return;
        }
        QTimer::singleShot(1000, &session, [&session] { session.start(); });
    });
    QObject::connect(&session, &tv::MeasurementSession::finished, &app, [&app](int) { app.quit(); });
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, &session, [&session] {
        std::fprintf(stderr, "tavrin-measure: time limit reached, stopping\n");
        session.stop();
    });

    if (session.open()) {
        giveUp.start(timeoutSeconds * 1000);
        app.exec();
    } else {
        std::fprintf(stderr, "tavrin-measure: cannot open %s: %s\n", qPrintable(cli.value(port)),
                     qPrintable(stream.errorString()));
    }

    const tv::LiveMeasurement& m = session.output();
    QString message;
    int status = exitCodeOf(m, implausible, &message);
    if (status != Usable)
        std::fprintf(stderr, "tavrin-measure: %s\n", qPrintable(message));
    if (status != Implausible && (m.result == 0 || !m.pairs.empty())) {
        if (!writeSga(cli.value(out), m.pairs)) {
            std::fprintf(stderr, "tavrin-measure: cannot write %s\n", qPrintable(cli.value(out)));
            if (status == Usable)
                status = NotWritten;
        }
    }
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
