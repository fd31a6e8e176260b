#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/formats/KeyStream.h"

// Unscrambling the raw samples of a 24-megapixel .QMT file (48 MB) with the
// key stream, beside an exclusive-or of the same bytes with one fixed word:
// the stream's own cost (one lagged step per four bytes) reads as the ratio.

namespace {

std::vector<uint8_t>& Samples()
{
    static std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b(size_t(6000) * 4000 * 2);
        for (size_t i = 0; i < b.size(); ++i)
            b[i] = uint8_t(i * 131 + 7);
        return b;
    }();
    return bytes;
}

void FixedWord(benchmark::State& state)
{
    std::vector<uint8_t>& b = Samples();
    for (auto _ : state) {
        for (size_t i = 0; i + 3 < b.size(); i += 4) {
            b[i] ^= 0x12;
            b[i + 1] ^= 0x34;
            b[i + 2] ^= 0x56;
            b[i + 3] ^= 0x78;
        }
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.size()));
}

void Stream(benchmark::State& state)
{
    std::vector<uint8_t>& b = Samples();
    for (auto _ : state) {
        vize_moriva::KeyStream().seed(0x2F6A91C3).apply(b.data(), b.data() + b.size());
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.size()));
}

} // namespace

BENCHMARK(FixedWord)->Unit(benchmark::kMillisecond);
BENCHMARK(Stream)->Unit(benchmark::kMillisecond);
