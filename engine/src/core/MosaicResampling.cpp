#include "engine/core/MosaicResampling.h"

#include <algorithm>
#include <cmath>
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

} // namespace

void resampleAxis(PlaneBuffer& destination, double offset, const PlaneBuffer& source, bool horizontal,
                  int32_t threadCount)
{
    const int32_t n = horizontal ? destination.width() : destination.height();
    const int32_t a = horizontal ? source.width() : source.height();
    const int32_t lines = horizontal ? destination.height() : destination.width();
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

    // Each line is copied once, reflected about its end samples, so that the
    // inner loop reads every tap without a test. Lines are independent:
    // bands of them go to the threads, each with a copy buffer of its own
    // made here, and every line comes out the same whoever computes it.
    const int32_t before = -lowest;
    const int32_t threads = std::clamp(threadCount, 1, lines);
    std::vector<std::vector<int32_t>> buffers(static_cast<size_t>(threads),
                                              std::vector<int32_t>(static_cast<size_t>(highest - lowest) + 1));
    auto band = [&](int32_t k) {
        int32_t* padded = buffers[static_cast<size_t>(k)].data();
        const int32_t firstLine = static_cast<int32_t>(int64_t{lines} * k / threads);
        const int32_t endLine = static_cast<int32_t>(int64_t{lines} * (k + 1) / threads);
        for (int32_t line = firstLine; line < endLine; ++line) {
            for (int32_t v = lowest; v <= highest; ++v) {
                const int32_t s = PlaneBuffer::reflect(v, a);
                padded[v + before] = horizontal ? source.row(line)[s] : *source.pixel(line, s);
            }
            for (int32_t i = 0; i < n; ++i) {
                const int32_t* w = &weights[static_cast<size_t>(i) * f];
                const int32_t* p = &padded[first[i] + before];
                int64_t acc = 0;
                for (int32_t j = 0; j < count[i]; ++j)
                    acc += int64_t{w[j]} * p[j];
                const int16_t sample = clipAccumulation(acc);
                if (horizontal)
                    destination.row(line)[i] = sample;
                else
                    *destination.pixel(line, i) = sample;
            }
        }
    };
    runOnThreads(threads, band);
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
        PlaneBuffer site, across, final;
        if (int code = site.allocate(sw, sh, 0))
            return code;
        if (int code = across.allocate(dw, sh, 0))
            return code;
        if (int code = final.allocate(dw, dh, 0))
            return code;

        // Sites in the order (0, 0), (0, 1), (1, 0), (1, 1): column, row.
        for (int32_t cx = 0; cx < 2; ++cx) {
            for (int32_t cy = 0; cy < 2; ++cy) {
                // A last odd column or row of the source belongs to no whole
                // cell and is left out.
                for (int32_t y = 0; y < sh; ++y) {
                    const int16_t* from = source.row(2 * y + cy) + cx;
                    int16_t* to = site.row(y);
                    for (int32_t x = 0; x < sw; ++x)
                        to[x] = from[2 * x];
                }
                resampleAxis(across, cx == 1 ? 0.75 : 0.25, site, true, threads);
                resampleAxis(final, cy == 1 ? 0.75 : 0.25, across, false, threads);
                for (int32_t y = 0; y < dh; ++y) {
                    const int16_t* from = final.row(y);
                    int16_t* to = destination.row(2 * y + cy) + cx;
                    for (int32_t x = 0; x < dw; ++x)
                        to[2 * x] = from[x];
                }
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
