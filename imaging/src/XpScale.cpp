/*
 * Resizes pixmaps with two scalers. The standard one has shortcuts for exact halves and thirds of
 * both sides and otherwise treats each direction by itself: averaging to shrink, cubic
 * interpolation to enlarge, replication from a single pixel. The Lanczos-3 one, for 8-bit samples,
 * uses a table of weights per direction. Both send their passes through Separable, width first,
 * with an intermediate image when both sides change. The entry points reach ScaleInto directly or
 * through ResizeInPlace; it checks the sizes, picks the scaler and turns memory exceptions into a
 * result code. Tables are built outside the bands, which must not throw.
 */
#include "imaging/XpScale.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>

#include "imaging/XpPixmapOps.h"

#include "XpParallel.h"
#include "XpSurface.h"

namespace {

// 65536 / 6 as the double the cubic weights are defined with.
constexpr double kSixthOf65536 = 10922.666666666666;
constexpr double kPi = 3.14159265358979323846;
constexpr double kThird = 0.3333333333333333;

// Samples per chunk of a vertical pass: the accumulators stay on the stack
// and in the first-level cache.
constexpr int32_t kChunk = 2048;

// Held as int64_t because it is multiplied by 65536 below: 65535 * 65536 = 4294901760 does not fit
// a signed 32-bit integer.
template <class T>
constexpr int64_t kMaxSample = std::numeric_limits<T>::max();

// Work estimate of a row for xpParallelBands.
constexpr int64_t RowSamples(int32_t width, int channels)
{
    return static_cast<int64_t>(width) * channels;
}

// ---------------------------------------------------------------------------
// Box, pair and replication passes.

template <class T, int C>
void Box2(const XpSurface& src, const XpSurface& dst)
{
    const int32_t w = dst.width;
    xpParallelBands(dst.height, RowSamples(w, C) * 4, [&](int32_t first, int32_t last) {
        for (int32_t y = first; y < last; ++y) {
            const T* a = src.Row<const T>(2 * y);
            const T* b = src.Row<const T>(2 * y + 1);
            T* d = dst.Row<T>(y);
            for (int32_t x = 0; x < w; ++x) {
                for (int c = 0; c < C; ++c) {
                    const int32_t l = 2 * x * C + c;
                    // Four 16-bit samples add up to at most 262140, so 32 bits are enough. The
                    // shift rounds down: 1 + 2 + 2 + 2 = 7 gives 1.
                    const uint32_t sum = uint32_t{a[l]} + a[l + C] + b[l] + b[l + C];
                    d[x * C + c] = static_cast<T>(sum >> 2);
                }
            }
        }
    });
}

// The same for thirds: nine samples give at most 589815, and the division rounds down.
// ScaleStandard calls this only when the source is exactly three times the destination both ways,
// so row 3y + 2 exists.
template <class T, int C>
void Box3(const XpSurface& src, const XpSurface& dst)
{
    const int32_t w = dst.width;
    xpParallelBands(dst.height, RowSamples(w, C) * 9, [&](int32_t first, int32_t last) {
        for (int32_t y = first; y < last; ++y) {
            const T* a = src.Row<const T>(3 * y);
            const T* b = src.Row<const T>(3 * y + 1);
            const T* e = src.Row<const T>(3 * y + 2);
            T* d = dst.Row<T>(y);
            for (int32_t x = 0; x < w; ++x) {
                for (int c = 0; c < C; ++c) {
                    const int32_t l = 3 * x * C + c;
                    const uint32_t sum = uint32_t{a[l]} + a[l + C] + a[l + 2 * C] + b[l] + b[l + C] + b[l + 2 * C] +
                                         e[l] + e[l + C] + e[l + 2 * C];
                    d[x * C + c] = static_cast<T>(sum / 9);
                }
            }
        }
    });
}

// Halves the width only; source and destination have the same height. Each pair is averaged
// rounding down, so 3 and 4 give 3.
template <class T, int C>
void PairH(const XpSurface& src, const XpSurface& dst)
{
    const int32_t w = dst.width;
    xpParallelBands(src.height, RowSamples(w, C) * 2, [&](int32_t first, int32_t last) {
        for (int32_t y = first; y < last; ++y) {
            const T* s = src.Row<const T>(y);
            T* d = dst.Row<T>(y);
            for (int32_t x = 0; x < w; ++x) {
                for (int c = 0; c < C; ++c) {
                    const int32_t l = 2 * x * C + c;
                    d[x * C + c] = static_cast<T>((uint32_t{s[l]} + s[l + C]) >> 1);
                }
            }
        }
    });
}

// Halves the height only. Neighbouring samples of a row do not interact, so the row is treated as
// one run of width x C samples, whatever their channel.
template <class T, int C>
void PairV(const XpSurface& src, const XpSurface& dst)
{
    const int32_t n = dst.width * C;
    xpParallelBands(dst.height, int64_t{n} * 2, [&](int32_t first, int32_t last) {
        for (int32_t y = first; y < last; ++y) {
            const T* a = src.Row<const T>(2 * y);
            const T* b = src.Row<const T>(2 * y + 1);
            T* d = dst.Row<T>(y);
            for (int32_t i = 0; i < n; ++i)
                d[i] = static_cast<T>((uint32_t{a[i]} + b[i]) >> 1);
        }
    });
}

// Spreads the one pixel of a source row over the whole output row. This covers a source one pixel
// wide, for which the cubic table has no second pixel to interpolate to.
template <class T, int C>
void ReplicateH(const XpSurface& src, const XpSurface& dst)
{
    const int32_t w = dst.width;
    xpParallelBands(src.height, RowSamples(w, C), [&](int32_t first, int32_t last) {
        for (int32_t y = first; y < last; ++y) {
            const T* s = src.Row<const T>(y);
            T* d = dst.Row<T>(y);
            for (int32_t x = 0; x < w; ++x)
                for (int c = 0; c < C; ++c)
                    d[x * C + c] = s[c];
        }
    });
}

template <class T, int C>
void ReplicateV(const XpSurface& src, const XpSurface& dst)
{
    const size_t bytes = static_cast<size_t>(dst.width) * C * sizeof(T);
    xpParallelBands(dst.height, static_cast<int64_t>(bytes), [&](int32_t first, int32_t last) {
        for (int32_t y = first; y < last; ++y)
            std::memcpy(dst.Row<T>(y), src.Row<const T>(0), bytes);
    });
}

template <class T, int C>
void CopyRows(const XpSurface& src, const XpSurface& dst)
{
    // Copies row by row with the bytes of the pixels alone, since the strides of the two surfaces
    // may differ.
    const size_t bytes = static_cast<size_t>(dst.width) * C * sizeof(T);
    xpParallelBands(dst.height, static_cast<int64_t>(bytes), [&](int32_t first, int32_t last) {
        for (int32_t y = first; y < last; ++y)
            std::memcpy(dst.Row<T>(y), src.Row<const T>(y), bytes);
    });
}

// ---------------------------------------------------------------------------
// Area averaging. A line of S source pixels and D destination pixels
// (S > D) is cut into L = S * D / gcd(S, D) units: u per source pixel, v per
// destination pixel. Each destination pixel sums its v units of source and
// multiplies by R = floor(2^32 / v), keeping the upper 32 bits. Because R is
// rounded down, an area of equal samples can come out one less than the
// sample.
//
// A destination pixel covers a run of whole source pixels (weight u each),
// possibly preceded by the rest of a pixel it shares with its left
// neighbour and followed by the part of one it shares with its right
// neighbour. The run is summed with additions only and multiplied by u
// once.

uint32_t Gcd(uint32_t a, uint32_t b)
{
    // BuildAreaTable divides by the result, so it needs a destination length of at least 1, which
    // ScaleInto ensures.
    if (b == 0)
        return 0;
    while (b != 0) {
        uint32_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// The source pixels that make up one destination pixel. headWeight + count x u + tailWeight equals
// v, which keeps the weighted sum within v times the largest sample.
struct AreaSpan {
    int32_t head;        // the pixel shared with the left neighbour
    int32_t run;         // first whole pixel
    int32_t count;       // number of whole pixels
    int32_t tail;        // the pixel shared with the right neighbour
    uint32_t headWeight; // units of head, 0 when there is none
    uint32_t tailWeight; // units of tail, 0 when there is none
};

struct AreaTable {
    std::vector<AreaSpan> spans;      // one per destination pixel
    uint64_t unitsPerSource = 0;      // u
    uint64_t unitsPerDestination = 0; // v
    uint64_t reciprocal = 0;          // floor(2^32 / v)
    int32_t longestRun = 0;
};

// Used for S > D. For S = 5 and D = 2, u is 2 and v is 5: the first destination pixel takes source
// pixels 0 and 1 whole and 1 unit of pixel 2; the second takes the other unit of pixel 2 and then
// pixels 3 and 4 whole.
void BuildAreaTable(int32_t S, int32_t D, AreaTable& t)
{
    const uint32_t q = Gcd(static_cast<uint32_t>(S), static_cast<uint32_t>(D));
    const uint64_t u = static_cast<uint32_t>(D) / q;
    const uint64_t v = static_cast<uint32_t>(S) / q;
    t.unitsPerSource = u;
    t.unitsPerDestination = v;
    // v is at least 2 when the line shrinks, so the reciprocal is at most 2^31 and its product
    // with a 32-bit sum fits 64 bits.
    t.reciprocal = (uint64_t{1} << 32) / v;
    t.spans.resize(D);

    // Walk the line with c, the units of the current source pixel p that
    // the previous destination pixel left over. The units add up exactly,
    // so the last destination pixel ends with the last source pixel. Indices
    // of absent head or tail pixels are kept inside the line (weight 0).
    uint64_t c = 0;
    int32_t p = 0;
    for (int32_t j = 0; j < D; ++j) {
        AreaSpan& span = t.spans[j];
        span.head = p;
        span.headWeight = 0;
        // c units of pixel p are still unused; they become the head, and p moves on to the first
        // whole pixel.
        if (c > 0) {
            span.headWeight = static_cast<uint32_t>(c);
            ++p;
        }
        span.run = std::min(p, S - 1);
        span.count = 0;
        while (c + u <= v) {
            ++span.count;
            ++p;
            c += u;
        }
        span.tail = std::min(p, S - 1);
        span.tailWeight = 0;
        // The units still missing are taken from pixel p. Adding u here and subtracting v below
        // leaves in c what remains of that pixel, and p stays put because the next destination
        // pixel starts with the rest. c has reached at least v by then, so the unsigned
        // subtraction cannot wrap.
        if (c < v) {
            span.tailWeight = static_cast<uint32_t>(v - c);
            c += u;
        }
        c -= v;
        t.longestRun = std::max(t.longestRun, span.count);
    }
}

// Multiplies by the rounded-down reciprocal in place of dividing by v. With v = 5 the reciprocal
// is 858993459, and five units of samples equal to 100 sum to 500, which comes out as 99. The
// result cannot exceed the largest sample, so callers cast it without a clamp.
inline uint32_t AreaResult(uint32_t sum, uint64_t reciprocal)
{
    return static_cast<uint32_t>((uint64_t{sum} * reciprocal) >> 32);
}

inline uint32_t AreaResult(uint64_t sum, uint64_t reciprocal)
{
    return static_cast<uint32_t>((static_cast<unsigned __int128>(sum) * reciprocal) >> 32);
}

// Acc must hold v times the largest sample; WidthPass picks it. The bands split the rows, so the
// table is shared between threads and only read.
template <class T, int C, class Acc>
void AreaH(const XpSurface& src, const XpSurface& dst, const AreaTable& t)
{
    const int32_t w = dst.width;
    const Acc u = static_cast<Acc>(t.unitsPerSource);
    const uint64_t R = t.reciprocal;
    xpParallelBands(src.height, RowSamples(src.width, C), [&](int32_t first, int32_t last) {
        for (int32_t y = first; y < last; ++y) {
            const T* s = src.Row<const T>(y);
            T* d = dst.Row<T>(y);
            for (int32_t x = 0; x < w; ++x) {
                const AreaSpan& span = t.spans[x];
                const T* run = s + static_cast<ptrdiff_t>(span.run) * C;
                Acc sum[C] = {};
                for (int32_t k = 0; k < span.count; ++k)
                    for (int c = 0; c < C; ++c)
                        sum[c] += run[k * C + c];
                const T* head = s + static_cast<ptrdiff_t>(span.head) * C;
                const T* tail = s + static_cast<ptrdiff_t>(span.tail) * C;
                for (int c = 0; c < C; ++c) {
                    const Acc a = u * sum[c] + static_cast<Acc>(span.headWeight) * head[c] +
                                  static_cast<Acc>(span.tailWeight) * tail[c];
                    d[x * C + c] = static_cast<T>(AreaResult(a, R));
                }
            }
        }
    });
}

// The same for 8-bit samples four to a pixel (BGRA): each pixel is read as
// one 32-bit word and its bytes summed two at a time in 16-bit lanes, which
// hold the sum of up to 256 pixels.
template <class Acc>
void AreaHBgra(const XpSurface& src, const XpSurface& dst, const AreaTable& t)
{
    const int32_t w = dst.width;
    const Acc u = static_cast<Acc>(t.unitsPerSource);
    const uint64_t R = t.reciprocal;
    xpParallelBands(src.height, RowSamples(src.width, 4), [&](int32_t first, int32_t last) {
        for (int32_t y = first; y < last; ++y) {
            const uint8_t* s = src.Row<const uint8_t>(y);
            uint8_t* d = dst.Row<uint8_t>(y);
            for (int32_t x = 0; x < w; ++x) {
                const AreaSpan& span = t.spans[x];
                const uint8_t* run = s + static_cast<ptrdiff_t>(span.run) * 4;
                Acc sum[4] = {};
                // Blocks of 256 pixels keep a lane at 256 * 255 = 65280 at most, below the 65536
                // where it would carry into its neighbour.
                for (int32_t k0 = 0; k0 < span.count; k0 += 256) {
                    const int32_t k1 = std::min(span.count, k0 + 256);
                    uint32_t even = 0, odd = 0;
                    for (int32_t k = k0; k < k1; ++k) {
                        uint32_t pixel;
                        std::memcpy(&pixel, run + 4 * k, 4);
                        even += pixel & 0x00FF00FFu;
                        odd += (pixel >> 8) & 0x00FF00FFu;
                    }
                    // On a little-endian machine the even word carries bytes 0 and 2 of the pixel
                    // and the odd word bytes 1 and 3, so the sums land in memory order, as the
                    // head and tail terms below expect.
                    sum[0] += even & 0xFFFFu;
                    sum[1] += odd & 0xFFFFu;
                    sum[2] += even >> 16;
                    sum[3] += odd >> 16;
                }
                const uint8_t* head = s + static_cast<ptrdiff_t>(span.head) * 4;
                const uint8_t* tail = s + static_cast<ptrdiff_t>(span.tail) * 4;
                for (int c = 0; c < 4; ++c) {
                    const Acc a = u * sum[c] + static_cast<Acc>(span.headWeight) * head[c] +
                                  static_cast<Acc>(span.tailWeight) * tail[c];
                    d[x * 4 + c] = static_cast<uint8_t>(AreaResult(a, R));
                }
            }
        }
    });
}

// The vertical counterpart of AreaH. It adds whole rows into one accumulator per sample instead of
// walking down columns, which reads memory in order.
template <class T, int C, class Acc>
void AreaV(const XpSurface& src, const XpSurface& dst, const AreaTable& t)
{
    const int32_t n = dst.width * C;
    const Acc u = static_cast<Acc>(t.unitsPerSource);
    const uint64_t R = t.reciprocal;
    xpParallelBands(dst.height, int64_t{n} * (t.longestRun + 2), [&](int32_t first, int32_t last) {
        Acc acc[kChunk];
        for (int32_t y = first; y < last; ++y) {
            const AreaSpan& span = t.spans[y];
            const Acc headWeight = span.headWeight;
            const Acc tailWeight = span.tailWeight;
            T* d = dst.Row<T>(y);
            // A row is handled in slices that fit acc: 1000 BGRA pixels are 4000 samples, done as
            // 2048 and then 1952.
            for (int32_t i0 = 0; i0 < n; i0 += kChunk) {
                const int32_t m = std::min(kChunk, n - i0);
                std::fill_n(acc, m, Acc{0});
                for (int32_t k = 0; k < span.count; ++k) {
                    const T* s = src.Row<const T>(span.run + k) + i0;
                    for (int32_t i = 0; i < m; ++i)
                        acc[i] += s[i];
                }
                const T* head = src.Row<const T>(span.head) + i0;
                const T* tail = src.Row<const T>(span.tail) + i0;
                for (int32_t i = 0; i < m; ++i) {
                    const Acc a = u * acc[i] + headWeight * head[i] + tailWeight * tail[i];
                    d[i0 + i] = static_cast<T>(AreaResult(a, R));
                }
            }
        }
    });
}

// ---------------------------------------------------------------------------
// Cubic interpolation for enlarging (source S >= 2, destination D > S).
// Position j lies at x = j (S - 1) / (D - 1). The positions with i < 1 and
// S - 2 <= i < S - 1 are interpolated linearly, those between with the
// four-point weights, and the last position (x = S - 1) copies the last
// source pixel.

struct CubicTable {
    std::vector<int32_t> index;    // integer part of x
    std::vector<double> fraction;  // fractional part of x
    std::vector<int32_t> weights;  // four per position
    int32_t linearEnd = 0;         // [0, linearEnd): linear
    int32_t cubicEnd = 0;          // [linearEnd, cubicEnd): cubic
    int32_t copyStart = 0;         // [cubicEnd, copyStart): linear; then copies
};

// For S = 4 and D = 7, x advances by 0.5 and the indices are 0 0 1 1 2 2 3, so linearEnd is 2,
// cubicEnd 4 and copyStart 6. With S = 2 the cubic range is empty. D must be above 1, as D - 1 is
// a divisor.
void BuildCubicTable(int32_t S, int32_t D, CubicTable& t)
{
    t.index.resize(D);
    t.fraction.resize(D);
    t.weights.resize(static_cast<size_t>(D) * 4);
    for (int32_t j = 0; j < D; ++j) {
        // Multiplying before dividing makes the last x exactly S - 1 as long as the product stays
        // below 2^53, so the last index lands on the last source pixel.
        const double x = static_cast<double>(j) * (S - 1) / (D - 1);
        const int32_t i = static_cast<int32_t>(x);
        t.index[j] = i;
        t.fraction[j] = x - i;
        xpCubicWeights(t.fraction[j], &t.weights[static_cast<size_t>(j) * 4]);
    }
    // The indices do not decrease, so three scans are enough to find the ranges. These keep reads
    // inside the line: cubic positions read index - 1 to index + 2, which is S - 1 at most, and
    // linear ones read index and index + 1.
    int32_t j = 0;
    while (j < D && t.index[j] < 1)
        ++j;
    t.linearEnd = j;
    while (j < D && t.index[j] < S - 2)
        ++j;
    t.cubicEnd = j;
    while (j < D && t.index[j] < S - 1)
        ++j;
    t.copyStart = j;
}

// The added half rounds to nearest: 10 and 20 at f = 0.25 give 7.5 + 5 + 0.5 = 13. The result lies
// between a and b, so it needs no clamp.
template <class T>
inline T Linear(T a, T b, double f)
{
    return static_cast<T>(static_cast<double>(a) * (1.0 - f) + static_cast<double>(b) * f + 0.5);
}

// The outer cubic weights are zero or negative, so a sum can fall below 0 or rise above the top
// sample. Clamping before the shift keeps the cast from wrapping.
template <class T, class Acc>
inline T CubicResult(Acc sum)
{
    constexpr Acc kTop = static_cast<Acc>(kMaxSample<T> * 65536);
    sum = sum < 0 ? 0 : sum > kTop ? kTop : sum;
    return static_cast<T>(sum >> 16);
}

// Cubic sums of 8-bit samples stay far inside 32 bits; 16-bit ones need 64.
template <class T>
using CubicAcc = std::conditional_t<sizeof(T) == 1, int32_t, int64_t>;

template <class T, int C>
void CubicH(const XpSurface& src, const XpSurface& dst, const CubicTable& t)
{
    using Acc = CubicAcc<T>;
    const int32_t w = dst.width;
    const int32_t last = src.width - 1;
    xpParallelBands(src.height, RowSamples(w, C) * 4, [&](int32_t firstRow, int32_t lastRow) {
        for (int32_t y = firstRow; y < lastRow; ++y) {
            const T* s = src.Row<const T>(y);
            T* d = dst.Row<T>(y);
            auto linear = [&](int32_t j) {
                const T* p = s + static_cast<ptrdiff_t>(t.index[j]) * C;
                for (int c = 0; c < C; ++c)
                    d[j * C + c] = Linear<T>(p[c], p[C + c], t.fraction[j]);
            };
            for (int32_t j = 0; j < t.linearEnd; ++j)
                linear(j);
            for (int32_t j = t.linearEnd; j < t.cubicEnd; ++j) {
                const T* p = s + static_cast<ptrdiff_t>(t.index[j] - 1) * C;
                const int32_t* wt = &t.weights[static_cast<size_t>(j) * 4];
                for (int c = 0; c < C; ++c) {
                    const Acc sum = static_cast<Acc>(p[c]) * wt[0] + static_cast<Acc>(p[C + c]) * wt[1] +
                                    static_cast<Acc>(p[2 * C + c]) * wt[2] + static_cast<Acc>(p[3 * C + c]) * wt[3] +
                                    32768;
                    d[j * C + c] = CubicResult<T>(sum);
                }
            }
            for (int32_t j = t.cubicEnd; j < t.copyStart; ++j)
                linear(j);
            for (int32_t j = t.copyStart; j < w; ++j)
                for (int c = 0; c < C; ++c)
                    d[j * C + c] = s[last * C + c];
        }
    });
}

// The vertical counterpart of CubicH. A whole output row uses a single formula, so the range is
// tested once per row and not per sample.
template <class T, int C>
void CubicV(const XpSurface& src, const XpSurface& dst, const CubicTable& t)
{
    using Acc = CubicAcc<T>;
    const int32_t n = dst.width * C;
    const int32_t last = src.height - 1;
    xpParallelBands(dst.height, int64_t{n} * 4, [&](int32_t firstRow, int32_t lastRow) {
        for (int32_t j = firstRow; j < lastRow; ++j) {
            T* d = dst.Row<T>(j);
            const int32_t i = t.index[j];
            // Tested first, because j >= cubicEnd also holds for the copied rows, where row i + 1
            // would lie outside the source.
            if (j >= t.copyStart) {
                std::memcpy(d, src.Row<const T>(last), static_cast<size_t>(n) * sizeof(T));
            } else if (j < t.linearEnd || j >= t.cubicEnd) {
                const T* a = src.Row<const T>(i);
                const T* b = src.Row<const T>(i + 1);
                const double f = t.fraction[j];
                for (int32_t k = 0; k < n; ++k)
                    d[k] = Linear<T>(a[k], b[k], f);
            } else {
                const T* r0 = src.Row<const T>(i - 1);
                const T* r1 = src.Row<const T>(i);
                const T* r2 = src.Row<const T>(i + 1);
                const T* r3 = src.Row<const T>(i + 2);
                const int32_t* wt = &t.weights[static_cast<size_t>(j) * 4];
                const Acc w0 = wt[0], w1 = wt[1], w2 = wt[2], w3 = wt[3];
                for (int32_t k = 0; k < n; ++k) {
                    const Acc sum = w0 * r0[k] + w1 * r1[k] + w2 * r2[k] + w3 * r3[k] + 32768;
                    d[k] = CubicResult<T>(sum);
                }
            }
        }
    });
}

// ---------------------------------------------------------------------------
// The standard scaler.

template <class T, int C>
void WidthPass(const XpSurface& src, const XpSurface& dst)
{
    // The pass is picked by the ratio of the widths. The exact half comes before the general
    // shrink, and it is compared in 64 bits so that 2 * D cannot overflow.
    const int32_t S = src.width;
    const int32_t D = dst.width;
    if (S == D) {
        CopyRows<T, C>(src, dst);
    } else if (static_cast<int64_t>(S) == 2 * static_cast<int64_t>(D)) {
        PairH<T, C>(src, dst);
    } else if (S > D) {
        AreaTable table;
        BuildAreaTable(S, D, table);
        // v times the largest sample bounds each weighted sum. 32-bit accumulators serve while v
        // is at most 16843009 for 8-bit samples or 65537 for 16-bit ones.
        const bool narrow = table.unitsPerDestination * kMaxSample<T> <= UINT32_MAX;
        if constexpr (sizeof(T) == 1 && C == 4) {
            if (narrow)
                AreaHBgra<uint32_t>(src, dst, table);
            else
                AreaHBgra<uint64_t>(src, dst, table);
        } else if (narrow) {
            AreaH<T, C, uint32_t>(src, dst, table);
        } else {
            AreaH<T, C, uint64_t>(src, dst, table);
        }
    } else if (S == 1) {
        ReplicateH<T, C>(src, dst);
    } else {
        CubicTable table;
        BuildCubicTable(S, D, table);
        CubicH<T, C>(src, dst, table);
    }
}

// The same choice as in WidthPass, made by the heights. src may be the intermediate image, which
// already has the final width.
template <class T, int C>
void HeightPass(const XpSurface& src, const XpSurface& dst)
{
    const int32_t S = src.height;
    const int32_t D = dst.height;
    if (S == D) {
        CopyRows<T, C>(src, dst);
    } else if (static_cast<int64_t>(S) == 2 * static_cast<int64_t>(D)) {
        PairV<T, C>(src, dst);
    } else if (S > D) {
        AreaTable table;
        BuildAreaTable(S, D, table);
        if (table.unitsPerDestination * kMaxSample<T> <= UINT32_MAX)
            AreaV<T, C, uint32_t>(src, dst, table);
        else
            AreaV<T, C, uint64_t>(src, dst, table);
    } else if (S == 1) {
        ReplicateV<T, C>(src, dst);
    } else {
        CubicTable table;
        BuildCubicTable(S, D, table);
        CubicV<T, C>(src, dst, table);
    }
}

// The intermediate image of a separable scaler: the new width, the old
// height, rows packed.
template <class T, int C>
XpResult AllocateIntermediate(int32_t width, int32_t height, XpPixelBlockPtr& block, XpSurface& surface)
{
    // Computed in 64 bits, since the size of the whole image can pass 32 bits. The surface merely
    // points into the block, so the block must outlive it.
    const uint64_t stride = static_cast<uint64_t>(width) * C * sizeof(T);
    block.reset(static_cast<uint8_t*>(xpAllocatePixelBlock(stride * static_cast<uint64_t>(height))));
    if (!block)
        return XP_E_OUT_OF_MEMORY;
    surface = XpSurface{block.get(), width, height, static_cast<ptrdiff_t>(stride)};
    return XP_OK;
}

// Separable scaling: the width pass writes straight into the destination
// when the height stays, the height pass reads straight from the source
// when the width stays; otherwise through an intermediate.
template <class T, int C, class WidthFn, class HeightFn>
XpResult Separable(const XpSurface& src, const XpSurface& dst, WidthFn widthPass, HeightFn heightPass)
{
    if (src.height == dst.height) {
        widthPass(src, dst);
        return XP_OK;
    }
    if (src.width == dst.width) {
        heightPass(src, dst);
        return XP_OK;
    }
    XpPixelBlockPtr block;
    XpSurface tmp;
    XpResult r = AllocateIntermediate<T, C>(dst.width, src.height, block, tmp);
    if (r != XP_OK)
        return r;
    // Going from 4000 x 3000 to 1000 x 500, the intermediate is 1000 x 3000, and the height pass
    // then handles rows of 1000 pixels.
    widthPass(src, tmp);
    heightPass(tmp, dst);
    return XP_OK;
}

// The exact 2:1 and 3:1 cases come before the separable passes because a box rounds once while two
// passes round twice. For the rows 1, 2 and 2, 3 Box2 gives 8 >> 2 = 2, while averaging pairs
// gives 1 and 2, and then 1.
template <class T, int C>
XpResult ScaleStandard(const XpSurface& src, const XpSurface& dst)
{
    const int64_t W = src.width, H = src.height, w = dst.width, h = dst.height;
    if (W == 2 * w && H == 2 * h) {
        Box2<T, C>(src, dst);
        return XP_OK;
    }
    if (W == 3 * w && H == 3 * h) {
        Box3<T, C>(src, dst);
        return XP_OK;
    }
    return Separable<T, C>(src, dst, WidthPass<T, C>, HeightPass<T, C>);
}

// ---------------------------------------------------------------------------
// Lanczos-3 passes (8-bit samples).

template <int C>
void LanczosH(const XpSurface& src, const XpSurface& dst, const XpResampleTable& t)
{
    const int32_t w = dst.width;
    const int32_t taps = t.GetTaps();
    xpParallelBands(src.height, RowSamples(w, C) * taps, [&](int32_t first, int32_t last) {
        for (int32_t y = first; y < last; ++y) {
            const uint8_t* s = src.Row<const uint8_t>(y);
            uint8_t* d = dst.Row<uint8_t>(y);
            for (int32_t x = 0; x < w; ++x) {
                const int32_t* idx = t.GetIndices(x);
                const int32_t* wt = t.GetWeights(x);
                // Starts at 32768, half of the 65536 that stands for 1.0, so the shift rounds to
                // nearest. The kernel has negative lobes, so the sum can leave the range 0 to 255
                // and the byte is clamped.
                int32_t acc[C];
                for (int c = 0; c < C; ++c)
                    acc[c] = 32768;
                for (int32_t k = 0; k < taps; ++k) {
                    const uint8_t* p = s + static_cast<ptrdiff_t>(idx[k]) * C;
                    for (int c = 0; c < C; ++c)
                        acc[c] += wt[k] * p[c];
                }
                for (int c = 0; c < C; ++c)
                    d[x * C + c] = xpClampByte(acc[c] >> 16);
            }
        }
    });
}

// The vertical counterpart of LanczosH, with the slices and row-wise accumulation of AreaV. The
// taps of a slice are added up before its result is written.
template <int C>
void LanczosV(const XpSurface& src, const XpSurface& dst, const XpResampleTable& t)
{
    const int32_t n = dst.width * C;
    const int32_t taps = t.GetTaps();
    xpParallelBands(dst.height, int64_t{n} * taps, [&](int32_t first, int32_t last) {
        int32_t acc[kChunk];
        for (int32_t y = first; y < last; ++y) {
            uint8_t* d = dst.Row<uint8_t>(y);
            const int32_t* idx = t.GetIndices(y);
            const int32_t* wt = t.GetWeights(y);
            for (int32_t i0 = 0; i0 < n; i0 += kChunk) {
                const int32_t m = std::min(kChunk, n - i0);
                for (int32_t i = 0; i < m; ++i)
                    acc[i] = 32768;
                for (int32_t k = 0; k < taps; ++k) {
                    const uint8_t* s = src.Row<const uint8_t>(idx[k]) + i0;
                    const int32_t wk = wt[k];
                    for (int32_t i = 0; i < m; ++i)
                        acc[i] += wk * s[i];
                }
                for (int32_t i = 0; i < m; ++i)
                    d[i0 + i] = xpClampByte(acc[i] >> 16);
            }
        }
    });
}

// A table is built only for a direction that changes; Separable leaves out the pass of the other
// one, so the empty table goes unread. Both are built before a pixel is written, so a failed build
// leaves the destination untouched.
template <int C>
XpResult ScaleLanczos3(const XpSurface& src, const XpSurface& dst)
{
    XpResampleTable widthTable;
    XpResampleTable heightTable;
    XpResult r = XP_OK;
    if (src.width != dst.width && (r = widthTable.Build(src.width, dst.width)) != XP_OK)
        return r;
    if (src.height != dst.height && (r = heightTable.Build(src.height, dst.height)) != XP_OK)
        return r;
    return Separable<uint8_t, C>(
        src, dst, [&](const XpSurface& s, const XpSurface& d) { LanczosH<C>(s, d, widthTable); },
        [&](const XpSurface& s, const XpSurface& d) { LanczosV<C>(s, d, heightTable); });
}

// ---------------------------------------------------------------------------
// Public entry points.

enum class Scaler { Standard, Lanczos3 };

// Common path of the entry points. The destination's current size is the target size; it is not
// reallocated here.
template <class Pixmap>
XpResult ScaleInto(Pixmap& destination, const Pixmap& source, Scaler scaler)
{
    using T = typename Pixmap::Sample;
    constexpr int C = Pixmap::Pixel::kSamplesPerPixel;

    if (!source.GetData())
        return XP_E_FAIL;
    // Equal sizes need no scaler, so the pixel data is copied as one block; a pixmap scaled into
    // itself is already done.
    if (destination.GetWidth() == source.GetWidth() && destination.GetHeight() == source.GetHeight()) {
        if (&destination != &source && destination.GetData())
            std::memcpy(destination.GetData(), source.GetData(), std::min(destination.GetSize(), source.GetSize()));
        return XP_OK;
    }
    if (destination.GetWidth() <= 0 || destination.GetHeight() <= 0 || !destination.GetData())
        return XP_E_FAIL;
    if (source.GetWidth() <= 0 || source.GetHeight() <= 0)
        return XP_E_FAIL; // nothing to scale from

    const XpSurface src = xpSurfaceOf(source);
    const XpSurface dst = xpSurfaceOf(destination);
    // The weight tables are vectors, whose resize may throw bad_alloc or length_error; both become
    // a result code here.
    try {
        // The Lanczos passes take 8-bit samples only, so this branch is compiled out for 16-bit
        // pixmaps.
        if constexpr (sizeof(T) == 1) {
            if (scaler == Scaler::Lanczos3)
                return ScaleLanczos3<C>(src, dst);
        }
        return ScaleStandard<T, C>(src, dst);
    } catch (const std::bad_alloc&) {
        return XP_E_OUT_OF_MEMORY;
    } catch (const std::length_error&) {
        return XP_E_OUT_OF_MEMORY;
    }
}

// Scales into a new pixmap and swaps it in, so that a failure leaves the
// pixmap as it was.
template <class Pixmap>
XpResult ResizeInPlace(Pixmap& pixmap, int32_t width, int32_t height, Scaler scaler)
{
    if (!pixmap.GetData())
        return XP_E_FAIL;
    if (width == pixmap.GetWidth() && height == pixmap.GetHeight())
        return XP_OK;
    if (width <= 0 || height <= 0)
        return XP_E_FAIL;
    Pixmap result;
    XpResult r = result.Allocate(width, height);
    if (r != XP_OK)
        return r;
    r = ScaleInto(result, pixmap, scaler);
    if (r != XP_OK)
        return r;
    pixmap.Swap(result);
    return XP_OK;
}

} // namespace

// The overloads differ in the pixmap class alone: the templates take the sample type and the
// channel count from it.
XpResult xpResizePixmap(XpPixmapBgra& pixmap, int32_t width, int32_t height)
{
    return ResizeInPlace(pixmap, width, height, Scaler::Standard);
}

XpResult xpResizePixmap(XpPixmapBgraBitmap& pixmap, int32_t width, int32_t height)
{
    return ResizeInPlace(pixmap, width, height, Scaler::Standard);
}

XpResult xpResizePixmap(XpPixmapRgb8& pixmap, int32_t width, int32_t height)
{
    return ResizeInPlace(pixmap, width, height, Scaler::Standard);
}

XpResult xpResizePixmap(XpPixmapRgb16& pixmap, int32_t width, int32_t height)
{
    return ResizeInPlace(pixmap, width, height, Scaler::Standard);
}

XpResult xpScalePixmapInto(XpPixmapBgra& destination, const XpPixmapBgra& source)
{
    return ScaleInto(destination, source, Scaler::Standard);
}

XpResult xpScalePixmapInto(XpPixmapBgraBitmap& destination, const XpPixmapBgraBitmap& source)
{
    return ScaleInto(destination, source, Scaler::Standard);
}

XpResult xpScalePixmapInto(XpPixmapRgb8& destination, const XpPixmapRgb8& source)
{
    return ScaleInto(destination, source, Scaler::Standard);
}

XpResult xpScalePixmapInto(XpPixmapRgb16& destination, const XpPixmapRgb16& source)
{
    return ScaleInto(destination, source, Scaler::Standard);
}

XpResult xpResizePixmapLanczos3(XpPixmapBgra& pixmap, int32_t width, int32_t height)
{
    return ResizeInPlace(pixmap, width, height, Scaler::Lanczos3);
}

XpResult xpScalePixmapIntoLanczos3(XpPixmapBgra& destination, const XpPixmapBgra& source)
{
    return ScaleInto(destination, source, Scaler::Lanczos3);
}

// Computes sinc(x) * sinc(x / 3), cut to 0 from |x| = 3 on. At x = 1.5 the sines are -1 and 1 and
// the divisor is about 7.40, so the value is about -0.135.
double xpLanczos3(double x)
{
    const double ax = std::fabs(x);
    // At 0 the quotient below would be 0 / 0; its limit is 1.
    if (ax < 2.220446e-16)
        return 1.0;
    if (ax >= 3.0)
        return 0.0;
    const double px = kPi * x;
    return std::sin(px) * std::sin(px * kThird) / (px * px * kThird);
}

// t is the fraction from 0 up to 1, and 65536 stands for 1.0. t = 0 gives 0, 65536, 0, 0. Since
// each weight is rounded by itself, the sum may miss 65536 slightly: t = 0.5 gives -4095, 36864,
// 36864, -4095, which add up to 65538.
void xpCubicWeights(double t, int32_t weights[4])
{
    // Four-point Lagrange weights for the pixels at -1, 0, 1, 2 relative to
    // the integer part; each conversion truncates.
    weights[0] = static_cast<int32_t>(0.5 - (t - 2) * (t - 1) * t * kSixthOf65536);
    weights[1] = static_cast<int32_t>((t - 2) * (t - 1) * (t + 1) * 32768 + 0.5);
    weights[2] = static_cast<int32_t>(0.5 - (t - 2) * t * (t + 1) * 32768);
    weights[3] = static_cast<int32_t>((t - 1) * t * (t + 1) * kSixthOf65536 + 0.5);
}

// Stores, for each destination pixel, a row of source indices and a row of weights, both taps
// long. Length and taps are zeroed first and set only after the loops, so a failed build reads as
// an empty table.
XpResult XpResampleTable::Build(int32_t sourceLength, int32_t destinationLength)
{
    m_length = 0;
    m_taps = 0;
    m_indices.clear();
    m_weights.clear();
    if (sourceLength < 1 || destinationLength < 1)
        return XP_E_INVALID_ARG;

    const int64_t S = sourceLength;
    const int64_t D = destinationLength;
    const bool reducing = S > D;
    // Enlarging uses 6 source pixels, three on each side. Reducing covers 6 destination pixels,
    // which is 6 S / D source pixels rounded up: S = 7 and D = 4 give (4 + 42 - 1) / 4 = 11.
    const int64_t taps = reducing ? (D + 6 * S - 1) / D : 6;
    try {
        m_indices.resize(static_cast<size_t>(taps * D));
        m_weights.resize(static_cast<size_t>(taps * D));
        std::vector<double> kernel(static_cast<size_t>(taps));
        for (int64_t i = 0; i < D; ++i) {
            int32_t* index = &m_indices[static_cast<size_t>(i * taps)];
            int32_t* weight = &m_weights[static_cast<size_t>(i * taps)];
            double sum = 0;
            if (reducing) {
                // Kernel arguments in destination pixels: the kernel is
                // stretched over the source.
                const int64_t first = static_cast<int64_t>(std::floor((i - 2.5) * S * (1.0 / D) + 0.5));
                for (int64_t k = 0; k < taps; ++k) {
                    const int64_t p = first + k;
                    // Only the index is clamped. The kernel uses the unclamped p, so positions
                    // beyond the line count as repeats of the edge pixel.
                    index[k] = static_cast<int32_t>(std::clamp<int64_t>(p, 0, S - 1));
                    kernel[k] = xpLanczos3((p + 0.5) * D * (1.0 / S) - (i + 0.5));
                    sum += kernel[k];
                }
            } else {
                // c is the centre of the destination pixel in source coordinates. For S = 4, D = 8
                // and i = 0 it is 0.25, so first is floor(-2.25) = -3 and the kernel arguments run
                // from -2.75 to 2.25.
                const double c = (i + 0.5) * S * (1.0 / D);
                const int64_t first = static_cast<int64_t>(std::floor(c - 2.5));
                for (int64_t k = 0; k < taps; ++k) {
                    index[k] = static_cast<int32_t>(std::clamp<int64_t>(first + k, 0, S - 1));
                    kernel[k] = xpLanczos3(first + 0.5 - c + k);
                    sum += kernel[k];
                }
            }
            // Normalised to 1.0 = 65536, converted with the thread's
            // rounding mode (truncation in these programs).
            const double scale = sum != 0 ? 1.0 / sum : 0.0;
            // Dividing by the sum is needed because the sampled kernel does not add up to a fixed
            // value, least of all when reducing, where the sum grows with S / D.
            for (int64_t k = 0; k < taps; ++k)
                weight[k] = static_cast<int32_t>(std::lrint(scale * kernel[k] * 65536));
        }
    } catch (const std::bad_alloc&) {
        m_indices = {};
        m_weights = {};
        return XP_E_OUT_OF_MEMORY;
    } catch (const std::length_error&) {
        m_indices = {};
        m_weights = {};
        return XP_E_OUT_OF_MEMORY;
    }
    m_length = destinationLength;
    m_taps = static_cast<int32_t>(taps);
    return XP_OK;
}
