/*
 * Runs the simulator program as a separate process and talks to it through the symbolic link to
 * its pseudo-terminal with QSerialPort, as the workstation does. DevsimProcess starts the program
 * and collects its standard output, which the tests search for progress lines such as connects and
 * departures. The helpers below write bytes and read fixed-size answers. The tests cover a
 * calibrated measurement over two successive connections with a clean shutdown and a truth file, a
 * memory file served by block commands and saved on exit, the classic ready byte with exclusive
 * opening and refused options, and paced line speed.
 */
#include "devsim/blockframe.h"
#include "device/memorytransfer.h"
#include "device/serialportstream.h"
#include "support/eventloop.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace tv::devsim {
namespace {

using tv::test::wait_until;

// The program as the integration tests use it: a separate process that makes a symbolic
// link to its pseudo-terminal, which the workstation opens with QSerialPort.
class DevsimProcess
{
public:
    explicit DevsimProcess(QStringList args)
    {
        // Called first so the waits below run with an application object already in place.
        tv::test::ensure_application();
        // The link sits inside the temporary directory, so each process gets its own path.
        link = dir.filePath(QStringLiteral("devsim0"));
        // Lets callers name files beside the link: "%DIR%/truth.jsonl" becomes a file inside the
        // temporary directory.
        args.replaceInStrings(QStringLiteral("%DIR%"), dir.path());
        // The link option is appended after the caller's arguments.
        args << QStringLiteral("--pty") << link;
        process.setProgram(QStringLiteral(TAVRIN_BIN_DIR "/tavrin-devsim"));
        process.setArguments(args);
        // Standard error goes straight to the test's own stream, so only standard output is
        // collected into output.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
        // The first line names the link once it is there; a refused option ends the program.
        waitForOutput(QByteArrayLiteral(" -> "));
    }
    // Waits until the simulator has printed `needle` `count` times in all (or has ended).
    bool waitForOutput(const QByteArray& needle, int count = 1)
    {
        // Output accumulates across calls, so counts are totals since start: the second connection
        // waits for two "workstation connected" lines. The wait also stops once the process ends,
        // and the final count check then reports failure.
        return wait_until([&] {
            output += process.readAllStandardOutput();
            return output.count(needle) >= count || process.state() == QProcess::NotRunning;
        }) && output.count(needle) >= count;
    }
    // Members are destroyed in reverse order, so the process is killed and reaped before the
    // temporary directory is removed.
    ~DevsimProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(3000);
        }
    }
    // Sends SIGTERM instead of killing, so the program can remove its link and save memory on the
    // way out. The tests check both afterwards.
    bool terminate()
    {
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        return process.waitForFinished(30000);
    }

    QTemporaryDir dir;
    QString link;
    QProcess process;
    QByteArray output;
};

// Exactly n bytes, or fewer when they never come.
QByteArray readExactly(QSerialPort& port, int n)
{
    QByteArray out;
    wait_until([&] {
        out += port.read(n - out.size());
        return out.size() >= n;
    });
    return out;
}

void send(QSerialPort& port, const QByteArray& bytes)
{
    port.write(bytes);
    // Waits up to a second so the bytes reach the pseudo-terminal before the next step. The result
    // is not checked.
    port.waitForBytesWritten(1000);
}

// Opens the port at the workstation's 57600 baud and lowers DTR and RTS. It returns false only
// when the port cannot be opened.
bool openLikeTheWorkstation(QSerialPort& port, const QString& path)
{
    port.setPortName(path);
    port.setBaudRate(57600);
    if (!port.open(QIODevice::ReadWrite))
        return false;
    // A pseudo-terminal has no modem lines: refusing DTR/RTS is expected there.
    if (!port.setDataTerminalReady(false)) {
        EXPECT_EQ(port.error(), QSerialPort::UnsupportedOperationError);
    }
    if (!port.setRequestToSend(false)) {
        EXPECT_EQ(port.error(), QSerialPort::UnsupportedOperationError);
    }
    // Clears the expected refusal so it does not linger in port.error() for later checks.
    port.clearError();
    return true;
}

TEST(DevsimProgram, CalibratedMeasurementThroughThePseudoTerminalEndsCleanly)
{
    DevsimProcess sim({QStringLiteral("--protocol"), QStringLiteral("calibrated"), QStringLiteral("--sbp"),
                       QStringLiteral("135"), QStringLiteral("--dbp"), QStringLiteral("85"), QStringLiteral("--hr"),
                       QStringLiteral("66"), QStringLiteral("--time-scale"), QStringLiteral("4"), QStringLiteral("--truth"),
                       QStringLiteral("%DIR%/truth.jsonl")});
    // The constructor has already waited for the " -> " line, so a missing link here means the
    // program made none.
    ASSERT_TRUE(QFileInfo(sim.link).isSymLink()) << "the simulator made no link";
    const QString truthPath = sim.dir.filePath(QStringLiteral("truth.jsonl"));

    // Two connections in a row show that the simulator accepts a workstation again after the first
    // one leaves.
    for (int connection = 0; connection < 2; ++connection) {
        QSerialPort port;
        ASSERT_TRUE(openLikeTheWorkstation(port, sim.link)) << port.errorString().toStdString();
        // Bytes sent before the simulator has noticed the new workstation are flushed.
        ASSERT_TRUE(sim.waitForOutput("workstation connected", connection + 1)) << "connection " << connection;
        send(port, QByteArray(16, '\x0F'));
        send(port, QByteArray(16, '\x0F'));
        send(port, QByteArray("\x6D\x0C", 2));
        // Exactly one status byte is expected back, and it must be below 100.
        const QByteArray status = readExactly(port, 1);
        ASSERT_EQ(status.size(), 1) << "connection " << connection;
        EXPECT_LT(static_cast<unsigned char>(status[0]), 100);

        send(port, QByteArray("\x6F", 1));
        const QByteArray cal = readExactly(port, 12);
        ASSERT_EQ(cal.size(), 12);
        // Reads the 32-bit big-endian value at offset 4 of the 12-byte answer.
        EXPECT_EQ(BlockFrame::fromBe32(cal, 4), 947700);

        send(port, QByteArray("\x78", 1));
        // 150 samples of 4 bytes each. The first byte of each is the marker, which must be 0.
        const QByteArray samples = readExactly(port, 4 * 150);
        ASSERT_EQ(samples.size(), 4 * 150);
        for (int i = 0; i < 150; ++i)
            ASSERT_EQ(samples[4 * i], 0) << "marker of packet " << i;

        send(port, QByteArray("\x79\x79", 2));
        send(port, QByteArray(16, '\x79'));
        send(port, QByteArray(16, '\0'));
        port.close();
        // Closing must be noticed before the next connection starts, which is counted the same
        // cumulative way.
        ASSERT_TRUE(sim.waitForOutput("workstation left", connection + 1)) << "connection " << connection;
    }

    ASSERT_TRUE(sim.terminate());
    EXPECT_EQ(sim.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.process.exitCode(), 0);
    // A clean SIGTERM exit must leave neither the link nor a dangling symbolic link behind.
    EXPECT_FALSE(QFileInfo(sim.link).exists() || QFileInfo(sim.link).isSymLink()) << "the link must be removed";

    QFile truth(truthPath);
    ASSERT_TRUE(truth.open(QIODevice::ReadOnly));
    // The first two lines must each be a JSON record that repeats the given pressures and heart
    // rate.
    const QList<QByteArray> lines = truth.readAll().split('\n');
    ASSERT_GE(lines.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QJsonObject o = QJsonDocument::fromJson(lines[i]).object();
        EXPECT_EQ(o.value(QStringLiteral("sbp")).toInt(), 135);
        EXPECT_EQ(o.value(QStringLiteral("dbp")).toInt(), 85);
        EXPECT_EQ(o.value(QStringLiteral("hr")).toInt(), 66);
        EXPECT_EQ(o.value(QStringLiteral("scenario")).toString(), QStringLiteral("normal"));
        EXPECT_GE(o.value(QStringLiteral("samples")).toInt(), 150);
        EXPECT_GT(o.value(QStringLiteral("map")).toDouble(), 95.0);
        EXPECT_LT(o.value(QStringLiteral("map")).toDouble(), 110.0);
    }
}

TEST(DevsimProgram, MemoryFileIsServedThroughBlockCommandsAndSavedOnExit)
{
    QTemporaryDir work;
    const QString memory = work.filePath(QStringLiteral("memory.json"));
    // The fixture is copied first so that saving on exit rewrites only the copy.
    ASSERT_TRUE(QFile::copy(QStringLiteral(DEVSIM_FIXTURES "/memory.json"), memory));
    DevsimProcess sim({QStringLiteral("--memory"), memory, QStringLiteral("--save-memory"), QStringLiteral("--scenario"),
                       QStringLiteral("memory:1x1"), QStringLiteral("--time-scale"), QStringLiteral("4")});
    ASSERT_TRUE(QFileInfo(sim.link).isSymLink());

    QSerialPort port;
    ASSERT_TRUE(openLikeTheWorkstation(port, sim.link));
    ASSERT_TRUE(sim.waitForOutput("workstation connected"));
    send(port, BlockFrame::make(0x19));
    const QByteArray presence = readExactly(port, 16);
    ASSERT_EQ(presence.size(), 16);
    EXPECT_EQ(presence.left(2), QByteArray("\x19\x01", 2));
    EXPECT_TRUE(BlockFrame::isValid(presence));

    send(port, BlockFrame::make(0x07));
    const QByteArray size = readExactly(port, 16);
    ASSERT_EQ(size.size(), 16);
    // The count is read as a little-endian 16-bit value at offset 1 of the 16-byte block.
    EXPECT_EQ(BlockFrame::le16(size, 1), 3) << "two patients from the file and one preloaded";

    send(port, BlockFrame::make(0x0E, {2})); // delete the file's second patient
    send(port, BlockFrame::make(0x07));
    EXPECT_EQ(BlockFrame::le16(readExactly(port, 16), 1), 2);
    send(port, QByteArray(16, '\0'));
    port.close();

    // With --save-memory the program writes the memory file back while shutting down on SIGTERM.
    ASSERT_TRUE(sim.terminate());
    EXPECT_EQ(sim.process.exitCode(), 0);
    QFile saved(memory);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(saved.readAll()).object();
    const QJsonArray patients = root.value(QStringLiteral("patients")).toArray();
    ASSERT_EQ(patients.size(), 2);
    EXPECT_EQ(patients[0].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Смирнова Ольга"));
    EXPECT_EQ(patients[1].toObject().value(QStringLiteral("measurements")).toArray().size(), 1);
}

TEST(DevsimProgram, ClassicDeviceSendsReadyBytesAndBadOptionsAreRefused)
{
    {
        DevsimProcess sim({QStringLiteral("--protocol"), QStringLiteral("classic")});
        ASSERT_TRUE(QFileInfo(sim.link).isSymLink());
        QSerialPort port;
        ASSERT_TRUE(openLikeTheWorkstation(port, sim.link));
        // The classic device sends 0xAA on its own, with nothing written first.
        const QByteArray first = readExactly(port, 1);
        ASSERT_EQ(first.size(), 1);
        EXPECT_EQ(static_cast<unsigned char>(first[0]), 0xAA);
        // A second workstation on the same port is refused while the first holds it.
        QSerialPort second;
        second.setPortName(sim.link);
        // The open goes through the same link, so it must fail while the first port holds it.
        EXPECT_FALSE(second.open(QIODevice::ReadWrite));
        port.close();
        EXPECT_TRUE(sim.terminate());
    }
    for (const QStringList& bad : {QStringList{QStringLiteral("--scenario"), QStringLiteral("sleepy")},
                                   QStringList{QStringLiteral("--protocol"), QStringLiteral("modern")},
                                   QStringList{QStringLiteral("--sbp"), QStringLiteral("80"), QStringLiteral("--dbp"), QStringLiteral("90")}}) {
        // The constructor returns once the program has ended, because waitForOutput stops when the
        // process is no longer running.
        DevsimProcess sim(bad);
        // The process is waited for only if it is still running after the constructor returns.
        if (sim.process.state() != QProcess::NotRunning) {
            ASSERT_TRUE(sim.process.waitForFinished(30000));
        }
        EXPECT_NE(sim.process.exitCode(), 0) << bad.join(QLatin1Char(' ')).toStdString();
        // A refused option must end the program before it makes the link.
        EXPECT_FALSE(QFileInfo(sim.link).isSymLink());
    }
}

} // namespace
} // namespace tv::devsim

namespace tv::devsim {
namespace {

// With --wire-speed the line carries 11,520 bytes a second (115,200 baud, 10 bits a byte):
// the 11,524 bytes of a fast transfer of 2,881 readings cannot arrive in less than a second,
// however fast the pseudo-terminal is, and arrive unchanged.
TEST(DevsimProgram, WireSpeedPacesTheLineAtTheRealCablesRate)
{
    QTemporaryDir work;
    QJsonArray readings;
    // The values vary but are predictable: i=0 gives 120000, i=1 gives 120000+37-900=119137, and
    // i=7 gives 120259.
    for (int i = 0; i < 2881; ++i)
        readings.append(120000 + 37 * i - (i % 7) * 900);
    const QJsonObject memory{
        {"patients", QJsonArray{QJsonObject{{"id", "WIRE"}, {"name", "Wire"},
                                            {"measurements", QJsonArray{QJsonObject{{"readings", readings}}}}}}}};
    const QString file = work.filePath(QStringLiteral("memory.json"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(memory).toJson());
    f.close();
    // Only --wire-speed is given, so the pacing comes from that option alone.
    DevsimProcess sim({QStringLiteral("--memory"), file, QStringLiteral("--wire-speed")});
    SerialPortStream stream(sim.link, 115200);
    DeviceMemoryLink link(&stream, 2);
    ASSERT_TRUE(stream.open());
    ASSERT_TRUE(sim.waitForOutput(QByteArrayLiteral("connected")));
    ASSERT_TRUE(link.presenceCheck());
    DeviceMeasurement m;
    QElapsedTimer clock;
    clock.start();
    // The timer starts right before the transfer, so the presence check is not counted.
    ASSERT_EQ(link.readMeasurement(1, 1, true, m, {}), DeviceMemoryLink::Result::Done) << link.problem().toStdString();
    // The minimum is 1000*(11524-12)/11520, which in integer arithmetic is 11512000/11520 = 999
    // ms. 12 bytes of the transfer are left out of the bound.
    EXPECT_GE(clock.elapsed(), 1000 * (4 * 2881 - 12) / 11520);
    ASSERT_EQ(m.readings.size(), 2881u);
    for (int i = 0; i < 2881; ++i)
        ASSERT_EQ(m.readings[static_cast<size_t>(i)], readings[i].toInt()) << i;
    // Ends the session before the link and stream go out of scope.
    link.endOfWork();
}

}
}
