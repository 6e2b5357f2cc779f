// Decoding a stored signal happens for every measurement the review window opens.
#include "core/signalcodec.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

std::vector<uint8_t> largest_mdata()
{
    // 16,667 pairs pack into 16,666 groups: 49,998 bytes, the largest blob that decodes.
    std::mt19937 rng(1);
    // A fixed seed gives the same blob on every run: oscillation values 0..1799, pressures 0..300.
    std::vector<tv::SamplePair> pairs(16667);
    for (auto& p : pairs)
        p = {static_cast<int16_t>(rng() % 1800), static_cast<int16_t>(rng() % 301)};
    return tv::pack_mdata(pairs);
}

std::vector<int32_t> readings()
{
    std::mt19937 rng(2);
    // A random walk starting at 2^20, each step between -1000 and +1000, filling the whole ADC
    // capacity.
    std::vector<int32_t> r(tv::kAdcCapacity);
    int32_t v = 1 << 20;
    for (auto& x : r) {
        v += static_cast<int32_t>(rng() % 2001) - 1000;
        x = v;
    }
    return r;
}

void BM_DecodeLargestMdata(benchmark::State& state)
{
    const auto blob = largest_mdata();
    for (auto _ : state) {
        auto s = tv::decode_mdata(blob);
        benchmark::DoNotOptimize(s.osc.data());
    }
    // One item per 3-byte group: 16,666 items per decode.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(blob.size() / 3));
}
BENCHMARK(BM_DecodeLargestMdata)->Unit(benchmark::kMicrosecond);

void BM_DecodeAdc(benchmark::State& state)
{
    const auto encoding = static_cast<tv::AdcEncoding>(state.range(0));
    const auto r = readings();
    std::string text;
    // Encoded once outside the loop, so only the decoding is timed; both sides pass the same
    // count, kAdcCapacity - 1.
    tv::encode_adc(r, tv::kAdcCapacity - 1, encoding, text);
    for (auto _ : state) {
        auto back = tv::decode_adc(text, tv::kAdcCapacity - 1, encoding);
        benchmark::DoNotOptimize(back.data());
    }
    state.SetItemsProcessed(state.iterations() * tv::kAdcCapacity);
}
// Arguments 1 and 2 are cast to AdcEncoding, one benchmark run per encoding.
BENCHMARK(BM_DecodeAdc)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_EncodeAdc(benchmark::State& state)
{
    const auto encoding = static_cast<tv::AdcEncoding>(state.range(0));
    const auto r = readings();
    std::string text;
    // The same string is reused in every iteration.
    for (auto _ : state) {
        tv::encode_adc(r, tv::kAdcCapacity - 1, encoding, text);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_EncodeAdc)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
