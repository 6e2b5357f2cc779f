// Analysis plus indices of one record, at the two record lengths that matter
// (a one-minute recording and the longest that mdata holds), and the batch
// re-analysis of 1,000 signal files by tavrin-analyze.

#include "analysis/measurementanalysis.h"
#include "synthetic/syntheticoscillogram.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// A synthetic record of exactly `samples` samples: the inflation rate sets
// the length of the analysed rise, the tail after the release fills the rest.
tv::synthetic::SyntheticOscillogram recordOf(int samples, int systolic, int diastolic, double heartRate,
                                        double noise, std::uint32_t seed)
{
    tv::synthetic::SyntheticParams p;
    p.systolic = systolic;
    p.diastolic = diastolic;
    p.heartRate = heartRate;
    p.noise = noise;
    p.seed = seed;
    const int top = p.systolic + 40;
    const int fixed = 20; // room for the release
    p.inflateRate = top * 100.0 / (samples - fixed);
    p.tailSamples = 0;
    tv::synthetic::SyntheticOscillogram r = tv::synthetic::MakeSyntheticOscillogram(p);
    while (r.size() < samples) {
        r.osc.push_back(p.baseline);
        r.press.push_back(0);
    }
    r.osc.resize(static_cast<std::size_t>(samples));
    r.press.resize(static_cast<std::size_t>(samples));
    return r;
}

tv::IndexInputs adult()
{
    tv::IndexInputs in;
    in.weight = 78;
    in.height = 176;
    in.ageAt = 50;
    in.sex = "M";
    return in;
}

void analyseRecord(benchmark::State& state, int samples)
{
    const tv::synthetic::SyntheticOscillogram rec = recordOf(samples, 130, 85, 72, 2.0, 7);
    const tv::IndexInputs in = adult();
    tv::TTrend S, P;
    tv::OscillogramAnalysis analysis;
    int code = 0;
    for (auto _ : state) {
        rec.fill(S, P); // the analysis cuts the series in place: start from the decoded samples
        tv::MeasurementValues parm;
        parm.pat_weight = in.weight;
        code = tv::AnalyzeMeasurement(analysis, S, P, parm, tv::OscillogramSettings{}, 50, in).code;
        benchmark::DoNotOptimize(parm.mo);
    }
    if (code != 0)
        state.SkipWithError(("analysis result " + std::to_string(code)).c_str());
    state.counters["samples"] = samples;
}

void BM_AnalysisAndIndices_60s(benchmark::State& state) { analyseRecord(state, 6000); }
void BM_AnalysisAndIndices_16666(benchmark::State& state) { analyseRecord(state, 16666); }

BENCHMARK(BM_AnalysisAndIndices_60s)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(BM_AnalysisAndIndices_16666)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

// 1,000 one-minute .sga files of varied pressures, rates and noise, analysed
// by one tavrin-analyze --batch run (output discarded).
void BM_AnalyzeToolBatch_1000Files(benchmark::State& state)
{
    const fs::path dir = fs::temp_directory_path() / ("tavrin-analyze-bench-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (int f = 0; f < 1000; ++f) {
        const tv::synthetic::SyntheticOscillogram rec =
            recordOf(6000, 110 + f % 60, 65 + f % 30, 55 + f % 50, f % 4, static_cast<std::uint32_t>(f + 1));
        std::string bytes;
        bytes.reserve(static_cast<std::size_t>(rec.size()) * 4);
        for (int i = 0; i < rec.size(); ++i)
            for (int v : {rec.osc[static_cast<std::size_t>(i)], rec.press[static_cast<std::size_t>(i)]}) {
                bytes += static_cast<char>(v & 0xFF);
                bytes += static_cast<char>((v >> 8) & 0xFF);
            }
        std::ofstream(dir / ("rec" + std::to_string(1000 + f) + ".sga"), std::ios::binary) << bytes;
    }
    const std::string cmd = std::string(TAVRIN_BIN_DIR) + "/tavrin-analyze --batch " + dir.string()
        + " --sex F --weight 64 --height 165 --age 41 > " + (dir / "out.jsonl").string();
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("tavrin-analyze --batch failed");
            break;
        }
    }
    int lines = 0, ok = 0;
    std::ifstream out(dir / "out.jsonl");
    for (std::string line; std::getline(out, line); ++lines)
        ok += line.find("\"code\":0,") != std::string::npos;
    state.counters["files"] = lines;
    state.counters["code0"] = ok;
    fs::remove_all(dir);
}

BENCHMARK(BM_AnalyzeToolBatch_1000Files)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

} // namespace

BENCHMARK_MAIN();
