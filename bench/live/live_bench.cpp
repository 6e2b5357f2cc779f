// The calibrated per-sample step runs inside the packet event at the device's sample rate;
// it must be fast and must not touch the heap once the measurement runs.
#include "device/calibratedsignalpath.h"
#include "device/measurementsession.h"
#include "device/repeatinterval.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace {

std::atomic<long> g_allocations{0};

// Readings of a cuff pumped from 0 to 200 mmHg with a pulse of 70 per minute on top.
std::vector<int32_t> rampReadings(int count)
{
    std::vector<int32_t> r(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double t = i / 100.0;
        const double pulse = 1.5 * std::exp(-std::pow(std::fmod(t * 70.0 / 60.0, 1.0) / 0.15 - 1.0, 2));
        const double mmHg = 200.0 * i / count + pulse;
        r[static_cast<std::size_t>(i)] = 120000 + static_cast<int32_t>(9477.0 * mmHg);
    }
    return r;
}

void BM_CalibratedSignalPath(benchmark::State& state)
{
    const std::vector<int32_t> readings = rampReadings(7000);
    tv::CalibratedSignalPath path;
    path.setCalibration(9477.0, 120000);
    std::size_t i = 0;
    path.process(readings[i++]);
    const long before = g_allocations.load();
    for (auto _ : state) {
        if (i == readings.size()) {
            path.restart();
            i = 0;
        }
        path.process(readings[i++]);
        benchmark::DoNotOptimize(path.oscillation());
    }
    const long allocations = g_allocations.load() - before;
    state.counters["allocations"] = static_cast<double>(allocations);
    if (allocations != 0)
        state.SkipWithError("the signal path allocated after the first sample");
}
BENCHMARK(BM_CalibratedSignalPath);

// The whole step of the session: signal path, stop rules, histories, the recorded pair and
// the automatic stop pressure. A fresh session every 7000 samples (before the 7200 limit).
void BM_SessionCalibratedStep(benchmark::State& state)
{
    const std::vector<int32_t> readings = rampReadings(7000);
    tv::MeasurementSettings settings;
    settings.autoMode = true;
    settings.ageYears = 40;
    tv::RepeatInterval repeat;
    auto fresh = [&settings, &repeat] {
        auto s = std::make_unique<tv::MeasurementSession>(nullptr, settings, repeat);
        return s;
    };
    const long beforeSetup = g_allocations.load();
    std::unique_ptr<tv::MeasurementSession> session = fresh();
    // Proof that the counting operator new is the one in use: opening allocates the arrays.
    state.counters["opening_allocations"] = static_cast<double>(g_allocations.load() - beforeSetup);
    std::size_t i = 0;
    long allocations = 0;
    session->processCalibratedReading(readings[i++]);
    long before = g_allocations.load();
    for (auto _ : state) {
        if (i == readings.size()) {
            state.PauseTiming();
            allocations += g_allocations.load() - before;
            session = fresh();
            i = 0;
            session->processCalibratedReading(readings[i++]);
            before = g_allocations.load();
            state.ResumeTiming();
        }
        session->processCalibratedReading(readings[i++]);
    }
    allocations += g_allocations.load() - before;
    state.counters["allocations"] = static_cast<double>(allocations);
    if (allocations != 0)
        state.SkipWithError("the session allocated after the first sample");
}
BENCHMARK(BM_SessionCalibratedStep);

} // namespace

void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

int main(int argc, char** argv)
{
    // The session's timers need an application object.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
