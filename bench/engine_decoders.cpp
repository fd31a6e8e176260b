#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "engine/core/PlaneBuffer.h"
#include "engine/formats/RawSampleDecoder.h"
#include "fixtures/raw/RawEncodings.h"
#include "fixtures/raw/RawMosaic.h"

// Decoding the raw samples of a 24-megapixel image (6000 x 4000) in each
// coding into the engine's raw plane, beside a plain row-by-row copy and a
// byte swap of the same samples as 16-bit data: the decoders' own cost
// reads as the ratio of samples per second. The column coding has a fixed
// image, 4600 x 3064 (14 megapixels); its rate is per sample all the same.
// Each decoder runs on one thread (threads:1) and on every processor
// (threads:0); the column coding is one stream and runs on one thread
// either way.

namespace {

using namespace vize_moriva;
using namespace xpfixtures;

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

struct Coded {
    std::vector<uint8_t> bytes;
    int32_t width = 0;
    int32_t height = 0;
};

const Coded& CodedSamples(RawEncoding encoding, bool bigEndian)
{
    static std::map<std::pair<int, bool>, Coded> cache;
    Coded& coded = cache[{int(encoding), bigEndian}];
    if (coded.bytes.empty()) {
        ColumnGeometry columns;
        ColumnGeometryOfModel(260, &columns);
        const bool fixed = encoding == RawEncoding::Columns;
        coded.width = fixed ? int32_t(columns.columns) : kWidth;
        coded.height = fixed ? int32_t(columns.Rows()) : kHeight;
        const RawMosaic mosaic = MakeSceneMosaic(uint32_t(coded.width), uint32_t(coded.height), kCfaGrbg);
        EncodeRaw(mosaic, encoding, bigEndian, &columns, coded.bytes, nullptr);
    }
    return coded;
}

PlaneBuffer& Plane(int32_t width, int32_t height)
{
    static PlaneBuffer plane;
    if (plane.width() != width || plane.height() != height) {
        plane.allocate(width, height, 0);
        plane.fill(0);  // touched once, so that no run pays for the first page faults
    }
    return plane;
}

void CopyRows(benchmark::State& state)
{
    const Coded& c = CodedSamples(RawEncoding::Plain16, false);
    PlaneBuffer& plane = Plane(c.width, c.height);
    for (auto _ : state) {
        for (int32_t y = 0; y < c.height; ++y)
            std::memcpy(plane.row(y), c.bytes.data() + size_t(y) * c.width * 2, size_t(c.width) * 2);
        benchmark::DoNotOptimize(plane.origin());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * c.width * c.height);
}

void SwapRows(benchmark::State& state)
{
    const Coded& c = CodedSamples(RawEncoding::Plain16, true);
    PlaneBuffer& plane = Plane(c.width, c.height);
    for (auto _ : state) {
        for (int32_t y = 0; y < c.height; ++y) {
            const auto* in = reinterpret_cast<const uint16_t*>(c.bytes.data() + size_t(y) * c.width * 2);
            int16_t* out = plane.row(y);
            for (int32_t x = 0; x < c.width; ++x)
                out[x] = int16_t(__builtin_bswap16(in[x]));
        }
        benchmark::DoNotOptimize(plane.origin());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * c.width * c.height);
}

void Decode(benchmark::State& state, RawEncoding encoding, bool bigEndian)
{
    const Coded& c = CodedSamples(encoding, bigEndian);
    PlaneBuffer& plane = Plane(c.width, c.height);
    RawSampleDecoder decoder{.rawData = c.bytes.data(), .rawDataSize = int64_t(c.bytes.size()),
                             .bigEndianSamples = bigEndian, .compressionKind = int32_t(encoding), .modelCode = 260,
                             .threadCount = int32_t(state.range(0))};
    for (int32_t i = 0; i < 4; ++i) {
        decoder.curveBreakpoints[i] = kBlockCurveBreakpoints[size_t(i)];
        decoder.curveOffsets[i] = kBlockCurveOffsets[size_t(i)];
    }
    for (auto _ : state) {
        if (decoder.decodeRawData(&plane) != 0) {
            state.SkipWithError("the decoder refused the samples");
            return;
        }
        benchmark::DoNotOptimize(plane.origin());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * c.width * c.height);
}

} // namespace

BENCHMARK(CopyRows)->Unit(benchmark::kMillisecond);
BENCHMARK(SwapRows)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, Plain16Little, RawEncoding::Plain16, false)
    ->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(Decode, Plain16Big, RawEncoding::Plain16, true)
    ->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(Decode, Packed12, RawEncoding::Packed12, false)
    ->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(Decode, Blocks, RawEncoding::Blocks, false)
    ->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(Decode, Columns, RawEncoding::Columns, false)
    ->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
