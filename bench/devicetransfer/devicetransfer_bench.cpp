// Reading the device's memory at the pace of the real line: the simulator carries bytes at
// 115,200 baud (10 bits a byte, 11,520 bytes a second), so a fast transfer (4 bytes a
// reading) can reach at most 2,880 readings a second, and a normal one (a 16-byte request
// and a 16-byte reply per 3 readings) 1,080.
#include "device/memorytransfer.h"
#include "device/serialportstream.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

// 115,200 baud at 10 bits a byte and 4 bytes a reading gives 2,880 readings a second.
constexpr double kWireReadingsPerSecond = 115200.0 / 10.0 / 4.0;

// Keeps nothing: every measurement is read in full each time.
struct CountingSink : tv::DeviceMeasurementSink {
    // Summed over every measurement the transfer hands to storeMeasurement.
    long readings = 0;
    bool hasMeasurement(const QString&, const QString&) override { return false; }
    // Reports success without storing anything.
    bool insertPatient(const tv::DevicePatientRecord&, QString&) override { return true; }
    bool storeMeasurement(const QString&, const tv::DeviceMeasurement& m, double, int32_t, QString&) override
    {
        readings += static_cast<long>(m.readings.size());
        return true;
    }
};

// stream is declared before link, so link, which holds the raw stream pointer, is destroyed first.
struct Device {
    QTemporaryDir dir;
    QProcess simulator;
    std::unique_ptr<tv::SerialPortStream> stream;
    std::unique_ptr<tv::DeviceMemoryLink> link;
    std::vector<tv::DeviceDirectoryEntry> entries;
    std::vector<tv::DevicePatientRecord> records;
    QString error;

    bool start()
    {
        // The simulator makes this path a symlink to its pseudo-terminal inside the temporary
        // folder.
        const QString port = dir.filePath(QStringLiteral("dev0"));
        simulator.start(QStringLiteral(TAVRIN_BIN_DIR "/tavrin-devsim"),
                        {QStringLiteral("--pty"), port, QStringLiteral("--scenario"), QStringLiteral("memory:10x10"),
                         QStringLiteral("--wire-speed")});
        QElapsedTimer t;
        t.start();
        // Polls in 20 ms steps for up to 60 s and stops early if the simulator exits; a missing
        // port then fails at open below.
        while (!QFileInfo(port).isSymLink() && t.elapsed() < 60000 && simulator.state() != QProcess::NotRunning)
            simulator.waitForReadyRead(20);
        stream = std::make_unique<tv::SerialPortStream>(port, 115200);
        link = std::make_unique<tv::DeviceMemoryLink>(stream.get(), 2);
        if (!stream->open() || !link->presenceCheck()) {
            error = QStringLiteral("the simulator does not answer on ") + port;
            return false;
        }
        // The memory:10x10 scenario must list exactly 10 patients; anything else stops main with
        // exit code 1.
        if (link->readDirectory(entries, records, {}) != tv::DeviceMemoryLink::Result::Done || entries.size() != 10) {
            error = QStringLiteral("no directory of 10 patients: ") + link->problem();
            return false;
        }
        return true;
    }
    // Ends the link's session before terminating the simulator, then waits up to 10 s for the
    // process to finish.
    ~Device()
    {
        if (link)
            link->endOfWork();
        simulator.terminate();
        simulator.waitForFinished(10000);
    }
};

Device* g_device = nullptr;

void transferOne(benchmark::State& state, bool fast)
{
    long readings = 0;
    for (auto _ : state) {
        tv::DeviceMeasurement m;
        // The same measurement (1, 1) is read in every iteration; a failed read returns before any
        // counter is set.
        if (g_device->link->readMeasurement(1, 1, fast, m, {}) != tv::DeviceMemoryLink::Result::Done) {
            state.SkipWithError("the transfer failed");
            return;
        }
        readings += m.readingCount;
    }
    // kIsRate divides the total readings by the run's time, so the figure is comparable to the
    // wire limit beside it.
    state.counters["readings_per_s"] = benchmark::Counter(static_cast<double>(readings), benchmark::Counter::kIsRate);
    // A normal transfer moves 32 bytes per 3 readings instead of 4 bytes per reading, so the limit
    // scales by 4 * 3 / 32: 2,880 * 0.375 = 1,080.
    state.counters["wire_readings_per_s"] = fast ? kWireReadingsPerSecond : kWireReadingsPerSecond * 4.0 * 3.0 / 32.0;
}

void BM_FastTransfer(benchmark::State& state)
{
    transferOne(state, true);
}
BENCHMARK(BM_FastTransfer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_NormalTransfer(benchmark::State& state)
{
    transferOne(state, false);
}
BENCHMARK(BM_NormalTransfer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// "Write to PC" of 10 patients with 10 measurements each (fast transfer, headers and ids
// included, nothing stored).
void BM_TenPatientsTimesTenMeasurements(benchmark::State& state)
{
    std::vector<int> all;
    for (int p = 1; p <= 10; ++p)
        all.push_back(p);
    long readings = 0;
    for (auto _ : state) {
        CountingSink sink;
        const tv::DeviceTransferSummary s =
            tv::write_to_pc(*g_device->link, g_device->entries, g_device->records, all, true, sink);
        // 10 patients times 10 measurements must all report stored.
        if (s.stored != 100) {
            state.SkipWithError("not every measurement arrived");
            return;
        }
        readings += sink.readings;
    }
    state.counters["readings_per_s"] = benchmark::Counter(static_cast<double>(readings), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TenPatientsTimesTenMeasurements)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The simulator starts before benchmark::Initialize, so a dead device ends the program before
    // any benchmark runs.
    Device device;
    if (!device.start()) {
        QTextStream(stderr) << device.error << '\n';
        return 1;
    }
    g_device = &device;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Cleared before device is destroyed; device goes before app, since it was declared after it.
    g_device = nullptr;
    return 0;
}
