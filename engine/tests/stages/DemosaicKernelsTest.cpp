/*
 * Compares the demosaic kernels with a second, plain implementation that computes each sample from
 * its rules. A table pairs each work-plane kernel with its reference; a parameterised test runs
 * both on equally seeded planes and compares whole allocations, so rows or columns written by
 * mistake count as differences too. A second test pins a hash of the results for the scalar and
 * the vector form. The tests after that show by hand-worked values where the two forms differ in
 * rounding and overflow, and cover sharpening, storing a tile and calls that must change nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/stages/DemosaicKernels.h"

namespace demosaic_kernels_test {

using vize_moriva::DemosaicKernels;
using vize_moriva::PlaneBuffer;
using vize_moriva::RenderSettings;

namespace {

constexpr int32_t kTile = 256;
// Kernels write up to 8 samples outside the tile, so columns and rows run from -8 to w + 7 and h +
// 7.
constexpr int32_t kMargin = 8;

RenderSettings settingsFor(bool vector)
{
    RenderSettings s;
    s[RenderSettings::kVectorKernels] = vector ? 1 : 0;
    return s;
}

const RenderSettings kScalar = settingsFor(false);
const RenderSettings kVector = settingsFor(true);

// ---------------------------------------------------------------------------
// Planes

int16_t* block(PlaneBuffer& p)
{
    // The tests fill and compare margins as well, and allocation() gives read access alone.
    return const_cast<int16_t*>(p.allocation());
}

// Every sample of the block from a seeded generator, also the few before
// the first and after the last margin sample that horizontal vector filters
// read: the top 16 - shift bits of each draw, so shift 0 spans the whole
// 16-bit range and shift 4 a 12-bit mosaic.
void fillSeeded(PlaneBuffer& p, uint32_t seed, int32_t shift)
{
    // Shift 0 gives signed samples over all 16 bits, shift 2 gives 0 to 16383 and shift 4 gives 0
    // to 4095.
    std::mt19937 generator(seed);
    int16_t* b = block(p);
    for (int32_t i = 0; i < p.sampleCount(); ++i)
        b[i] = static_cast<int16_t>(generator() >> (16 + shift));
}

// Work planes of the demosaic stage, seeded.
struct PlaneSet {
    std::vector<std::unique_ptr<PlaneBuffer>> planes;

    // The seed of each plane follows from its index, so the planes of a set differ from one
    // another, while two sets built with the same arguments are equal. The tests rely on that for
    // their actual and expected sets.
    PlaneSet(int32_t count, uint32_t seed, bool wide, int32_t width = kTile, int32_t height = kTile)
    {
        for (int32_t i = 0; i < count; ++i) {
            planes.push_back(std::make_unique<PlaneBuffer>());
            EXPECT_EQ(planes.back()->allocate(width, height, kMargin), 0);
            fillSeeded(*planes.back(), seed + 7919u * static_cast<uint32_t>(i), wide ? 0 : 4);
        }
    }
    PlaneBuffer& operator[](size_t i) { return *planes.at(i); }
};

// Where two planes of one layout first differ, or empty when every sample
// of their blocks is the same.
std::string firstDifference(PlaneBuffer& actual, PlaneBuffer& expected)
{
    const int16_t* a = block(actual);
    const int16_t* e = block(expected);
    // A sample's index means the same place in both planes only if their origins lie equally far
    // into the allocation.
    const int64_t originOffset = actual.origin() - a;
    if (originOffset != expected.origin() - e)
        return "layouts differ";
    for (int32_t i = 0; i < actual.sampleCount(); ++i) {
        if (a[i] == e[i])
            continue;
        const int64_t fromOrigin = i - originOffset;
        // Integer division rounds toward zero, so eight rows are added first and taken off again;
        // otherwise row -1 would be reported as row 0. With a stride of 272, sample (5, -1) lies
        // at -267: (2176 - 267) / 272 = 7, less 8 is row -1, and x = -267 + 272 = 5.
        const int64_t y = (fromOrigin + 8 * int64_t{actual.stride()}) / actual.stride() - 8;
        const int64_t x = fromOrigin - y * actual.stride();
        std::ostringstream out;
        out << "sample (" << x << ", " << y << "): " << a[i] << ", expected " << e[i];
        return out.str();
    }
    return {};
}

uint32_t fnv1a(uint32_t hash, const PlaneBuffer& p)
{
    // Hashes the samples as they lie in memory, two bytes each and with the margins, so the pinned
    // values depend on the plane layout and the byte order. The hash of one plane is passed in for
    // the next, which makes the order of the planes count.
    const auto* bytes = reinterpret_cast<const uint8_t*>(p.allocation());
    for (int64_t i = 0; i < int64_t{p.sampleCount()} * 2; ++i)
        hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

// ---------------------------------------------------------------------------
// The reference: every kernel written out sample by sample from its rules.
// Lane arithmetic is spelt out in plain integers; reads beyond a row's ends
// go through pixel(), into the neighbouring row, as the kernels' do.

namespace ref {

// Saturates as a signed 16-bit lane does; the wide argument lets callers pass sums and products
// that have not overflowed yet.
int32_t sat(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, -32768, 32767));
}

// Keeps the low 16 bits as a signed number, as a plain store into a sample does: 40000 becomes
// -25536.
int32_t wrap(int64_t v)
{
    return static_cast<int16_t>(v);
}

// The lane form of (a + 2b + c) / 2. The outer pair is added with saturation and halved by a
// shift, so it rounds down: a = -1 with b = c = 0 gives -1 where halfSum gives 0.
int32_t half3(int32_t a, int32_t b, int32_t c)
{
    return sat((sat(a + c) >> 1) + b);
}

// Halves a second time, and each shift drops a bit: b = 6 alone gives 3, a = 6 alone gives 3 >> 1
// = 1.
int32_t bin3(int32_t a, int32_t b, int32_t c)
{
    return half3(a, b, c) >> 1;
}

// The lane form of (2b - a - c) / 4: the mean of the outer pair is taken from the middle and the
// rest halved, both by shifts that round down.
int32_t hp3(int32_t a, int32_t b, int32_t c)
{
    return sat(b - (sat(a + c) >> 1)) >> 1;
}

int32_t at(const PlaneBuffer& p, int32_t x, int32_t y)
{
    return *p.pixel(x, y);
}

// Stores the low 16 bits, so a caller whose rule saturates has to do that first.
void put(PlaneBuffer& p, int32_t x, int32_t y, int64_t v)
{
    *p.pixel(x, y) = static_cast<int16_t>(v);
}

// Numbers the four places of the 2 x 2 mosaic 0 to 3 by row, then column. Masking the low bit also
// works in the margins: (-7, -7) is site 3, like (1, 1).
int32_t site(int32_t x, int32_t y)
{
    return 2 * (y & 1) + (x & 1);
}

// The last column a form writes: w + 7 for the scalar form; for the vector
// form the end of the last block that starts below w + 8.
int32_t lastColumn(bool vector, int32_t w, int32_t blockWidth = 32)
{
    if (!vector)
        return w + 7;
    // Blocks start at column -8. For w = 37 the starts are -8 and 24, so blocks of 32 end at
    // column 55, where the scalar form stops at 44.
    int32_t start = -8;
    while (start + blockWidth < w + 8)
        start += blockWidth;
    return start + blockWidth - 1;
}

template <class F>
void each(int32_t firstRow, int32_t lastRow, int32_t lastCol, F f)
{
    // Rows go down and columns to the right. The order counts when a write lands on a sample that
    // is read or written later, as in work done in place or where a vector block runs past the end
    // of a row.
    for (int32_t y = firstRow; y <= lastRow; ++y)
        for (int32_t x = -8; x <= lastCol; ++x)
            f(x, y);
}

void copyPlane(bool v, int32_t w, int32_t h, const PlaneBuffer& s, PlaneBuffer& d)
{
    // The vector form leaves the outermost row at the top and bottom alone, while the scalar form
    // copies those too.
    each(v ? -7 : -8, v ? h + 6 : h + 7, lastColumn(v, w), [&](int32_t x, int32_t y) { put(d, x, y, at(s, x, y)); });
}

void addPlanes(bool v, int32_t w, int32_t h, const PlaneBuffer& a, const PlaneBuffer& b, PlaneBuffer& d)
{
    each(-8, h + 7, lastColumn(v, w), [&](int32_t x, int32_t y) {
        // Both forms cover the same rows and differ in overflow: 20000 + 20000 gives 32767 in
        // lanes and -25536 in the scalar form.
        const int32_t sum = at(a, x, y) + at(b, x, y);
        put(d, x, y, v ? sat(sum) : wrap(sum));
    });
}

// Three-tap filters: along rows (dx) or columns (dy) at distance d.
void threeTap(bool v, int32_t w, int32_t firstRow, int32_t lastRow, int32_t dx, int32_t dy, const PlaneBuffer& s,
              PlaneBuffer& out, int32_t (*vector)(int32_t, int32_t, int32_t),
              int32_t (*scalar)(int32_t, int32_t, int32_t))
{
    // Reads and writes in a single pass, so the output has to be another plane than the source.
    // The function for the form that is not chosen may be null.
    each(firstRow, lastRow, lastColumn(v, w), [&](int32_t x, int32_t y) {
        const int32_t a = at(s, x - dx, y - dy), b = at(s, x, y), c = at(s, x + dx, y + dy);
        put(out, x, y, v ? vector(a, b, c) : wrap(scalar(a, b, c)));
    });
}

int32_t halfSum(int32_t a, int32_t b, int32_t c)
{
    // Division rounds toward zero here, where the shifts of half3 round down; the same holds for
    // the two functions below.
    return (a + 2 * b + c) / 2;
}

int32_t quarterSum(int32_t a, int32_t b, int32_t c)
{
    return (a + 2 * b + c) / 4;
}

int32_t quarterDifference(int32_t a, int32_t b, int32_t c)
{
    return (2 * b - a - c) / 4;
}

// The vector one-pass blur: a column binomial, then a row binomial of it.
int32_t blurAt(const PlaneBuffer& s, int32_t x, int32_t y)
{
    // Each column result is halved twice before the rows see it, and the row step halves twice
    // more. A lone 6 gives 3 in its column and then 1 in the middle and 0 beside it.
    const auto column = [&](int32_t cx) { return bin3(at(s, cx, y - 1), at(s, cx, y), at(s, cx, y + 1)); };
    return bin3(column(x - 1), column(x), column(x + 1));
}

void blur(bool v, bool quarter, int32_t w, int32_t h, const PlaneBuffer& s, PlaneBuffer& d, PlaneBuffer& tmp)
{
    if (v) {
        // Neighbours are read after earlier samples have been written, so blurring in place has to
        // go through the temporary plane and be copied back. The temporary then keeps the result,
        // and that is compared as well.
        PlaneBuffer& out = &s == &d ? tmp : d;
        each(-7, h + 6, lastColumn(true, w), [&](int32_t x, int32_t y) {
            const int32_t b = blurAt(s, x, y);
            // Four times the blurred value restores the level of a plane in which one site in four
            // is filled, but not the bits already shifted out.
            put(out, x, y, quarter ? wrap(b * 4) : b);
        });
        if (&s == &d)
            copyPlane(true, w, h, tmp, d);
        return;
    }
    // The row pass writes rows -7 to h + 6, yet the column pass also reads rows -8 and h + 7 of
    // the temporary. Those still hold what was there before, so equal results need temporaries
    // with equal contents at the start.
    threeTap(false, w, -7, h + 6, 1, 0, s, tmp, nullptr, quarterSum);
    // Interpolation leaves out the second division by 4, which multiplies the blur by four and
    // loses less than scaling afterwards: a lone 6 gives 3 after the rows and 2 * 3 = 6 here.
    threeTap(false, w, -7, h + 6, 0, 1, tmp, d, nullptr,
             quarter ? +[](int32_t a, int32_t b, int32_t c) { return a + 2 * b + c; } : quarterSum);
}

void edgeEnergy(bool v, int32_t w, int32_t h, const PlaneBuffer& a, const PlaneBuffer& b, PlaneBuffer& d,
                PlaneBuffer& tmp)
{
    // The magnitude of -32768 does not fit 16 bits and stays -32768.
    const auto abs16 = [](int32_t x) { return wrap(std::abs(x)); };
    // The energies are written up to w + 7 in both forms; the blur in place that follows may reach
    // further in its vector form.
    each(-8, h + 7, w + 7, [&](int32_t x, int32_t y) { put(d, x, y, (abs16(at(a, x, y)) + abs16(at(b, x, y))) / 2); });
    blur(v, false, w, h, d, d, tmp);
}

void colorDifference(bool v, int32_t w, int32_t h, int32_t siteNumber, int32_t k, const PlaneBuffer& colour,
                     const PlaneBuffer& green, PlaneBuffer& d)
{
    // Lanes are used for a green factor of exactly 256, that is 1.0; any other factor takes the
    // scalar rule whatever the settings say.
    if (v && k == 256) {
        // Rows are handled in pairs, so an odd h adds a row: with h = 201 the last pair is 208 and
        // 209, one row below the scalar form's last.
        for (int32_t pair = -8; pair < h + 8; pair += 2) {
            for (int32_t y = pair; y <= pair + 1; ++y) {
                for (int32_t x = -8; x <= lastColumn(true, w, 8); ++x) {
                    const bool onSite = y - pair == siteNumber / 2 && (x & 1) == (siteNumber & 1);
                    put(d, x, y, onSite ? sat(at(colour, x, y) - at(green, x, y)) : 0);
                }
            }
        }
        return;
    }
    each(-8, h + 7, w + 7, [&](int32_t x, int32_t y) {
        // The product is divided toward zero before the subtraction, and the result wraps. Samples
        // on other sites are set to 0 instead of being left as they were.
        put(d, x, y, site(x, y) == siteNumber ? wrap(at(colour, x, y) - at(green, x, y) * k / 256) : 0);
    });
}

void detailPlane(bool v, int32_t w, int32_t h, const PlaneBuffer& s, PlaneBuffer& d, PlaneBuffer& t1, PlaneBuffer& t2,
                 PlaneBuffer& t3, PlaneBuffer& t4)
{
    if (v) {
        // Adds the horizontal high-pass of the vertical blur to the horizontal blur of the
        // vertical high-pass, each worked out from the source without a temporary plane.
        each(-7, h + 6, lastColumn(true, w), [&](int32_t x, int32_t y) {
            const auto smooth = [&](int32_t cx) { return bin3(at(s, cx, y - 1), at(s, cx, y), at(s, cx, y + 1)); };
            const auto sharp = [&](int32_t cx) { return hp3(at(s, cx, y - 1), at(s, cx, y), at(s, cx, y + 1)); };
            put(d, x, y,
                sat(hp3(smooth(x - 1), smooth(x), smooth(x + 1)) + bin3(sharp(x - 1), sharp(x), sharp(x + 1))));
        });
        return;
    }
    // The passes build on each other: t1 and t2 hold the two blurs, t3 and t4 the high-pass across
    // each of them. The sum at the end covers the outermost rows as well, where t3 and t4 still
    // hold their old contents, so the planes' starting values reach the output.
    threeTap(false, w, -7, h + 6, 0, 1, s, t1, nullptr, quarterSum);
    threeTap(false, w, -7, h + 6, 1, 0, s, t2, nullptr, quarterSum);
    threeTap(false, w, -7, h + 6, 1, 0, t1, t3, nullptr, quarterDifference);
    threeTap(false, w, -7, h + 6, 0, 1, t2, t4, nullptr, quarterDifference);
    addPlanes(false, w, h, t3, t4, d);
}

void clampToNeighbours(bool v, int32_t w, int32_t h, const PlaneBuffer& s, PlaneBuffer& d, int32_t mode)
{
    each(-7, h + 6, lastColumn(v, w, 8), [&](int32_t x, int32_t y) {
        int32_t n[4] = {at(s, x - 1, y), at(s, x + 1, y), at(s, x, y - 1), at(s, x, y + 1)};
        // Sorted, n[0] and n[3] are the extremes and n[1] and n[2] the middle pair. With
        // neighbours 1, 4, 6, 9 and a centre of 20, mode 1 gives 9 and mode 2 gives 6.
        std::sort(n, n + 4);
        int32_t c = std::min(std::max(at(s, x, y), n[0]), n[3]);
        if (mode >= 2)
            c = std::min(std::max(c, n[1]), n[2]);
        put(d, x, y, c);
    });
}

void shapeDetail(bool v, int32_t w, int32_t h, PlaneBuffer& p)
{
    each(-8, h + 7, lastColumn(v, w, 8), [&](int32_t x, int32_t y) {
        const int32_t value = at(p, x, y);
        const int32_t a = 8 * std::abs(value);
        // The curve is steep up to 3276 and then rises by a quarter. A detail of 409 gives a =
        // 3272 and 6544; 410 gives a = 3280 and 4 / 4 + 6553 = 6554, so the two parts join.
        const int32_t f = a < 3276 ? 2 * a : (a - 3276) / 4 + 6553;
        // The limit applies to the magnitude before the sign, so the most negative result is
        // -32767.
        put(p, x, y, (value < 0 ? -1 : 1) * std::min(f, 32767));
    });
}

void edgeBoost(bool v, int32_t w, int32_t h, int32_t g1, int32_t t1, int32_t g2, int32_t t2, const PlaneBuffer& s,
               PlaneBuffer& d, PlaneBuffer& sum, PlaneBuffer& cross, PlaneBuffer& rows, PlaneBuffer& columns)
{
    // Gains are taken as signed 16-bit numbers in both forms.
    g1 = static_cast<int16_t>(g1);
    g2 = static_cast<int16_t>(g2);
    if (v) {
        // Thresholds are lanes too: their low 16 bits, signed.
        const int32_t lane1 = static_cast<int16_t>(t1), lane2 = static_cast<int16_t>(t2);
        // Takes the threshold off the magnitude and returns 0 for values within it.
        const auto core = [](int32_t value, int32_t t) {
            if (value > t)
                return sat(value - t);
            if (value < sat(-t))
                return sat(value + t);
            return 0;
        };
        // The taps lie two samples away, so the rows stop at -6 and h + 5 to stay within the
        // margin.
        each(-6, h + 5, lastColumn(true, w), [&](int32_t x, int32_t y) {
            const auto curvature = [&](int32_t cx) { return hp3(at(s, cx, y - 2), at(s, cx, y), at(s, cx, y + 2)); };
            const int32_t across = hp3(at(s, x - 2, y), at(s, x, y), at(s, x + 2, y));
            const int32_t laplacian = sat(across + curvature(x));
            const int32_t crossTerm = hp3(curvature(x - 2), curvature(x), curvature(x + 2));
            // The shift rounds a negative product down: a value of -41 with threshold 40 and gain
            // 300 gives -300 >> 8 = -2, where the scalar form gives -1.
            put(d, x, y, sat(sat((core(laplacian, lane1) * g1) >> 8) + sat((core(crossTerm, lane2) * g2) >> 8)));
        });
        return;
    }
    // The row curvature is kept because the cross term is taken from it two rows up and down. The
    // order of the four passes therefore matters.
    threeTap(false, w, -6, h + 5, 2, 0, s, rows, nullptr, quarterDifference);
    threeTap(false, w, -6, h + 5, 0, 2, s, columns, nullptr, quarterDifference);
    addPlanes(false, w, h, rows, columns, sum);
    threeTap(false, w, -6, h + 5, 0, 2, rows, cross, nullptr, quarterDifference);
    const auto cored = [](int32_t value, int32_t t, int32_t g) {
        const int32_t sign = value >= 0 ? 1 : -1;
        // The shift works on the magnitude and the sign comes last, so results round toward zero.
        return sign * ((std::max(0, std::abs(value) - t) * g) >> 8);
    };
    // Covers all rows of the margin, although the passes above stop two rows short of it; there
    // the result comes from what the work planes held before.
    each(-8, h + 7, w + 7, [&](int32_t x, int32_t y) {
        put(d, x, y, sat(cored(at(sum, x, y), t1, g1) + cored(at(cross, x, y), t2, g2)));
    });
}

} // namespace ref

// ---------------------------------------------------------------------------
// Every work-plane kernel in both forms against the reference

struct KernelCase {
    // Also becomes part of the test's name, so it has to be unique and made of letters, digits and
    // underscores.
    const char* name;
    // Covers temporaries as well as inputs and outputs, because all of them are seeded, compared
    // and hashed.
    int32_t planeCount;
    // Runs the kernel on planes P.
    std::function<void(const RenderSettings&, int32_t w, int32_t h, PlaneSet& P)> run;
    // The same through the reference, in the vector form or the scalar one.
    std::function<void(bool vector, int32_t w, int32_t h, PlaneSet& P)> reference;
    // FNV-1a of the planes after a 256 x 256 and a 37 x 201 tile of the
    // narrow mosaic, for the scalar and the vector form.
    uint32_t goldenScalar, goldenVector;
};

// Found by googletest when it prints a parameter, which would otherwise appear as raw bytes.
void PrintTo(const KernelCase& c, std::ostream* out)
{
    *out << c.name;
}

// One gain for each site, with 1024 standing for 1.0.
constexpr int16_t kGain[4] = {1900, 1024, 1024, 1500};
constexpr uint16_t kBlack[4] = {256, 250, 260, 255};
// The colour plane for each site: site 1 goes to plane 0, sites 0 and 3 to plane 1 and site 2 to
// plane 2.
constexpr int32_t kBayer[4] = {1, 0, 2, 1};
// Each row adds up to 1024, for example 1400 - 300 - 76, so equal inputs keep their level before
// the fourth colour is added.
constexpr int16_t kMatrix[9] = {1400, -300, -76, -200, 1300, -76, 20, -400, 1404};
constexpr int16_t kFourth[3] = {100, 300, -50};

using PlaneFilter = void (*)(const RenderSettings&, int32_t, int32_t, const PlaneBuffer&, PlaneBuffer&);
using Tap = int32_t (*)(int32_t, int32_t, int32_t);

// A three-tap filter of P0 into P1 over rows firstRow..h-1-firstRow, at
// distance (dx, dy); without lanes it has a scalar form only.
KernelCase threeTapCase(const char* name, PlaneFilter kernel, int32_t firstRow, int32_t dx, int32_t dy, Tap lanes,
                        Tap plain, uint32_t goldenScalar, uint32_t goldenVector)
{
    return {name,
            2,
            [kernel](const RenderSettings& s, int32_t w, int32_t h, PlaneSet& P) { kernel(s, w, h, P[0], P[1]); },
            [=](bool v, int32_t w, int32_t h, PlaneSet& P) {
                // The last row mirrors the first: -7 gives h + 6 and -6 gives h + 5. A null lane
                // function makes the reference use the scalar rule, including its last column, in
                // vector runs too.
                ref::threeTap(v && lanes, w, firstRow, h - 1 - firstRow, dx, dy, P[0], P[1], lanes, plain);
            },
            goldenScalar,
            goldenVector};
}

using Blur = void (*)(const RenderSettings&, int32_t, int32_t, const PlaneBuffer&, PlaneBuffer&, PlaneBuffer&);

// blur3x3 or interpolateQuarter (quarter) of P0 into P1 with P2 as the
// temporary, or in place on P0 with P1 as the temporary.
KernelCase blurCase(const char* name, Blur kernel, bool quarter, bool inPlace, uint32_t goldenScalar,
                    uint32_t goldenVector)
{
    // In place, the source is also the destination and the temporary moves up to P1, so one plane
    // fewer is needed.
    const size_t dst = inPlace ? 0 : 1, tmp = inPlace ? 1 : 2;
    return {name,
            inPlace ? 2 : 3,
            [=](const RenderSettings& s, int32_t w, int32_t h, PlaneSet& P) { kernel(s, w, h, P[0], P[dst], P[tmp]); },
            [=](bool v, int32_t w, int32_t h, PlaneSet& P) { ref::blur(v, quarter, w, h, P[0], P[dst], P[tmp]); },
            goldenScalar,
            goldenVector};
}

// colorDifference of P0 (colour) and P1 (green) into P2.
KernelCase colorDifferenceCase(const char* name, int32_t site, int32_t k, uint32_t goldenScalar, uint32_t goldenVector)
{
    return {
        name,
        3,
        [=](const RenderSettings& s, int32_t w, int32_t h, PlaneSet& P) {
            DemosaicKernels::colorDifference(s, w, h, site, k, P[0], P[1], P[2]);
        },
        [=](bool v, int32_t w, int32_t h, PlaneSet& P) { ref::colorDifference(v, w, h, site, k, P[0], P[1], P[2]); },
        goldenScalar,
        goldenVector};
}

// Each entry holds a name, a plane count, the kernel, its reference and the two pinned hashes.
// Where a kernel has one form alone, the reference ignores its first argument and both hashes are
// the same.
const KernelCase kCases[] = {
    {"copyPlane", 2,
     [](auto& s, int32_t w, int32_t h, PlaneSet& P) { DemosaicKernels::copyPlane(s, w, h, P[0], P[1]); },
     [](bool v, int32_t w, int32_t h, PlaneSet& P) { ref::copyPlane(v, w, h, P[0], P[1]); }, 0x87cd7340u, 0xc3f04e9cu},
    {"addPlanesIntoSecond", 2,
     [](auto& s, int32_t w, int32_t h, PlaneSet& P) { DemosaicKernels::addPlanes(s, w, h, P[0], P[1], P[1]); },
     [](bool v, int32_t w, int32_t h, PlaneSet& P) { ref::addPlanes(v, w, h, P[0], P[1], P[1]); }, 0xe495542cu,
     0x30f7ddf7u},
    {"addPlanesApart", 3,
     [](auto& s, int32_t w, int32_t h, PlaneSet& P) { DemosaicKernels::addPlanes(s, w, h, P[0], P[1], P[2]); },
     [](bool v, int32_t w, int32_t h, PlaneSet& P) { ref::addPlanes(v, w, h, P[0], P[1], P[2]); }, 0xc745e9edu,
     0xab0185d7u},
    {"subtractBlackAndBalance", 1,
     [](auto& s, int32_t w, int32_t h, PlaneSet& P) {
         DemosaicKernels::subtractBlackAndBalance(s, w, h, P[0], kGain, kBlack, 600);
     },
     [](bool, int32_t w, int32_t h, PlaneSet& P) {
         ref::each(-8, h + 7, w + 7, [&](int32_t x, int32_t y) {
             const int32_t p = ref::site(x, y);
             // The steps truncate one after the other, so they cannot be merged into one product.
             // At site 0 a sample of 1256 gives 1000 * 1900 >> 10 = 1855 and then 1855 * 600 >> 9
             // = 2173.
             const int64_t v = ((int64_t{ref::at(P[0], x, y)} - kBlack[p]) * kGain[p]) >> 10;
             ref::put(P[0], x, y, ref::sat((v * 600) >> 9));
         });
     },
     0x61b1de97u, 0x61b1de97u},
    {"subtractBlackAndScale", 1,
     [](auto& s, int32_t w, int32_t h, PlaneSet& P) {
         DemosaicKernels::subtractBlackAndScale(s, w, h, P[0], kBlack, 700);
     },
     [](bool, int32_t w, int32_t h, PlaneSet& P) {
         ref::each(-8, h + 7, w + 7, [&](int32_t x, int32_t y) {
             // A single product and shift, with 512 standing for 1.0 and the site's black level
             // taken off first.
             ref::put(P[0], x, y, ref::sat(((int64_t{ref::at(P[0], x, y)} - kBlack[ref::site(x, y)]) * 700) >> 9));
         });
     },
     0x68c0b040u, 0x68c0b040u},
    {"splitByColor", 4,
     [](auto& s, int32_t w, int32_t h, PlaneSet& P) {
         DemosaicKernels::splitByColor(s, w, h, P[0], P[1], P[2], P[3], kBayer);
     },
     [](bool, int32_t w, int32_t h, PlaneSet& P) {
         for (int32_t k = 0; k < 3; ++k)
             ref::each(-8, h + 7, w + 7, [&](int32_t x, int32_t y) {
                 // Samples of another colour are written as 0, so the seeded contents of the three
                 // planes disappear over the whole range.
                 ref::put(P[1 + k], x, y, kBayer[ref::site(x, y)] == k ? ref::at(P[0], x, y) : 0);
             });
     },
     0xfff0495u, 0xfff0495u},
    {"splitBySite", 5,
     [](auto& s, int32_t w, int32_t h, PlaneSet& P) {
         DemosaicKernels::splitBySite(s, w, h, P[0], P[1], P[2], P[3], P[4]);
     },
     [](bool, int32_t w, int32_t h, PlaneSet& P) {
         for (int32_t k = 0; k < 4; ++k)
             ref::each(-8, h + 7, w + 7, [&](int32_t x, int32_t y) {
                 ref::put(P[1 + k], x, y, ref::site(x, y) == k ? ref::at(P[0], x, y) : 0);
             });
     },
     0x8e037980u, 0x8e037980u},
    threeTapCase("halfBinomialRows", DemosaicKernels::halfBinomialRows, -7, 1, 0, ref::half3, ref::halfSum, 0x1d7b0220u,
                 0x48c8e331u),
    threeTapCase("halfBinomialColumns", DemosaicKernels::halfBinomialColumns, -7, 0, 1, ref::half3, ref::halfSum,
                 0x2748051bu, 0xda572baeu),
    threeTapCase("binomialColumns", DemosaicKernels::binomialColumns, -7, 0, 1, ref::bin3, ref::quarterSum, 0x9b4c29a1u,
                 0x3292ff86u),
    // The next three have a scalar form only, whatever the settings say.
    threeTapCase("binomialRows", DemosaicKernels::binomialRows, -7, 1, 0, nullptr, ref::quarterSum, 0xcc7dede1u,
                 0xcc7dede1u),
    threeTapCase("highPassRows", DemosaicKernels::highPassRows, -7, 1, 0, nullptr, ref::quarterDifference, 0x4b9e7b68u,
                 0x4b9e7b68u),
    threeTapCase("highPassColumns", DemosaicKernels::highPassColumns, -7, 0, 1, nullptr, ref::quarterDifference,
                 0xffe43fd4u, 0xffe43fd4u),
    threeTapCase("curvatureRows2", DemosaicKernels::curvatureRows2, -6, 2, 0, ref::hp3, ref::quarterDifference,
                 0x5eb89afbu, 0x6a742bcbu),
    threeTapCase("curvatureColumns2", DemosaicKernels::curvatureColumns2, -6, 0, 2, ref::hp3, ref::quarterDifference,
                 0x68025f1au, 0x8d6b0c11u),
    blurCase("blur3x3Apart", DemosaicKernels::blur3x3, false, false, 0x45215279u, 0x4874cf88u),
    blurCase("blur3x3InPlace", DemosaicKernels::blur3x3, false, true, 0x7dcd8defu, 0x9f69bd0cu),
    blurCase("interpolateQuarterApart", DemosaicKernels::interpolateQuarter, true, false, 0x4a66f1d8u, 0xbf971c8u),
    blurCase("interpolateQuarterInPlace", DemosaicKernels::interpolateQuarter, true, true, 0x70662fc6u, 0x9ced7b5cu),
    {"edgeEnergy", 4,
     [](auto& s, int32_t w, int32_t h, PlaneSet& P) { DemosaicKernels::edgeEnergy(s, w, h, P[0], P[1], P[2], P[3]); },
     [](bool v, int32_t w, int32_t h, PlaneSet& P) { ref::edgeEnergy(v, w, h, P[0], P[1], P[2], P[3]); }, 0xfba5d9c0u,
     0x74e1e044u},
    {"directionWeight", 3,
     [](auto& s, int32_t w, int32_t h, PlaneSet& P) {
         DemosaicKernels::directionWeight(s, w, h, P[0], P[1], P[2], 300, 5, 4096);
     },
     [](bool, int32_t w, int32_t h, PlaneSet& P) {
         ref::each(-8, h + 7, w + 7, [&](int32_t x, int32_t y) {
             const int64_t a = std::abs(ref::at(P[0], x, y)), b = std::abs(ref::at(P[1], x, y));
             const int64_t m = (a + b) / 2;
             // Spreads the two energies around their mean, then adds the bias, which keeps the
             // divisor above 0 when both are 0. For 100 and 300 the mean is 200, a2 = -118 + 205 =
             // 87 and b2 = 117 + 205 = 322, so the weight is 322 * 4096 / 409 = 3224.
             const int64_t a2 = (((a - m) * 300) >> 8) + m + 5, b2 = (((b - m) * 300) >> 8) + m + 5;
             ref::put(P[2], x, y, std::clamp<int64_t>(b2 * 4096 / (a2 + b2), 0, 4096));
         });
     },
     0x7705bc3eu, 0x7705bc3eu},
    {"blendDirections", 4,
     [](auto& s, int32_t w, int32_t h, PlaneSet& P) {
         DemosaicKernels::blendDirections(s, w, h, 4096, P[0], P[1], P[2], P[3]);
     },
     [](bool, int32_t w, int32_t h, PlaneSet& P) {
         ref::each(-8, h + 7, w + 7, [&](int32_t x, int32_t y) {
             // A weight of 0 gives P1 and one of 4096 gives P2. Wide planes hold weights far
             // outside that range, so the products are formed in 64 bits and the result wraps.
             const int64_t k = ref::at(P[0], x, y);
             ref::put(P[3], x, y, ref::wrap((ref::at(P[1], x, y) * (4096 - k) + ref::at(P[2], x, y) * k) >> 12));
         });
     },
     0xa28b073bu, 0xa28b073bu},
    {"blendDirectionsWithAverage", 5,
     [](auto& s, int32_t w, int32_t h, PlaneSet& P) {
         DemosaicKernels::blendDirectionsWithAverage(s, w, h, 4096, P[0], P[1], P[2], P[3], P[4]);
     },
     [](bool, int32_t w, int32_t h, PlaneSet& P) {
         ref::each(-8, h + 7, w + 7, [&](int32_t x, int32_t y) {
             const int64_t k = ref::at(P[0], x, y);
             // u is the distance from an even weight: at k = 2048 it is 0 and the average in P3 is
             // taken alone, at k = 0 it is 4096 and P1 is taken alone, and at k = 1024 the two are
             // mixed half and half.
             const int64_t u = k < 2048 ? 2 * (2048 - k) : 2 * (k - 2048);
             const int64_t direction = k < 2048 ? ref::at(P[1], x, y) : ref::at(P[2], x, y);
             ref::put(P[4], x, y, ref::wrap((direction * u + ref::at(P[3], x, y) * (4096 - u)) >> 12));
         });
     },
     0xd086b7a3u, 0xd086b7a3u},
    colorDifferenceCase("colorDifferenceUnit", 2, 256, 0x5a1e0a6eu, 0xf0b83719u),
    colorDifferenceCase("colorDifferenceUnitOddSite", 1, 256, 0xf3d6a882u, 0x522ae24fu),
    colorDifferenceCase("colorDifferenceScaled", 1, 200, 0xfade3e7du, 0xfade3e7du),
    {"addScaledGreenUnit", 2,
     [](auto& s, int32_t w, int32_t h, PlaneSet& P) { DemosaicKernels::addScaledGreen(s, w, h, 256, P[0], P[1]); },
     [](bool v, int32_t w, int32_t h, PlaneSet& P) { ref::addPlanes(v, w, h, P[0], P[1], P[1]); }, 0xe495542cu,
     0x30f7ddf7u},
    {"addScaledGreenScaled", 2,
     [](auto& s, int32_t w, int32_t h, PlaneSet& P) { DemosaicKernels::addScaledGreen(s, w, h, 180, P[0], P[1]); },
     [](bool, int32_t w, int32_t h, PlaneSet& P) {
         ref::each(-8, h + 7, w + 7, [&](int32_t x, int32_t y) {
             ref::put(P[1], x, y, ref::wrap(ref::at(P[1], x, y) + ref::at(P[0], x, y) * 180 / 256));
         });
     },
     0x82897b99u, 0x82897b99u},
    {"detailPlane", 6,
     [](auto& s, int32_t w, int32_t h, PlaneSet& P) {
         DemosaicKernels::detailPlane(s, w, h, P[0], P[1], P[2], P[3], P[4], P[5]);
     },
     [](bool v, int32_t w, int32_t h, PlaneSet& P) { ref::detailPlane(v, w, h, P[0], P[1], P[2], P[3], P[4], P[5]); },
     0xe704c49bu, 0x8355b9bfu},
    {"attenuateDetail", 2,
     [](auto& s, int32_t w, int32_t h, PlaneSet& P) {
         DemosaicKernels::attenuateDetail(s, w, h, 700, 1000, P[0], P[1]);
     },
     [](bool, int32_t w, int32_t h, PlaneSet& P) {
         ref::each(-8, h + 7, w + 7, [&](int32_t x, int32_t y) {
             const int32_t e = ref::at(P[0], x, y);
             // Detail is kept as it is below an energy of 1000 and then fades linearly: 1512
             // leaves 1024 / 2048, one half, and from 2024 on nothing is left.
             if (e >= 1000)
                 ref::put(P[1], x, y, ref::wrap(ref::at(P[1], x, y) * std::max(2048 - (e - 1000) * 2, 0) / 2048));
         });
     },
     0x9aaecb5u, 0x9aaecb5u},
    {"clampToNeighboursOuter", 2,
     [](auto& s, int32_t w, int32_t h, PlaneSet& P) { DemosaicKernels::clampToNeighbours(s, w, h, P[0], P[1], 1); },
     [](bool v, int32_t w, int32_t h, PlaneSet& P) { ref::clampToNeighbours(v, w, h, P[0], P[1], 1); }, 0x901d7fc7u,
     0xbe52fa0eu},
    {"clampToNeighboursInner", 2,
     [](auto& s, int32_t w, int32_t h, PlaneSet& P) { DemosaicKernels::clampToNeighbours(s, w, h, P[0], P[1], 2); },
     [](bool v, int32_t w, int32_t h, PlaneSet& P) { ref::clampToNeighbours(v, w, h, P[0], P[1], 2); }, 0x4c757e2cu,
     0xcd40c0f4u},
    {"shapeDetail", 1, [](auto& s, int32_t w, int32_t h, PlaneSet& P) { DemosaicKernels::shapeDetail(s, w, h, P[0]); },
     [](bool v, int32_t w, int32_t h, PlaneSet& P) { ref::shapeDetail(v, w, h, P[0]); }, 0xa429765au, 0x70799c8au},
    {"edgeBoost", 6,
     [](auto& s, int32_t w, int32_t h, PlaneSet& P) {
         DemosaicKernels::edgeBoost(s, w, h, 300, 40, 200, 25, P[0], P[1], P[2], P[3], P[4], P[5]);
     },
     [](bool v, int32_t w, int32_t h, PlaneSet& P) {
         ref::edgeBoost(v, w, h, 300, 40, 200, 25, P[0], P[1], P[2], P[3], P[4], P[5]);
     },
     0x3906ed57u, 0x858882adu},
    {"mixFourColorsInPlace", 4,
     [](auto& s, int32_t w, int32_t h, PlaneSet& P) {
         DemosaicKernels::mixFourColors(s, w, h, P[0], P[1], P[2], P[3], P[0], P[1], P[2], kMatrix, kFourth);
     },
     [](bool, int32_t w, int32_t h, PlaneSet& P) {
         ref::each(-8, h + 7, w + 7, [&](int32_t x, int32_t y) {
             // The outputs are also the first three inputs, so all four samples are read before
             // the first one is written.
             const int64_t in[4] = {ref::at(P[0], x, y), ref::at(P[1], x, y), ref::at(P[2], x, y), ref::at(P[3], x, y)};
             for (int32_t k = 0; k < 3; ++k) {
                 const int64_t sum = kMatrix[3 * k] * in[0] + kMatrix[3 * k + 1] * in[1] + kMatrix[3 * k + 2] * in[2] +
                                     kFourth[k] * in[3];
                 ref::put(P[k], x, y, ref::wrap(sum / 1024));
             }
         });
     },
     0xf94ef6ceu, 0xf94ef6ceu},
};

class DemosaicKernel : public testing::TestWithParam<KernelCase> {};

// Tile sizes: a whole tile, the smallest, and odd part tiles whose vector
// blocks reach past w + 7.
const std::pair<int32_t, int32_t> kSizes[] = {{256, 256}, {1, 1}, {37, 201}, {250, 3}};

TEST_P(DemosaicKernel, BothFormsFollowTheReferenceOverExactlyTheirRows)
{
    const KernelCase& c = GetParam();
    const bool vectorBuilt = DemosaicKernels::vectorFormsBuilt();
    for (const bool wide : {false, true}) {
        for (const auto& [w, h] : kSizes) {
            for (const bool vector : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << (vector ? "vector" : "scalar") << (wide ? " wide " : " narrow ") << w << " x " << h);
                // Planes are always allocated at the full tile size, even for a smaller w and h.
                // Both sets start equal, so a sample that the kernel should leave alone must still
                // match.
                PlaneSet actual(c.planeCount, 1000u + static_cast<uint32_t>(w), wide);
                PlaneSet expected(c.planeCount, 1000u + static_cast<uint32_t>(w), wide);
                c.run(settingsFor(vector), w, h, actual);
                // Without vector forms in the build the vector setting has to give the scalar
                // result, so the reference follows the build as well as the setting.
                c.reference(vector && vectorBuilt, w, h, expected);
                for (int32_t i = 0; i < c.planeCount; ++i)
                    EXPECT_EQ(firstDifference(actual[i], expected[i]), "") << "plane " << i;
            }
        }
    }
}

// Both forms are deterministic: the same seeded mosaic gives the same
// planes, pinned here for each form (the vector form only where it is
// built).
TEST_P(DemosaicKernel, GoldenOutputsOnASeededMosaic)
{
    const KernelCase& c = GetParam();
    for (const bool vector : {false, true}) {
        if (vector && !DemosaicKernels::vectorFormsBuilt())
            continue;
        // One hash runs through both tile sizes and all planes of the case, so a change to either
        // tile changes it.
        uint32_t hash = 2166136261u;
        for (const auto& [w, h] : {std::pair{256, 256}, std::pair{37, 201}}) {
            PlaneSet planes(c.planeCount, 77u, false);
            c.run(settingsFor(vector), w, h, planes);
            for (int32_t i = 0; i < c.planeCount; ++i)
                hash = fnv1a(hash, planes[i]);
        }
        // A mismatch prints the hash in hexadecimal, the notation used in the table.
        EXPECT_EQ(hash, vector ? c.goldenVector : c.goldenScalar)
            << (vector ? "vector" : "scalar") << " 0x" << std::hex << hash;
    }
}

// The case names become the test names, so a single kernel can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Demosaic, DemosaicKernel, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<KernelCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Where the two forms are meant to differ, exactly as pinned

struct Zeros {
    PlaneBuffer planes[3];
    Zeros()
    {
        // Cleared planes let a test set one sample and see exactly what it alone contributes.
        for (PlaneBuffer& p : planes) {
            EXPECT_EQ(p.allocate(kTile, kTile, kMargin), 0);
            p.clear();
        }
    }
    PlaneBuffer& operator[](size_t i) { return planes[i]; }
};

TEST(DemosaicKernels, AddingSaturatesInLanesAndWrapsInTheScalarForm)
{
    for (const bool vector : {false, true}) {
        Zeros z;
        z[0].fill(20000);
        z[1].fill(20000);
        DemosaicKernels::addPlanes(settingsFor(vector), kTile, kTile, z[0], z[1], z[2]);
        // The sum is 40000: lanes stop at 32767, while the scalar form keeps 40000 - 65536 =
        // -25536. The second pixel checked is the last corner of the margin.
        const int32_t expected = vector && DemosaicKernels::vectorFormsBuilt() ? 32767 : -25536;
        EXPECT_EQ(*z[2].pixel(0, 0), expected);
        EXPECT_EQ(*z[2].pixel(kTile + 7, kTile + 7), expected);
    }
}

TEST(DemosaicKernels, LanesHalveDownwardsTheScalarFormTowardZero)
{
    for (const bool vector : {false, true}) {
        Zeros z;
        *z[0].pixel(9, 10) = -1;
        DemosaicKernels::halfBinomialRows(settingsFor(vector), kTile, kTile, z[0], z[1]);
        // The lone -1 is the left neighbour of the sample checked: -1 >> 1 stays -1, while -1 / 2
        // is 0.
        EXPECT_EQ(*z[1].pixel(10, 10), vector && DemosaicKernels::vectorFormsBuilt() ? -1 : 0);
    }
}

TEST(DemosaicKernels, InterpolatingALoneSampleLosesTheLowBitsOnlyInLanes)
{
    struct Case {
        int16_t lone;
        bool vector;
        int32_t atSite, beside;
    };
    const bool built = DemosaicKernels::vectorFormsBuilt();
    // In lanes a 6 becomes 3, then 1, and times four 4; beside it 1 >> 1 leaves 0. An 8 halves
    // without loss down to 2 in the middle and 1 beside it, so both forms agree on 8 and 4.
    const Case cases[] = {{6, false, 6, 2}, {6, true, built ? 4 : 6, built ? 0 : 2}, {8, false, 8, 4}, {8, true, 8, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lone << (c.vector ? " vector" : " scalar"));
        Zeros z;
        *z[0].pixel(10, 10) = c.lone;
        DemosaicKernels::interpolateQuarter(settingsFor(c.vector), kTile, kTile, z[0], z[0], z[1]);
        EXPECT_EQ(*z[0].pixel(10, 10), c.atSite);
        EXPECT_EQ(*z[0].pixel(9, 10), c.beside);
        EXPECT_EQ(*z[0].pixel(11, 10), c.beside);
    }
}

TEST(DemosaicKernels, ColourDifferenceAtUnitGreenSaturatesInLanesAndWrapsInTheScalarForm)
{
    const bool built = DemosaicKernels::vectorFormsBuilt();
    for (const bool vector : {false, true}) {
        Zeros z;
        z[0].fill(30000);
        z[1].fill(-10000);
        // A value other than 0, so the zeros expected on the other sites prove that those are
        // written.
        z[2].fill(99);
        DemosaicKernels::colorDifference(settingsFor(vector), kTile, kTile, 3, 256, z[0], z[1], z[2]);
        // Site 3 is the odd column of an odd row. The difference there is 40000, which saturates
        // or wraps to -25536.
        EXPECT_EQ(*z[2].pixel(1, 1), vector && built ? 32767 : -25536);
        EXPECT_EQ(*z[2].pixel(0, 1), 0);
        EXPECT_EQ(*z[2].pixel(1, 0), 0);
        z[0].fill(-30000);
        z[1].fill(10000);
        DemosaicKernels::colorDifference(settingsFor(vector), kTile, kTile, 3, 256, z[0], z[1], z[2]);
        // Also site 3, this time in the margin, with a difference of -40000.
        EXPECT_EQ(*z[2].pixel(-7, -7), vector && built ? -32768 : 25536);
    }
}

// Detail of 2048 and more keeps its sign and its curve in both forms (read
// to the letter, lane doubling would turn it over from 2048 and the 16-bit
// scalar arithmetic from 4096).
TEST(DemosaicKernels, ShapingMultipliesSmallDetailBySixteenAndLargeByTwoInBothForms)
{
    const int16_t in[] = {100, 409, 410, -410, -1, 0, 2048, 4095, -4096, 8000, 32767, -32768};
    // The results follow from the curve: 2048 gives a = 16384 and (16384 - 3276) / 4 + 6553 =
    // 9830. Both ends of the 16-bit range reach the limit of 32767 in magnitude.
    const int16_t out[] = {1600, 6544, 6554, -6554, -16, 0, 9830, 13924, -13926, 21734, 32767, -32767};
    for (const bool vector : {false, true}) {
        Zeros z;
        for (size_t i = 0; i < std::size(in); ++i)
            *z[0].pixel(static_cast<int32_t>(i), 0) = in[i];
        DemosaicKernels::shapeDetail(settingsFor(vector), kTile, kTile, z[0]);
        for (size_t i = 0; i < std::size(in); ++i)
            EXPECT_EQ(*z[0].pixel(static_cast<int32_t>(i), 0), out[i]) << in[i] << (vector ? " vector" : " scalar");
    }
}

TEST(DemosaicKernels, EqualEnergiesWeighHalfWhateverContrastAndBias)
{
    // The second plane gets the same magnitudes, with the sign turned for even indices, so the
    // test also shows that signs do not matter. With bias 0 the pair of zeros has no ratio of its
    // own, and the weight must still be 2048.
    const int16_t values[] = {0, 5, -300, 32767, -32768};
    for (const uint16_t contrast : {uint16_t{256}, uint16_t{300}, uint16_t{1000}, uint16_t{65535}}) {
        for (const int32_t bias : {-3, 0, 1, 5}) {
            Zeros z;
            for (size_t i = 0; i < std::size(values); ++i) {
                *z[0].pixel(static_cast<int32_t>(i), 0) = values[i];
                *z[1].pixel(static_cast<int32_t>(i), 0) = static_cast<int16_t>(i % 2 ? values[i] : -values[i]);
            }
            DemosaicKernels::directionWeight(kVector, kTile, kTile, z[0], z[1], z[2], contrast, bias, 4096);
            for (size_t i = 0; i < std::size(values); ++i)
                EXPECT_EQ(*z[2].pixel(static_cast<int32_t>(i), 0), 2048) << contrast << " " << bias << " " << values[i];
        }
    }
}

TEST(DemosaicKernels, BlackSubtractionGoesNegativeAndSaturatesBeyondSixteenBits)
{
    const uint16_t black[4] = {256, 256, 256, 256};
    const uint16_t noBlack[4] = {};
    const int16_t unit[4] = {1024, 1024, 1024, 1024};
    const int16_t strong[4] = {32767, 32767, -32768, 32767};
    Zeros z;
    *z[0].pixel(0, 0) = 100;
    *z[0].pixel(1, 0) = 30000;
    *z[0].pixel(-8, -8) = 300;
    // A scale of 512 is 1.0: 100 - 256 = -156 stays negative, and the margin is treated in the
    // same way, 300 - 256 = 44.
    DemosaicKernels::subtractBlackAndScale(kScalar, kTile, kTile, z[0], black, 512);
    EXPECT_EQ(*z[0].pixel(0, 0), -156);
    EXPECT_EQ(*z[0].pixel(-8, -8), 44);
    DemosaicKernels::subtractBlackAndScale(kVector, kTile, kTile, z[0], noBlack, 1024);
    // The plane was changed in place by the call above, so this starts from 29744 and -156;
    // doubled, the first is 59488 and saturates, the second is -312.
    EXPECT_EQ(*z[0].pixel(1, 0), 32767);
    EXPECT_EQ(*z[0].pixel(0, 0), -312);

    // Gains and scales whose products leave 32 bits still saturate.
    *z[1].pixel(0, 0) = 32767;
    *z[1].pixel(0, 1) = 32767;
    *z[1].pixel(1, 1) = 5000;
    // Gains go by site: (0, 1) is site 2 and has the negative gain, so it ends at the lower limit,
    // while (0, 0) and (1, 1) end at the upper one.
    DemosaicKernels::subtractBlackAndBalance(kScalar, kTile, kTile, z[1], strong, noBlack, 65535);
    EXPECT_EQ(*z[1].pixel(0, 0), 32767);
    EXPECT_EQ(*z[1].pixel(0, 1), -32768);
    EXPECT_EQ(*z[1].pixel(1, 1), 32767);
    *z[2].pixel(1, 1) = 5000;
    DemosaicKernels::subtractBlackAndBalance(kScalar, kTile, kTile, z[2], unit, black, 512);
    EXPECT_EQ(*z[2].pixel(1, 1), 4744);
}

// ---------------------------------------------------------------------------
// Kernels over a level's planes

// A level of 603 x 300 samples: its last tile is 91 x 44.
struct Level {
    PlaneBuffer planes[4];
    explicit Level(uint32_t seed)
    {
        for (int32_t i = 0; i < 4; ++i) {
            // Plane 0 spans the signed 16-bit range, as detail does; the other three hold values
            // from 0 to 16383.
            EXPECT_EQ(planes[i].allocate(603, 300, kMargin), 0);
            fillSeeded(planes[i], seed + static_cast<uint32_t>(i), i == 0 ? 0 : 2);
        }
    }
    PlaneBuffer& operator[](size_t i) { return planes[i]; }
};

// One sample of sharpening from its rules.
int32_t sharpened(bool vector, int32_t d, int32_t l, int32_t over, int32_t under, int32_t gain, int32_t threshold)
{
    if (vector) {
        const int32_t k = d < 0 ? under : over;
        const int32_t a = std::max(0, ref::sat(ref::sat(std::abs(d)) - threshold));
        const int32_t e = ref::sat((ref::sat((a * k) >> 6) * gain) >> 8);
        // A tent over the luma: it rises to 256 at 8192 and falls back to 0 at 16384, so
        // sharpening is strongest in the middle tones. With a luma of 4096 and e = 1000 it is 128,
        // and 500 is added.
        const int32_t m = std::max(0, std::min(l >> 5, ref::sat(512 - (l >> 5))));
        const int32_t step = ref::sat((e * m) >> 8);
        return ref::sat(l + (d < 0 ? ref::sat(-step) : step));
    }
    const int32_t s = d < 0 ? -1 : 1, k = d < 0 ? under : over;
    // Works on the magnitude and puts the sign back at the end, without limits on the way; the sum
    // wraps where the lanes saturate.
    const int32_t e = (((k * std::max(0, std::abs(d) - threshold)) >> 6) * gain) >> 8;
    int32_t m = l / 32;
    if (l > 8192)
        m = 512 - m;
    m = std::max(m, 0);
    return ref::wrap(l + s * ((m * e) >> 8));
}

TEST(DemosaicKernels, SharpeningFollowsItsRulesOverExactlyTheRectangle)
{
    struct Rect {
        int32_t left, top, right, bottom;
    };
    const bool built = DemosaicKernels::vectorFormsBuilt();
    // A whole tile inside the level, the 91 x 44 tile in its last corner and one in the bottom
    // row, so the rectangle ends both at a tile border and at the level's edge.
    for (const Rect& r : {Rect{256, 0, 511, 255}, Rect{512, 256, 602, 299}, Rect{0, 256, 255, 299}}) {
        for (const bool vector : {false, true}) {
            SCOPED_TRACE(testing::Message() << r.left << ", " << r.top << (vector ? " vector" : " scalar"));
            Level actual(5), expected(5);
            DemosaicKernels::applySharpening(settingsFor(vector), r.right - r.left + 1, r.bottom - r.top + 1, r.left,
                                             r.top, r.right, r.bottom, 80, 50, 300, 12, actual[0], actual[1]);
            for (int32_t y = r.top; y <= r.bottom; ++y)
                for (int32_t x = r.left; x <= r.right; ++x)
                    *expected[1].pixel(x, y) = static_cast<int16_t>(sharpened(
                        vector && built, *expected[0].pixel(x, y), *expected[1].pixel(x, y), 80, 50, 300, 12));
            EXPECT_EQ(firstDifference(actual[0], expected[0]), "");
            EXPECT_EQ(firstDifference(actual[1], expected[1]), "");
        }
    }
}

TEST(DemosaicKernels, SharpeningAddsNothingWithoutDetailGainOrMidTones)
{
    struct Case {
        int16_t detail, luma;
        int32_t gain, result;
    };
    // Strengths of 64 and a gain of 256 stand for 1.0. At a luma of 8192 the detail of 1000 is
    // added in full, at 4096 by half; no detail, no gain, or a luma of 0 or 16384 adds nothing.
    const Case cases[] = {
        {0, 8192, 256, 8192},      {3000, 8192, 0, 8192},      {3000, 0, 256, 0},
        {3000, 16384, 256, 16384}, {-3000, 16384, 512, 16384}, {1000, 8192, 256, 9192}, // unit gain
        {-1000, 8192, 256, 7192},  {1000, 4096, 256, 4596},
    };
    for (const bool vector : {false, true}) {
        for (const Case& c : cases) {
            PlaneBuffer detail, luma;
            // A plane of one row without a margin, so the kernel has to manage without samples
            // around the rectangle.
            ASSERT_EQ(detail.allocate(16, 1, 0), 0);
            ASSERT_EQ(luma.allocate(16, 1, 0), 0);
            detail.fill(c.detail);
            luma.fill(c.luma);
            DemosaicKernels::applySharpening(settingsFor(vector), 16, 1, 0, 0, 15, 0, 64, 64, c.gain, 0, detail, luma);
            for (int32_t x = 0; x < 16; ++x)
                EXPECT_EQ(*luma.pixel(x, 0), c.result) << c.detail << " " << c.luma << (vector ? " vector" : " scalar");
        }
    }
}

TEST(DemosaicKernels, StoringATileWritesOnlyItsInterior)
{
    PlaneSet work(4, 11u, true);
    Level actual(3), expected(3);
    const int32_t w = 91, h = 44, left = 512, top = 256;
    DemosaicKernels::storeTile(kVector, w, h, left, top, work[0], work[1], work[2], work[3], actual[0], actual[1],
                               actual[2], actual[3]);
    for (int32_t k = 0; k < 4; ++k) {
        // Work planes count from the tile's own corner, level planes from the level's, hence the
        // shift by left and top. The work margins are not stored.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                *expected[k].pixel(left + x, top + y) = *work[k].pixel(x, y);
        EXPECT_EQ(firstDifference(actual[k], expected[k]), "") << "plane " << k;
    }

    // A tile that does not fit the level is not stored at all.
    DemosaicKernels::storeTile(kScalar, 256, 256, 512, 256, work[0], work[1], work[2], work[3], actual[0], actual[1],
                               actual[2], actual[3]);
    for (int32_t k = 0; k < 4; ++k)
        EXPECT_EQ(firstDifference(actual[k], expected[k]), "") << "plane " << k;
}

// ---------------------------------------------------------------------------
// Calls a kernel cannot serve

TEST(DemosaicKernels, TileSizesAndPlanesThatDoNotFitChangeNothing)
{
    PlaneBuffer narrow;
    // A margin of 4 is less than the kernels need, even though the plane itself has the full tile
    // size.
    ASSERT_EQ(narrow.allocate(kTile, kTile, 4), 0);
    fillSeeded(narrow, 3u, 0);
    PlaneBuffer empty;
    for (const bool vector : {false, true}) {
        PlaneSet actual(3, 9u, true), expected(3, 9u, true);
        const RenderSettings s = settingsFor(vector);
        // Sizes below 1 or above 256 are refused in either direction, for kernels that work in
        // place as well as for those with a separate output.
        for (const auto& [w, h] : {std::pair{0, 10}, std::pair{10, 0}, std::pair{257, 10}, std::pair{10, 257}}) {
            DemosaicKernels::copyPlane(s, w, h, actual[0], actual[1]);
            DemosaicKernels::blur3x3(s, w, h, actual[0], actual[0], actual[2]);
            DemosaicKernels::shapeDetail(s, w, h, actual[0]);
        }
        // One plane that does not fit is enough to stop a call, whether it is a source, a
        // temporary or the destination; the planes that do fit must stay as they were.
        DemosaicKernels::addPlanes(s, kTile, kTile, actual[0], narrow, actual[1]);
        DemosaicKernels::edgeEnergy(s, kTile, kTile, actual[0], actual[1], actual[2], empty);
        DemosaicKernels::copyPlane(s, kTile, kTile, actual[0], narrow);
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(firstDifference(actual[i], expected[i]), "") << "plane " << i;
    }
}

} // namespace

} // namespace demosaic_kernels_test
