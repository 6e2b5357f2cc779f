/*
 * Runs tavrin-measure end to end against the simulator program, or against a scripted device on a
 * pseudo-terminal. The tests cover both protocols, the signal file as tavrin-analyze sees it, and
 * the exit codes for unusable measurements. They also cover refusal of implausible calibration or
 * identification before any pumping, a link lost mid-measurement and a port that cannot open. be32
 * and ScriptedDevice build the device answers for the refusal cases.
 */
#include "support/eventloop.h"
#include "support/simulatorprocess.h"
#include "tools/measure/measuretool.h"

#include "core/signalcodec.h"
#include "device/servicefiles.h"
#include "devsim/ptystream.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tv {
namespace {

const QString kBin = QStringLiteral(TAVRIN_BIN_DIR);

using test::SimulatorProcess;
using test::ToolRun;
using test::runMeasure;


// Writes v as four bytes, most significant first, going through uint32_t so negative values keep
// their two's-complement bits. For example, 120000 = 0x0001D4C0 gives 00 01 D4 C0.
QByteArray be32(int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    QByteArray out;
    for (int shift : {24, 16, 8, 0})
        out.append(static_cast<char>((u >> shift) & 0xFF));
    return out;
}

// Something on a pseudo-terminal that answers the calibrated handshake with the given
// calibration and identification bytes and sends nothing else: what a noisy line or a
// foreign device may look like.
class ScriptedDevice
{
public:
    // Reacts to each received byte. 0x6D is answered with one zero byte, 0x6F with the calibration
    // bytes and 0x71 with the identification bytes. 0x78 only marks that pumping was asked for,
    // and every other byte is ignored. The lambda captures the answers by value, so they outlive
    // the constructor's arguments.
    ScriptedDevice(const QString& link, QByteArray calibration, QByteArray identification)
        : m_pty(link)
    {
        test::ensure_application();
        QObject::connect(&m_pty, &ByteStream::bytesArrived, &m_pty,
                         [this, calibration, identification](const QByteArray& bytes) {
                             for (const char b : bytes) {
                                 if (b == 0x6D)
                                     m_pty.write(QByteArray(1, '\0'));
                                 else if (b == 0x6F)
                                     m_pty.write(calibration);
                                 else if (b == 0x71)
                                     m_pty.write(identification);
                                 else if (b == 0x78)
                                     m_pumpStarted = true;
                             }
                         });
        // ready() reports whether the pseudo-terminal could be opened at link.
        m_ready = m_pty.open();
    }
    bool ready() const { return m_ready; }
    bool pumpStarted() const { return m_pumpStarted; }

private:
    devsim::PtyStream m_pty;
    bool m_ready = false;
    bool m_pumpStarted = false;
};

// Returns an empty array when the file cannot be opened.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// For each protocol, measures up to a stop at 140 mmHg. The JSON summary and the signal file must
// agree on the sample count, and the cuff must top out within 2 mmHg of the stop.
TEST(MeasureTool, WholeMeasurementThroughAPseudoTerminalInEachProtocol)
{
    struct Case { const char* protocol; const char* devtype; };
    // devtype 1 selects the calibrated device and 0 the classic one, paired with the simulator's
    // protocol.
    for (const Case& c : {Case{"calibrated", "1"}, Case{"classic", "0"}}) {
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("dev"));
        SimulatorProcess sim(link, {QStringLiteral("--protocol"), QString::fromLatin1(c.protocol)}, 5.0);
        ASSERT_TRUE(sim.ready()) << c.protocol;
        const QString sga = dir.filePath(QStringLiteral("m.sga"));
        const QString rec = dir.filePath(QStringLiteral("m.rec"));
        const ToolRun run = runMeasure({QStringLiteral("--port"), link, QStringLiteral("--devtype"), QString::fromLatin1(c.devtype),
                                        QStringLiteral("--stop"), QStringLiteral("140"), QStringLiteral("--age"), QStringLiteral("40"),
                                        QStringLiteral("--out"), sga, QStringLiteral("--raw"), rec});
        EXPECT_EQ(run.exitCode, 0) << c.protocol;
        const QJsonObject& j = run.json;
        EXPECT_EQ(j.value(QStringLiteral("result")).toInt(-1), 0);
        EXPECT_EQ(j.value(QStringLiteral("protocol")).toString(), QString::fromLatin1(c.protocol));
        const int samples = j.value(QStringLiteral("samples")).toInt();
        EXPECT_GE(samples, 1000) << c.protocol;
        EXPECT_GT(j.value(QStringLiteral("sample_rate")).toInt(), 0);
        EXPECT_FALSE(j.value(QStringLiteral("cuff_fault")).toBool(true));

        // The signal file must hold exactly as many samples as the summary reports.
        const std::vector<SamplePair> pairs = read_sga(readAll(sga).toStdString());
        ASSERT_EQ(static_cast<int>(pairs.size()), samples);
        int top = 0;
        for (const SamplePair& p : pairs)
            top = std::max<int>(top, p.press);
        EXPECT_GE(top, 138);
        EXPECT_LE(top, 142);

        if (QLatin1String(c.protocol) == QLatin1String("calibrated")) {
            EXPECT_EQ(j.value(QStringLiteral("identification")).toString(), QStringLiteral("SIM001"));
            // These are the same scale, in hundredths 947700, and zero, 120000, that make up
            // goodCalibration in the refusal test.
            EXPECT_DOUBLE_EQ(j.value(QStringLiteral("scale")).toDouble(), 9477.0);
            EXPECT_EQ(j.value(QStringLiteral("offset")).toInt(), 120000);
            EXPECT_EQ(j.value(QStringLiteral("ratio")).toString(), QStringLiteral("2"));
            RecFile r;
            ASSERT_TRUE(read_rec_file(rec, r));
            // The raw file keeps one reading per sample, with the zero offset the device reported.
            EXPECT_EQ(static_cast<int>(r.readings.size()), samples);
            EXPECT_EQ(r.zero_offset, 120000);
        } else {
            EXPECT_FALSE(QFileInfo::exists(rec)) << "the classic device has no raw readings";
        }
    }
}

// The whole chain as a user runs it: the simulator through a pseudo-terminal, the
// measurement written as a signal file, the signal file analysed by tavrin-analyze (which
// packs it as a stored record). Seeds 1 and 3 start with samples just below 0 mmHg.
TEST(MeasureTool, MeasuredSignalFileAnalysesToTheSimulatedPressures)
{
    for (const char* seed : {"1", "3"}) {
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("dev"));
        SimulatorProcess sim(link, {QStringLiteral("--seed"), QString::fromLatin1(seed)}, 5.0);
        ASSERT_TRUE(sim.ready()) << seed;
        const QString sga = dir.filePath(QStringLiteral("m.sga"));
        const ToolRun run = runMeasure({QStringLiteral("--port"), link, QStringLiteral("--devtype"), QStringLiteral("1"),
                                        QStringLiteral("--stop"), QStringLiteral("auto"), QStringLiteral("--age"),
                                        QStringLiteral("50"), QStringLiteral("--out"), sga});
        ASSERT_EQ(run.exitCode, 0) << seed;

        QProcess analyze;
        // Analyses the measured file with the same age. Up to 60 seconds are allowed.
        analyze.start(kBin + QStringLiteral("/tavrin-analyze"), {sga, QStringLiteral("--age"), QStringLiteral("50")});
        ASSERT_TRUE(analyze.waitForFinished(60000)) << seed;
        EXPECT_EQ(analyze.exitCode(), 0) << seed;
        const QJsonObject j = QJsonDocument::fromJson(analyze.readAllStandardOutput()).object();
        // The −99 default makes a missing code field fail the check rather than pass as 0.
        ASSERT_EQ(j.value(QStringLiteral("code")).toInt(-99), 0) << seed;
        // The simulator's normal adult: 120/80, HR 70.
        EXPECT_NEAR(j.value(QStringLiteral("maxk")).toInt(), 120, 10) << seed;
        EXPECT_NEAR(j.value(QStringLiteral("mink")).toInt(), 80, 10) << seed;
        EXPECT_NEAR(j.value(QStringLiteral("m_p")).toInt(), 70, 5) << seed;
    }
}

// A cuff fault must give exit code 3 with cuff_fault set, and a stop at 30 mmHg must give exit
// code 4 without it. The JSON exit field must match the process's exit code, and a message must
// always be present.
TEST(MeasureTool, ExitStatusIsZeroOnlyForAUsableMeasurement)
{
    struct Case { const char* what; QStringList simulator; QStringList tool; int exitCode; bool cuffFault; };
    const Case cases[] = {
        {"cuff that never inflates", {QStringLiteral("--scenario"), QStringLiteral("no-inflate")}, {}, 3, true},
        {"stopped at 30 mmHg, a few hundred samples", {}, {QStringLiteral("--stop"), QStringLiteral("30")}, 4, false},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("dev"));
        SimulatorProcess sim(link, c.simulator, 5.0);
        ASSERT_TRUE(sim.ready()) << c.what;
        // Each case's tool arguments are appended after the common port, age and output arguments.
        const ToolRun run = runMeasure(QStringList{QStringLiteral("--port"), link, QStringLiteral("--age"), QStringLiteral("40"),
                                                   QStringLiteral("--out"), dir.filePath(QStringLiteral("m.sga"))}
                                       + c.tool);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what;
        EXPECT_EQ(run.json.value(QStringLiteral("exit")).toInt(-1), c.exitCode) << c.what;
        EXPECT_EQ(run.json.value(QStringLiteral("cuff_fault")).toBool(), c.cuffFault) << c.what;
        EXPECT_FALSE(run.json.value(QStringLiteral("message")).toString().isEmpty()) << c.what;
    }
}

TEST(MeasureTool, ImplausibleDeviceAnswersAreRefusedBeforeTheCuffIsPumped)
{
    const QByteArray goodCalibration = be32(70) + be32(947700) + be32(120000);
    struct Case { const char* what; QByteArray calibration; QByteArray identification; };
    // Each case spoils one field and keeps the rest good. 0x7FFFFFFF is 2147483647, which over 100
    // gives about 21.5 million counts per mmHg. Each must end with exit code 5 and an
    // "implausible" message, before any pump command and before a signal file is written.
    const Case cases[] = {
        {"scale of 21 million counts per mmHg", be32(70) + be32(0x7FFFFFFF) + be32(120000), "SIM001"},
        {"amplification no set-up tool writes", be32(-559038737) + be32(947700) + be32(120000), "SIM001"},
        {"zero outside the 24-bit reading", be32(70) + be32(947700) + be32(0x40000000), "SIM001"},
        {"no calibration at all", be32(70) + be32(12) + be32(0), "SIM001"},
        {"identification that is not text", goodCalibration, QByteArray("\x01\xFE\x00\x10\x80\x7F", 6)},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("dev"));
        // The scripted device and its directory live for one case only, so cases never share a
        // link.
        ScriptedDevice device(link, c.calibration, c.identification);
        ASSERT_TRUE(device.ready()) << c.what;
        const QString sga = dir.filePath(QStringLiteral("m.sga"));
        const ToolRun run = runMeasure({QStringLiteral("--port"), link, QStringLiteral("--out"), sga});
        EXPECT_EQ(run.exitCode, 5) << c.what;
        EXPECT_TRUE(run.json.value(QStringLiteral("message")).toString().startsWith(QStringLiteral("implausible")))
            << c.what;
        // pumpStarted turns true only if the tool sent the pump command byte 0x78.
        EXPECT_FALSE(device.pumpStarted()) << c.what << ": the cuff was pumped";
        EXPECT_FALSE(QFileInfo::exists(sga)) << c.what;
    }
}

TEST(MeasureTool, LinkLostAtLowPressureAndPortThatCannotOpen)
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("dev"));
    SimulatorProcess sim(link, {QStringLiteral("--scenario"), QStringLiteral("link-lost:600")}, 5.0);
    ASSERT_TRUE(sim.ready());
    // A link dropped after 600 samples ends with exit code 1 and result 1.
    const ToolRun lost = runMeasure({QStringLiteral("--port"), link, QStringLiteral("--out"), dir.filePath(QStringLiteral("l.sga"))});
    EXPECT_EQ(lost.exitCode, 1);
    EXPECT_EQ(lost.json.value(QStringLiteral("result")).toInt(-1), 1);

    const ToolRun missing = runMeasure({QStringLiteral("--port"), dir.filePath(QStringLiteral("no-such-port")),
                                        QStringLiteral("--out"), dir.filePath(QStringLiteral("x.sga"))});
    // A port that cannot open also exits 1 but reports result 2, and leaves no signal file behind.
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.json.value(QStringLiteral("result")).toInt(-1), 2);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("x.sga"))));
}

} // namespace
} // namespace tv
