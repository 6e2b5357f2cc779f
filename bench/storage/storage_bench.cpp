// Storing a new 60-second measurement and reading it back, on a private server of its own.
#include "../common/benchserver.h"
#include "core/optiondata.h"
#include "db/measurementstore.h"
#include "db/patientstore.h"
#include "db/privateserver.h"
#include "db/tdbform.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

// Both are set in main before RunSpecifiedBenchmarks and point at objects that live in main.
tv::Tdbform* g_db = nullptr;
tv::TPatient* g_patient = nullptr;

constexpr int kSamples = 6000;  // 60 s at 100 samples per second

// Oscillation values step by 37 modulo 1800; pressure climbs by one every 25 samples, from 20 up
// to 259.
std::vector<tv::SamplePair> pairs()
{
    std::vector<tv::SamplePair> p;
    for (int i = 0; i < kSamples; ++i)
        p.push_back({static_cast<int16_t>((i * 37) % 1800), static_cast<int16_t>(20 + i / 25)});
    return p;
}

// adc holds kSamples + 1 = 6,001 readings against a dcnt of 6,000; the readings repeat every 50
// samples, from 1,000,000 to 1,001,960.
tv::TParm record()
{
    tv::TParm parm;
    parm.ratio = QStringLiteral("2");
    parm.store_dt = true;
    parm.d_m = tv::day_number(QDate(2026, 3, 7));
    parm.time = QStringLiteral("09:41");
    for (int i = 0; i <= kSamples; ++i)
        parm.adc.push_back(1000000 + (i % 50) * 40);
    parm.dcnt = kSamples;
    return parm;
}

tv::NewMeasurementContext context()
{
    tv::NewMeasurementContext ctx;
    ctx.patient = g_patient;
    ctx.scale = tv::SignalScale{68.0, -1200, 150.0 / 68.0, 100};
    ctx.steps = tv::PatientProcessValues().roundingSteps;
    return ctx;
}

void BM_StoreNewMeasurement(benchmark::State& state)
{
    const auto p = pairs();
    auto ctx = context();
    // A new record in every iteration, and each iteration stores another row for the same patient,
    // so the table grows while the benchmark runs.
    for (auto _ : state) {
        tv::TParm parm = record();
        const auto r = tv::store_new_measurement(*g_db, parm, p, ctx);
        if (!r.stored)
            state.SkipWithError("not stored");
    }
}
BENCHMARK(BM_StoreNewMeasurement)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ReadMeasurementSignal(benchmark::State& state)
{
    auto ctx = context();
    tv::TParm stored = record();
    // Stored once, outside the timing; each iteration reads back that single row by its id_m.
    const auto r = tv::store_new_measurement(*g_db, stored, pairs(), ctx);
    for (auto _ : state) {
        tv::TParm parm;
        tv::SignalScale scale;
        if (!tv::read_measurement_signal(*g_db, parm, g_patient->id, r.id_m, true, scale))
            state.SkipWithError("not read");
        benchmark::DoNotOptimize(parm.osc_series.Data.data());
    }
}
BENCHMARK(BM_ReadMeasurementSignal)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Checked before any temporary folder or server is made, so a machine without a server leaves
    // with a message and exit code 1.
    if (!tv::PrivateServer::installed()) {
        std::fprintf(stderr, "no database server installed\n");
        return 1;
    }
    QTemporaryDir dir;
    std::unique_ptr<tv::PrivateServer> server;
    tv::TOptionData options;
    QString error;
    auto db = tv::bench::open_bench_database(dir.path(), QStringLiteral("bench"), QStringLiteral("InnoDB"), server,
                                             options, error);
    if (!db) {
        std::fprintf(stderr, "not connected: %s\n", qPrintable(error));
        return 1;
    }
    tv::TPatient patient;
    patient.namp = QStringLiteral("Bench");
    // The benchmarks need a stored patient, since every measurement is stored under g_patient.
    if (!tv::insert_patient(*db, patient))
        return 1;
    g_db = db.get();
    g_patient = &patient;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The connection is closed before the private server is stopped.
    db.reset();
    server.reset();
    return 0;
}
