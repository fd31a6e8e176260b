#include "engine/core/MosaicResampling.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/core/EngineResult.h"
#include "engine/core/ParallelDeveloper.h"
#include "engine/core/PlaneBuffer.h"
#include "RunOnThreads.h"

namespace vize_moriva {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The Lanczos window of radius 2 at t (in destination units).
double lanczos2(double t)
{
    if (std::fabs(t) <= 0.005)
        return 1.0;
    const double a = kPi * t;
    return std::sin(a) * std::sin(a / 2) / (a * a / 2);
}

// A 15-bit fixed-point accumulation brought back to a sample: negative
// overshoot of the kernel's lobes gives 0, never a wrapped value.
int16_t clipAccumulation(int64_t acc)
{
    if (acc < 0)
        return 0;
    if (acc >= (int64_t{1} << 29))
        return 0x3FFF;
    return static_cast<int16_t>(acc >> 15);
}

// One separable pass of n positions over `lines` lines whose source has a
// samples: load(line, s) reads source sample s of a line, store(line, i, v)
// writes destination position i.
template <typename Load, typename Store>
void resampleLines(int32_t n, int32_t a, int32_t lines, double offset, int32_t threadCount, const Load& load,
                   const Store& store)
{
    if (n <= 0 || a <= 0 || lines <= 0)
        return;

    const long double e = static_cast<long double>(a) / n;
    const int32_t f = std::max<int32_t>(1, static_cast<int32_t>(4 * e));

    // Weights, once per pass: position i reads taps first[i] .. first[i] +
    // count[i] - 1 with weights[i * f ...].
    std::vector<int32_t> weights(static_cast<size_t>(n) * f, 0);
    std::vector<int32_t> first(n), count(n);
    std::vector<double> kernel(f);
    int32_t lowest = 0, highest = a - 1;
    for (int32_t i = 0; i < n; ++i) {
        const long double l = i + static_cast<long double>(offset);
        const int32_t s0 = static_cast<int32_t>(e * (l - 2)) + 1;
        const int32_t k = std::clamp(static_cast<int32_t>(e * (l + 2)) - s0, 0, f);
        double sum = 0;
        for (int32_t j = 0; j < k; ++j) {
            const long double t = (s0 + j + static_cast<long double>(offset)) / e - l;
            kernel[j] = lanczos2(static_cast<double>(t));
            sum += kernel[j];
        }
        const double scale = sum != 0 ? 1 / sum : 0;
        for (int32_t j = 0; j < k; ++j)
            weights[static_cast<size_t>(i) * f + j] = static_cast<int32_t>(scale * kernel[j] * 32768);
        first[i] = s0;
        count[i] = k;
        if (k > 0) {
            lowest = std::min(lowest, s0);
            highest = std::max(highest, s0 + k - 1);
        }
    }

    // Where no partial sum can leave 32 bits (the weights' magnitudes of
    // every position add up to less than 65536, and samples are 16-bit),
    // every position runs all f taps, those beyond its own with weight 0,
    // summed in 32 bits: the same sums in a loop the compiler can vector.
    bool narrow = true;
    for (int32_t i = 0; i < n && narrow; ++i) {
        int64_t magnitude = 0;
        for (int32_t j = 0; j < count[i]; ++j)
            magnitude += std::abs(int64_t{weights[static_cast<size_t>(i) * f + j]});
        narrow = magnitude < 65536;
    }
    if (narrow)
        for (int32_t i = 0; i < n; ++i) {
            if (count[i] == 0)
                first[i] = lowest;
            highest = std::max(highest, first[i] + f - 1);
        }

    // Each line is copied once, reflected about its end samples, so that the
    // inner loop reads every tap without a test. Lines are independent:
    // bands of them go to the threads, each with a copy buffer of its own
    // made here, and every line comes out the same whoever computes it.
    const int32_t before = -lowest;
    const int32_t threads = std::clamp(threadCount, 1, lines);
    std::vector<std::vector<int32_t>> buffers(static_cast<size_t>(threads),
                                              std::vector<int32_t>(static_cast<size_t>(highest - lowest) + 1));
    std::vector<int32_t> reflected(static_cast<size_t>(highest - lowest) + 1);
    for (int32_t v = lowest; v <= highest; ++v)
        reflected[static_cast<size_t>(v + before)] = PlaneBuffer::reflect(v, a);
    auto band = [&](int32_t k) {
        int32_t* padded = buffers[static_cast<size_t>(k)].data();
        const int32_t firstLine = static_cast<int32_t>(int64_t{lines} * k / threads);
        const int32_t endLine = static_cast<int32_t>(int64_t{lines} * (k + 1) / threads);
        for (int32_t line = firstLine; line < endLine; ++line) {
            for (int32_t v = 0; v <= highest - lowest; ++v)
                padded[v] = load(line, reflected[static_cast<size_t>(v)]);
            for (int32_t i = 0; i < n; ++i) {
                const int32_t* w = &weights[static_cast<size_t>(i) * f];
                const int32_t* p = &padded[first[i] + before];
                if (narrow) {
                    int32_t acc = 0;
                    for (int32_t j = 0; j < f; ++j)
                        acc += w[j] * p[j];
                    store(line, i, clipAccumulation(acc));
                    continue;
                }
                int64_t acc = 0;
                for (int32_t j = 0; j < count[i]; ++j)
                    acc += int64_t{w[j]} * p[j];
                store(line, i, clipAccumulation(acc));
            }
        }
    };
    runOnThreads(threads, band);
}

} // namespace

void resampleAxis(PlaneBuffer& destination, double offset, const PlaneBuffer& source, bool horizontal,
                  int32_t threadCount)
{
    if (horizontal)
        resampleLines(
            destination.width(), source.width(), destination.height(), offset, threadCount,
            [&](int32_t line, int32_t s) -> int32_t { return source.row(line)[s]; },
            [&](int32_t line, int32_t i, int16_t v) { destination.row(line)[i] = v; });
    else
        resampleLines(
            destination.height(), source.height(), destination.width(), offset, threadCount,
            [&](int32_t line, int32_t s) -> int32_t { return *source.pixel(line, s); },
            [&](int32_t line, int32_t i, int16_t v) { *destination.pixel(line, i) = v; });
}

int resampleMosaic(const PlaneBuffer& source, PlaneBuffer& destination, int32_t threadCount)
{
    if (!source.origin() || !destination.origin())
        return kEngineNotAvailable;
    const int32_t sw = source.width() / 2, sh = source.height() / 2;
    const int32_t dw = destination.width() / 2, dh = destination.height() / 2;
    if (dw > sw || dh > sh)
        return kEngineNotAvailable;

    const int32_t threads = threadCount > 0 ? threadCount : ParallelDeveloper::processorCount();
    return guardEngineCall([&] {
        PlaneBuffer across;
        if (int code = across.allocate(dw, sh, 0))
            return code;

        // Sites in the order (0, 0), (0, 1), (1, 0), (1, 1): column, row.
        // The rows of a site are read straight from the mosaic and its
        // columns written straight into the smaller one. A last odd column
        // or row of the source belongs to no whole cell and is left out.
        for (int32_t cx = 0; cx < 2; ++cx) {
            for (int32_t cy = 0; cy < 2; ++cy) {
                resampleLines(
                    dw, sw, sh, cx == 1 ? 0.75 : 0.25, threads,
                    [&](int32_t line, int32_t s) -> int32_t { return source.row(2 * line + cy)[2 * s + cx]; },
                    [&](int32_t line, int32_t i, int16_t v) { across.row(line)[i] = v; });
                resampleLines(
                    dh, sh, dw, cy == 1 ? 0.75 : 0.25, threads,
                    [&](int32_t line, int32_t s) -> int32_t { return across.row(s)[line]; },
                    [&](int32_t line, int32_t i, int16_t v) { destination.row(2 * i + cy)[2 * line + cx] = v; });
            }
        }
        return kEngineOk;
    });
}

int copyOrResample(const PlaneBuffer* source, PlaneBuffer* destination)
{
    if (!source || !destination)
        return kEngineCannotOpen;
    if (source->width() == destination->width() && source->height() == destination->height()) {
        destination->copyFrom(*source);
        return kEngineOk;
    }
    return resampleMosaic(*source, *destination);
}

} // namespace vize_moriva
