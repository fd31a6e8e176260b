#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "fixtures/raw/RawFileWriter.h"

// Writing 24-megapixel (6000 x 4000) RAW fixtures for the benchmarks, from
// a mosaic made once, beside a plain copy of the same samples: the writer's
// own cost (layout, codings, scrambling, previews) reads as the ratio.

namespace {

using namespace xpfixtures;

const RawMosaic& Mosaic()
{
    static const RawMosaic mosaic = MakeSceneMosaic(6000, 4000, kCfaGrbg);
    return mosaic;
}

void CopySamples(benchmark::State& state)
{
    const RawMosaic& m = Mosaic();
    for (auto _ : state) {
        // A fresh buffer, as every written file has.
        std::vector<uint8_t> out(m.samples.size() * 2);
        std::memcpy(out.data(), m.samples.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(m.samples.size() * 2));
}

void Write(benchmark::State& state, RawFormat format, RawEncoding encoding)
{
    RawFileOptions o;
    o.format = format;
    o.modelCode = format == RawFormat::Qmt ? 0 : format == RawFormat::Qm2 ? 1 : 258;
    o.encoding = encoding;
    o.keepDecoded = false;
    const RawMosaic& m = Mosaic();
    for (auto _ : state) {
        RawFile f = WriteRawFile(o, m);
        if (!f.error.empty()) {
            state.SkipWithError(f.error.c_str());
            return;
        }
        benchmark::DoNotOptimize(f.bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(m.samples.size() * 2));
}

void SceneMosaic(benchmark::State& state)
{
    for (auto _ : state) {
        RawMosaic m = MakeSceneMosaic(6000, 4000, kCfaGrbg);
        benchmark::DoNotOptimize(m.samples.data());
    }
}

} // namespace

BENCHMARK(CopySamples)->Unit(benchmark::kMillisecond);
BENCHMARK(SceneMosaic)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Write, Qmt, RawFormat::Qmt, RawEncoding::Plain16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Write, Qm2, RawFormat::Qm2, RawEncoding::Plain16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Write, VzkPlain, RawFormat::Vzk, RawEncoding::Plain16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Write, VzkPacked, RawFormat::Vzk, RawEncoding::Packed12)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Write, VzkBlocks, RawFormat::Vzk, RawEncoding::Blocks)->Unit(benchmark::kMillisecond);
