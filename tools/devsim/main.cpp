// tavrin-devsim: the simulated cuff device on a pseudo-terminal, for integration tests,
// demonstrations and staff training without hardware.

#include "devsim/devicememory.h"
#include "devsim/deviceoptions.h"
#include "devsim/ptystream.h"
#include "devsim/simulateddevice.h"
#include "devsim/truthlog.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// These are both ends of one socket pair. The signal handler writes a byte into element 0, and a
// socket notifier on element 1 wakes the event loop.
int signalPipe[2] = {-1, -1};

// Runs in signal context, so it only writes one byte; the quit itself happens later, in the
// notifier's slot on the main thread.
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[0], &c, 1);
}

// Prints the message on standard error after the program's name and returns 2, the exit code main
// gives back for every refused option or failed setup step.
int fail(const QString& message)
{
    std::fprintf(stderr, "tavrin-devsim: %s\n", qPrintable(message));
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    using namespace tv::devsim;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavrin-devsim"));

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Simulated oscillometric cuff device on a pseudo-terminal."));
    cli.addHelpOption();
    const QCommandLineOption pty(QStringLiteral("pty"), QStringLiteral("Symbolic link to create for the device's terminal."), QStringLiteral("PATH"));
    const QCommandLineOption protocol(QStringLiteral("protocol"), QStringLiteral("classic or calibrated (default)."), QStringLiteral("NAME"), QStringLiteral("calibrated"));
    const QCommandLineOption scenario(QStringLiteral("scenario"), QStringLiteral("One of: %1 (some take :VALUE).").arg(Scenario::names().join(QStringLiteral(", "))), QStringLiteral("NAME"), QStringLiteral("normal"));
    const QCommandLineOption sbp(QStringLiteral("sbp"), QStringLiteral("True systolic pressure, mmHg."), QStringLiteral("N"));
    const QCommandLineOption dbp(QStringLiteral("dbp"), QStringLiteral("True diastolic pressure, mmHg."), QStringLiteral("N"));
    const QCommandLineOption hr(QStringLiteral("hr"), QStringLiteral("True heart rate, beats per minute."), QStringLiteral("N"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of the simulated patient."), QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption memory(QStringLiteral("memory"), QStringLiteral("JSON file with the patients and measurements in the device's memory."), QStringLiteral("FILE"));
    const QCommandLineOption saveMemory(QStringLiteral("save-memory"), QStringLiteral("Write the memory back to the --memory file on exit."));
    const QCommandLineOption truth(QStringLiteral("truth"), QStringLiteral("Append one JSON line per measurement to FILE."), QStringLiteral("FILE"));
    const QCommandLineOption wireSpeed(QStringLiteral("wire-speed"),
                                       QStringLiteral("Carry bytes at the pace of a real serial line (10 bits a byte), both ways."));
    const QCommandLineOption lineBaud(QStringLiteral("line-baud"), QStringLiteral("The line's speed for --wire-speed (default 115200)."),
                                      QStringLiteral("BAUD"), QStringLiteral("115200"));
    const QCommandLineOption timeScale(QStringLiteral("time-scale"), QStringLiteral("Run X times faster than real time."), QStringLiteral("X"), QStringLiteral("1"));
    const QCommandLineOption status(QStringLiteral("status-byte"), QStringLiteral("Answer to the handshake (calibrated protocol, below 100)."), QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption sensorScale(QStringLiteral("sensor-scale"), QStringLiteral("Sensor counts per mmHg; negative for a reversed sensor."), QStringLiteral("X"), QStringLiteral("9477"));
    const QCommandLineOption sensorOffset(QStringLiteral("sensor-offset"), QStringLiteral("Sensor reading at 0 mmHg."), QStringLiteral("N"), QStringLiteral("120000"));
    const QCommandLineOption overPressure(QStringLiteral("over-pressure"), QStringLiteral("The device lets the cuff down by itself at this pressure, mmHg (default 305)."), QStringLiteral("N"), QStringLiteral("305"));
    const QCommandLineOption longestInflation(QStringLiteral("longest-inflation"), QStringLiteral("The device lets the cuff down by itself after pumping this long, seconds on its clock (default 120)."), QStringLiteral("S"), QStringLiteral("120"));
    const QCommandLineOption parent(QStringLiteral("exit-with-parent"),
                                    QStringLiteral("End (as on SIGTERM) when the process PID that started it ends, also when it crashes."),
                                    QStringLiteral("PID"));
    cli.addOptions({pty, protocol, scenario, sbp, dbp, hr, seed, memory, saveMemory, truth, wireSpeed, lineBaud, timeScale, status, sensorScale, sensorOffset,
                    overPressure, longestInflation, parent});
    // process() ends the program by itself on --help or an unknown option, so the checks below
    // only ever see known options.
    cli.process(app);

    if (!cli.isSet(pty))
        return fail(QStringLiteral("--pty PATH is required"));

    DeviceOptions options;
    // Case is ignored. Any name other than classic or calibrated is refused, and calibrated keeps
    // the default from DeviceOptions.
    const QString protocolName = cli.value(protocol).toLower();
    if (protocolName == QLatin1String("classic"))
        options.protocol = Protocol::Classic;
    else if (protocolName != QLatin1String("calibrated"))
        return fail(QStringLiteral("--protocol must be classic or calibrated"));

    QString error;
    // An empty result means the scenario text was refused; the message that parse filled in is
    // printed as it stands.
    const auto sc = Scenario::parse(cli.value(scenario), &error);
    if (!sc)
        return fail(error);
    options.scenario = *sc;

    // Stores into *out only when the option was given and its value lies within lo..hi inclusive.
    // An absent option returns true and leaves *out alone, so the default set before each call
    // stands. For example, --hr 300 against a limit of 250 returns false.
    auto readInt = [&cli](const QCommandLineOption& o, int lo, int hi, int* out) {
        if (!cli.isSet(o))
            return true;
        bool ok = false;
        const int v = cli.value(o).toInt(&ok);
        if (!ok || v < lo || v > hi)
            return false;
        *out = v;
        return true;
    };
    if (!readInt(sbp, 40, 280, &options.sbp) || !readInt(dbp, 20, 200, &options.dbp) || !readInt(hr, 25, 250, &options.hr))
        return fail(QStringLiteral("--sbp 40..280, --dbp 20..200 and --hr 25..250 are accepted"));
    // Checked after the overrides, so a given value is compared with the scenario's other value:
    // --dbp 130 alone fails against a scenario systolic pressure of 120.
    if (options.trueDbp() >= options.trueSbp())
        return fail(QStringLiteral("diastolic pressure must be below systolic pressure"));
    // The limit is read as a whole number within 20..315 and only then stored in the
    // floating-point field; without the option it stays 305.
    int overPressureValue = 305;
    if (!readInt(overPressure, 20, 315, &overPressureValue) || !readInt(longestInflation, 1, 600, &options.longestInflationSeconds))
        return fail(QStringLiteral("--over-pressure 20..315 mmHg and --longest-inflation 1..600 s are accepted"));
    options.overPressureLimit = overPressureValue;
    // Only 0..99 is accepted, because a status byte below 100 marks the calibrated protocol. The
    // check applies whichever --protocol was chosen.
    int statusValue = 0;
    if (!readInt(status, 0, 99, &statusValue))
        return fail(QStringLiteral("--status-byte must be 0..99"));
    options.statusByte = static_cast<std::uint8_t>(statusValue);

    bool ok = false;
    // The seed always has a value (the default is 1), so this parse runs even without --seed; any
    // text that is not an unsigned 64-bit number is refused.
    options.seed = cli.value(seed).toULongLong(&ok);
    if (!ok)
        return fail(QStringLiteral("--seed must be a whole number"));
    options.timeScale = cli.value(timeScale).toDouble(&ok);
    if (!ok || options.timeScale < 0.1 || options.timeScale > 1000.0)
        return fail(QStringLiteral("--time-scale must be between 0.1 and 1000"));
    // The sign gives the sensor's direction, so only the magnitude is bounded: -9477 passes as a
    // reversed sensor, while 50 or 30000 are refused.
    options.sensor.scale = cli.value(sensorScale).toDouble(&ok);
    if (!ok || std::abs(options.sensor.scale) < 100.0 || std::abs(options.sensor.scale) > 25000.0)
        return fail(QStringLiteral("--sensor-scale must be 100..25000 counts per mmHg in magnitude"));
    options.sensor.zeroOffset = cli.value(sensorOffset).toInt(&ok);
    if (!ok)
        return fail(QStringLiteral("--sensor-offset must be a whole number"));

    DeviceMemory deviceMemory;
    // The memory file is loaded first and the scenario's preload runs after it, using the same
    // seed as the simulated patient.
    if (cli.isSet(memory) && !deviceMemory.load(cli.value(memory), &error))
        return fail(error);
    if (options.scenario.preloadPatients > 0)
        deviceMemory.preload(options.scenario.preloadPatients, options.scenario.preloadMeasurements, options.scenario, options.seed);

    // The pair is created before the handlers are installed, so the handler never writes to the
    // initial -1 descriptor.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return fail(QStringLiteral("socketpair failed"));
    QSocketNotifier signalNotifier(signalPipe[1], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [] {
        char c;
        [[maybe_unused]] const auto n = ::read(signalPipe[1], &c, 1);
        QCoreApplication::quit();
    });
    // SA_RESTART lets system calls interrupted by the signal carry on instead of failing. SIGTERM
    // and SIGINT both end the event loop the same way, so the shutdown steps after exec run for
    // either.
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    if (cli.isSet(parent)) {
        // The kernel sends SIGTERM when the parent ends however it ends; a parent already
        // gone before this line is caught by the check after it.
        const pid_t expected = static_cast<pid_t>(cli.value(parent).toLongLong(&ok));
        // Text that is not a number is refused, and so are the ids 0 and 1.
        if (!ok || expected <= 1)
            return fail(QStringLiteral("--exit-with-parent must be a process id"));
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != expected)
            return fail(QStringLiteral("the parent process has already ended"));
    }

    // The baud rate is checked even without --wire-speed, so a bad --line-baud stops the start
    // either way; the rate only takes effect when --wire-speed is set.
    const int baud = cli.value(lineBaud).toInt(&ok);
    if (!ok || baud < 300 || baud > 4'000'000)
        return fail(QStringLiteral("--line-baud takes a baud rate, 300..4000000"));
    PtyStream stream(cli.value(pty));
    if (cli.isSet(wireSpeed))
        stream.setWireSpeed(baud);
    if (!stream.open())
        return fail(stream.errorString());

    // The device uses the stream and the memory through pointers; both are declared earlier in
    // main, so they outlive it.
    SimulatedDevice device(&stream, options, &deviceMemory);
    const TruthLog truthLog(cli.value(truth));
    // Each finished measurement is appended to the truth log as it arrives; a failed append is
    // only reported on standard error, and the simulator keeps running.
    QObject::connect(&device, &SimulatedDevice::measurementFinished, &app, [&truthLog](const MeasurementTruth& t) {
        if (!truthLog.append(t))
            std::fprintf(stderr, "tavrin-devsim: cannot append to the truth file\n");
    });
    // Every change of the workstation's connection opens or closes a session on the device and is
    // announced on standard output.
    QObject::connect(&stream, &PtyStream::peerConnectedChanged, &device, [&device](bool connected) {
        if (connected)
            device.beginSession();
        else
            device.endSession();
        // Told on standard output so that staff and scripts know when the simulator listens.
        std::fprintf(stdout, "tavrin-devsim: workstation %s\n", connected ? "connected" : "left");
        std::fflush(stdout);
    });

    // Reports the requested link and the pseudo-terminal behind it, flushed at once so that a
    // script reading standard output sees it before the event loop starts.
    std::fprintf(stdout, "tavrin-devsim: %s -> %s (%s, scenario %s)\n", qPrintable(cli.value(pty)),
                 qPrintable(stream.slavePath()), qPrintable(protocolName), qPrintable(options.scenario.name));
    std::fflush(stdout);

    const int rc = app.exec();
    // Once the loop ends, from a signal or from the parent's end, the session is closed and the
    // terminal released before the memory is written.
    device.endSession();
    stream.close();
    // The memory is saved only when both --save-memory and --memory are given; a failed save turns
    // the exit code into 2, whatever the loop returned.
    if (cli.isSet(saveMemory) && cli.isSet(memory) && !deviceMemory.save(cli.value(memory), &error))
        return fail(error);
    return rc;
}
