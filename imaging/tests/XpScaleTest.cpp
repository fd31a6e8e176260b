/*
 * Checks the pixmap scaler by computing the expected samples independently and comparing them
 * exactly, rounding losses included. Fill and Flat prepare a pixmap, a resize or scale call runs,
 * and Sample reads results back; AreaReference recomputes area averages, first along rows and then
 * along columns. The cases cover box reduction, area averaging, linear and cubic enlargement, and
 * Lanczos resampling with its weight tables. Others check that failed calls leave the pixmap alone
 * and that results do not depend on the threads taking part. Large images are used where the work
 * should be split into bands.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "base/XpThread.h"
#include "imaging/XpScale.h"

namespace xp_scale_test {

namespace {

// Fills every channel of pixel (x, y) with f(x, y).
template <class Pixmap, class F>
void Fill(Pixmap& p, F f)
{
    using T = typename Pixmap::Sample;
    constexpr int C = Pixmap::Pixel::kSamplesPerPixel;
    for (int32_t y = 0; y < p.GetHeight(); ++y) {
        // The row address is asked for on each line, so nothing is assumed about how rows follow
        // one another in memory.
        T* row = reinterpret_cast<T*>(p.GetPlane(0)->GetRow(y));
        for (int32_t x = 0; x < p.GetWidth(); ++x)
            for (int c = 0; c < C; ++c)
                row[x * C + c] = static_cast<T>(f(x, y));
    }
}

// Reads channel c of a pixel as a signed 32-bit value, whatever the sample width, so it compares
// directly with computed numbers. Coordinates are not checked and must lie inside the pixmap.
template <class Pixmap>
int32_t Sample(const Pixmap& p, int32_t x, int32_t y, int c = 0)
{
    using T = typename Pixmap::Sample;
    constexpr int C = Pixmap::Pixel::kSamplesPerPixel;
    return reinterpret_cast<const T*>(p.GetPlane(0)->GetRow(y))[x * C + c];
}

// Allocates the pixmap and gives each channel the same value. ASSERT_EQ leaves just this helper,
// which is also why it returns void.
template <class Pixmap>
void Flat(Pixmap& p, int32_t w, int32_t h, int32_t value)
{
    ASSERT_EQ(p.Allocate(w, h), XP_OK);
    Fill(p, [&](int32_t, int32_t) { return value; });
}

// The area average written out the long way: a line of S samples walked in
// units, D destination samples of v units each.
std::vector<int32_t> AreaReference(const std::vector<int32_t>& s, int32_t D)
{
    // This walk is for reductions: a destination sample must be at least as wide as a source
    // sample, or the carried remainder would span more than one output.
    const uint64_t S = s.size();
    uint64_t a = S, b = static_cast<uint64_t>(D);
    // Finds the greatest common divisor of the two lengths, to keep the units as few as possible.
    while (b) {
        uint64_t t = a % b;
        a = b;
        b = t;
    }
    // A source sample is u units wide and R is 2^32 / v rounded down. For 6 to 4 the divisor is 2,
    // so u = 2 and v = 3.
    const uint64_t u = D / a, v = S / a, R = (uint64_t{1} << 32) / v;
    std::vector<int32_t> out;
    uint64_t c = 0;
    size_t p = 0;
    for (int32_t j = 0; j < D; ++j) {
        // The value c counts the units already filled by the sample split at the previous border.
        // For 6 to 4, the first output takes 2 units of s[0] and 1 of s[1]; c is then 1, and the
        // second takes that unit of s[1] and 2 of s[2].
        uint64_t acc = 0;
        if (c > 0)
            acc += c * s[p++];
        while (c + u <= v) {
            acc += u * s[p++];
            c += u;
        }
        if (c < v) {
            acc += (v - c) * s[p];
            c += u;
        }
        c -= v;
        // The sum is at most v times the largest sample and R at most 2^32 / v, so for 16-bit
        // samples the product stays below 2^48 and fits.
        out.push_back(static_cast<int32_t>((acc * R) >> 32));
    }
    return out;
}

} // namespace

TEST(XpScale, HalvingUsesTheTwoByTwoBox)
{
    XpPixmapBgra p;
    ASSERT_EQ(p.Allocate(4, 4), XP_OK);
    // The box truncates: 10 + 11 + 12 + 13 = 46 gives 11, not 12, and 3 * 255 + 254 = 1019 gives
    // 254, not 255.
    const int32_t values[4][4] = {{10, 11, 0, 0}, {12, 13, 0, 0}, {0, 0, 255, 255}, {0, 0, 255, 254}};
    Fill(p, [&](int32_t x, int32_t y) { return values[y][x]; });
    ASSERT_EQ(xpResizePixmap(p, 2, 2), XP_OK);
    EXPECT_EQ(p.GetWidth(), 2);
    EXPECT_EQ(p.GetHeight(), 2);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(Sample(p, 0, 0, c), 11);
        EXPECT_EQ(Sample(p, 1, 1, c), 254);
        EXPECT_EQ(Sample(p, 1, 0, c), 0);
    }
}

TEST(XpScale, ThirdsUseTheBoxWhileOtherReductionsAverageAreas)
{
    // 9 x 9 to 3 x 3: the 3 x 3 box divides exactly.
    XpPixmapRgb8 box;
    Flat(box, 9, 9, 255);
    ASSERT_EQ(xpResizePixmap(box, 3, 3), XP_OK);
    EXPECT_EQ(Sample(box, 1, 1), 255);

    // 9 x 4 to 3 x 4: area averaging along the width; the reciprocal of 3 is
    // rounded down, so 255s come out as 254.
    XpPixmapRgb8 area;
    Flat(area, 9, 4, 255);
    ASSERT_EQ(xpResizePixmap(area, 3, 4), XP_OK);
    for (int32_t x = 0; x < 3; ++x)
        EXPECT_EQ(Sample(area, x, 2), 254);
}

TEST(XpScale, AreaAveragingSplitsPixelsBetweenNeighbours)
{
    // 6 to 4: q = 2, u = 2, v = 3. Pixel 0 = (2 s0 + s1) / 3, pixel 1 =
    // (s1 + 2 s2) / 3, both through floor(2^32 / 3).
    const int32_t s[6] = {30, 90, 200, 7, 0, 255};
    XpPixmapBgra p;
    ASSERT_EQ(p.Allocate(6, 1), XP_OK);
    Fill(p, [&](int32_t x, int32_t) { return s[x]; });
    ASSERT_EQ(xpResizePixmap(p, 4, 1), XP_OK);
    const uint64_t R = (uint64_t{1} << 32) / 3;
    // The first sum is 150, which falls to 49. The second is 90 + 400 = 490, where 163.3 gives 163
    // either way.
    EXPECT_EQ(Sample(p, 0, 0), static_cast<int32_t>(((2 * s[0] + s[1]) * R) >> 32));
    EXPECT_EQ(Sample(p, 1, 0), static_cast<int32_t>(((s[1] + 2 * s[2]) * R) >> 32));
    EXPECT_EQ(Sample(p, 0, 0), 49); // 150 / 3 = 50 exactly, one less through R
}

// Odd ratios on an image large enough to run in bands on several threads,
// both passes, against the unit walk written out above.
TEST(XpScale, AreaAveragingMatchesTheUnitWalkOnLargeImages)
{
    // Neither pair of lengths has a common factor, so the split borders keep shifting across the
    // whole image. The fixed seed below repeats the same image on each run.
    const int32_t W = 1999, H = 1501, w = 607, h = 333;
    std::mt19937 random(7);
    std::vector<int32_t> source(static_cast<size_t>(W) * H);
    for (int32_t& v : source)
        v = static_cast<int32_t>(random() & 0xFF);
    XpPixmapBgra src, dst;
    ASSERT_EQ(src.Allocate(W, H), XP_OK);
    ASSERT_EQ(dst.Allocate(w, h), XP_OK);
    Fill(src, [&](int32_t x, int32_t y) { return source[static_cast<size_t>(y) * W + x]; });
    ASSERT_EQ(xpScalePixmapInto(dst, src), XP_OK);

    // The width is reduced before the height. The order matters, since each pass truncates its
    // results and the other order could differ by one.
    std::vector<std::vector<int32_t>> rows(H);
    for (int32_t y = 0; y < H; ++y)
        rows[y] = AreaReference(std::vector<int32_t>(source.begin() + static_cast<ptrdiff_t>(y) * W,
                                                     source.begin() + static_cast<ptrdiff_t>(y + 1) * W),
                                w);
    // Differences are counted and checked once, so a failure does not print a message for each of
    // the 202131 pixels. One channel is enough because Fill wrote the same value to all of them.
    int mismatches = 0;
    for (int32_t x = 0; x < w; ++x) {
        std::vector<int32_t> column(H);
        for (int32_t y = 0; y < H; ++y)
            column[y] = rows[y][x];
        std::vector<int32_t> expected = AreaReference(column, h);
        for (int32_t y = 0; y < h; ++y)
            mismatches += Sample(dst, x, y, 3) != expected[y];
    }
    EXPECT_EQ(mismatches, 0);
}

// 16-bit samples, including a reduction so steep that the sums need more
// than 32 bits.
TEST(XpScale, AreaAveragingOfSixteenBitSamples)
{
    for (auto [W, w] : {std::pair{1001, 333}, std::pair{70000, 1}, std::pair{70000, 3}}) {
        std::mt19937 random(W + w);
        std::vector<int32_t> line(W);
        for (int32_t& v : line)
            v = static_cast<int32_t>(random() % 65536);
        // Makes sure the largest sample value takes part, whatever the generator yields.
        line[0] = 65535;
        // The height stays at 2, so the one-dimensional reference is enough for the result.
        XpPixmapRgb16 p;
        ASSERT_EQ(p.Allocate(W, 2), XP_OK);
        Fill(p, [&](int32_t x, int32_t) { return line[x]; });
        ASSERT_EQ(xpResizePixmap(p, w, 2), XP_OK);
        std::vector<int32_t> expected = AreaReference(line, w);
        for (int32_t x = 0; x < w; ++x)
            ASSERT_EQ(Sample(p, x, 1, 2), expected[x]) << W << " to " << w << " at " << x;
    }
}

// The linear stretches compute in floating point with the caller's rounding
// mode, on every thread that takes part.
TEST(XpScale, LinearInterpolationFollowsTheCallersRoundingMode)
{
    // With 511 positions the exact value at j is 255 * j / 510 = j / 2. For odd j, adding 0.5
    // lands on a whole number, so the smallest rounding error decides which side the cut falls on.
    // The 3000 equal rows reveal a band computed in another mode.
    const int32_t D = 511, H = 3000;
    auto reference = [&] {
        std::vector<int32_t> out(D);
        for (int32_t j = 0; j < D; ++j) {
            const double x = static_cast<double>(j) * 1 / (D - 1);
            const double t = x - static_cast<int32_t>(x);
            // The last position is copied: there x is 1 and its fraction 0, so the formula would
            // give the first sample instead.
            out[j] = j == D - 1 ? 255 : static_cast<int32_t>(0 * (1.0 - t) + 255 * t + 0.5);
        }
        return out;
    };
    auto scaled = [&] {
        XpPixmapBgra src, dst;
        // These are EXPECT checks because the lambda returns a value, which ASSERT does not allow.
        EXPECT_EQ(src.Allocate(2, H), XP_OK);
        Fill(src, [](int32_t x, int32_t) { return x == 0 ? 0 : 255; });
        EXPECT_EQ(dst.Allocate(D, H), XP_OK);
        EXPECT_EQ(xpScalePixmapInto(dst, src), XP_OK);
        int mismatches = 0;
        std::vector<int32_t> expected = reference();
        for (int32_t y = 0; y < H; ++y)
            for (int32_t j = 0; j < D; ++j)
                mismatches += Sample(dst, j, y, 1) != expected[j];
        return mismatches;
    };
    // Computed before the guard below exists, so it keeps the results of the earlier rounding mode
    // for comparison.
    const std::vector<int32_t> towardZero = reference();
    EXPECT_EQ(scaled(), 0);
    XpFpuRoundingGuard nearest;
    EXPECT_NE(reference(), towardZero); // the case tells the modes apart
    EXPECT_EQ(scaled(), 0);
}

// Several threads scaling large images at once share the band workers.
TEST(XpScale, ConcurrentCallersGetTheSameResults)
{
    XpPixmapBgra source, expected;
    ASSERT_EQ(source.Allocate(1200, 900), XP_OK);
    Fill(source, [](int32_t x, int32_t y) { return (x * 7 + y * 13) & 0xFF; });
    ASSERT_EQ(expected.Allocate(301, 227), XP_OK);
    // The expected image is made before the threads start, so it comes from a call that shares the
    // workers with no other.
    ASSERT_EQ(xpScalePixmapInto(expected, source), XP_OK);

    struct Worker {
        const XpPixmapBgra* source;
        const XpPixmapBgra* expected;
        int same = 0;
    } workers[4];
    auto body = [](void* argument) -> uint32_t {
        Worker* w = static_cast<Worker*>(argument);
        for (int round = 0; round < 3; ++round) {
            XpPixmapBgra out;
            // The thread reports failure by its return value, and the test checks it after
            // joining.
            if (out.Allocate(301, 227) != XP_OK || xpScalePixmapInto(out, *w->source) != XP_OK)
                return 1;
            w->same += std::memcmp(out.GetData(), w->expected->GetData(), out.GetSize()) == 0;
        }
        return 0;
    };
    XpThread* threads[4];
    for (int i = 0; i < 4; ++i) {
        // The record is filled in before its thread starts, and the array outlives the threads, so
        // the pointer passed on stays valid.
        workers[i] = Worker{&source, &expected};
        threads[i] = XpThread::Create(body, &workers[i]);
        ASSERT_NE(threads[i], nullptr);
    }
    for (int i = 0; i < 4; ++i) {
        // Join waits for the thread to end, so its counter can be read afterwards without a lock.
        EXPECT_EQ(XpThread::Join(threads[i]), 0);
        EXPECT_EQ(workers[i].same, 3);
    }
}

TEST(XpScale, EnlargingTwoPixelsInterpolatesLinearlyAndCopiesTheLast)
{
    XpPixmapBgra p;
    ASSERT_EQ(p.Allocate(2, 1), XP_OK);
    Fill(p, [](int32_t x, int32_t) { return x == 0 ? 0 : 255; });
    ASSERT_EQ(xpResizePixmap(p, 5, 1), XP_OK);
    // The position is x = j / 4, which gives 63.75, 127.5 and 191.25. Adding 0.5 and cutting off
    // makes them 64, 128 and 191.
    const int32_t expected[5] = {0, 64, 128, 191, 255};
    for (int32_t x = 0; x < 5; ++x)
        EXPECT_EQ(Sample(p, x, 0, 2), expected[x]) << x;

    // The same along the height.
    XpPixmapRgb8 column;
    ASSERT_EQ(column.Allocate(1, 2), XP_OK);
    Fill(column, [](int32_t, int32_t y) { return y == 0 ? 0 : 255; });
    ASSERT_EQ(xpResizePixmap(column, 1, 5), XP_OK);
    for (int32_t y = 0; y < 5; ++y)
        EXPECT_EQ(Sample(column, 0, y), expected[y]) << y;
}

// With one column there is no neighbour to interpolate with. The values up to 3000 would not fit
// in 8 bits, so a narrowed sample would show.
TEST(XpScale, OnePixelWideImagesAreReplicated)
{
    XpPixmapRgb16 p;
    ASSERT_EQ(p.Allocate(1, 3), XP_OK);
    Fill(p, [](int32_t, int32_t y) { return 1000 * (y + 1); });
    ASSERT_EQ(xpResizePixmap(p, 9, 3), XP_OK);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 9; ++x)
            EXPECT_EQ(Sample(p, x, y, 1), 1000 * (y + 1));
}

TEST(XpScale, CubicWeightsAtHalfway)
{
    int32_t w[4];
    xpCubicWeights(0.5, w);
    // Weights are in units of 1 / 65536. Halfway they are -1/16 and 9/16, that is -4096 and 36864;
    // the outer ones come out as -4095, so the four add up to 65538.
    EXPECT_EQ(w[0], -4095);
    EXPECT_EQ(w[1], 36864);
    EXPECT_EQ(w[2], 36864);
    EXPECT_EQ(w[3], -4095);
    xpCubicWeights(0.0, w);
    EXPECT_EQ(w[0], 0);
    // On a source pixel the whole weight falls on the second tap, so the pixel is reproduced
    // exactly.
    EXPECT_EQ(w[1], 65536);
    EXPECT_EQ(w[2], 0);
    EXPECT_EQ(w[3], 0);
}

TEST(XpScale, CubicEnlargingClampsOvershoot)
{
    // 4 to 7: x = 0, 0.5, 1, 1.5, ...; positions 2 and 3 are cubic. The
    // weights sum to 65538, so full-scale lines would overshoot: clamped.
    XpPixmapBgra bgra;
    Flat(bgra, 4, 1, 255);
    ASSERT_EQ(xpResizePixmap(bgra, 7, 1), XP_OK);
    for (int32_t x = 0; x < 7; ++x)
        EXPECT_EQ(Sample(bgra, x, 0), 255) << x;

    XpPixmapRgb16 rgb16;

    // Here 65535 * 65538 + 32768, shifted right by 16, is 65537. Without the clamp that would wrap
    // to 1 in a 16-bit sample, and the product itself is beyond 32 bits.
    Flat(rgb16, 1, 4, 65535);
    ASSERT_EQ(xpResizePixmap(rgb16, 1, 7), XP_OK);
    for (int32_t y = 0; y < 7; ++y)
        EXPECT_EQ(Sample(rgb16, 0, y), 65535) << y;

    // Position 3 (x = 1.5) mixes s0..s3 with the halfway weights.
    const int32_t s[4] = {0, 100, 200, 50};
    XpPixmapRgb8 line;
    ASSERT_EQ(line.Allocate(4, 1), XP_OK);
    Fill(line, [&](int32_t x, int32_t) { return s[x]; });
    ASSERT_EQ(xpResizePixmap(line, 7, 1), XP_OK);
    // The sum is 36864 * 300 - 4095 * 50 + 32768 = 10887218, which gives 166 after the shift.
    const int32_t sum = -4095 * s[0] + 36864 * s[1] + 36864 * s[2] - 4095 * s[3] + 32768;
    EXPECT_EQ(Sample(line, 3, 0), sum >> 16);
    EXPECT_EQ(Sample(line, 2, 0), 100); // x = 1 exactly
    EXPECT_EQ(Sample(line, 6, 0), 50);  // the copied last pixel
}

TEST(XpScale, SameSizeZeroTargetsAndEmptySources)
{
    XpPixmapBgra p;
    Flat(p, 3, 2, 77);
    // The address is kept to show that a resize to the same size, and the refused ones after it,
    // leave the pixel block in place.
    uint8_t* block = p.GetData();
    EXPECT_EQ(xpResizePixmap(p, 3, 2), XP_OK);
    EXPECT_EQ(p.GetData(), block);
    EXPECT_EQ(xpResizePixmap(p, 0, 2), XP_E_FAIL);
    EXPECT_EQ(xpResizePixmap(p, 3, -1), XP_E_FAIL);
    EXPECT_EQ(xpResizePixmapLanczos3(p, 0, 5), XP_E_FAIL);
    EXPECT_EQ(p.GetData(), block);
    EXPECT_EQ(Sample(p, 2, 1), 77);

    XpPixmapBgra empty;
    EXPECT_EQ(xpResizePixmap(empty, 4, 4), XP_E_FAIL);
    EXPECT_EQ(xpScalePixmapInto(p, empty), XP_E_FAIL);

    // Into a destination of the same size: a byte copy.
    XpPixmapBgra copy;
    ASSERT_EQ(copy.Allocate(3, 2), XP_OK);
    EXPECT_EQ(xpScalePixmapInto(copy, p), XP_OK);
    EXPECT_EQ(std::memcmp(copy.GetData(), p.GetData(), p.GetSize()), 0);
    // Into an unallocated destination: nothing to fill.
    XpPixmapBgra none;
    EXPECT_EQ(xpScalePixmapInto(none, p), XP_E_FAIL);
}

TEST(XpScale, TargetsTooLargeForAPixmapFailAndKeepThePixmap)
{
    XpPixmapBgra p;
    Flat(p, 2, 2, 9);
    EXPECT_EQ(xpResizePixmap(p, 0x40000000, 0x40000000), XP_E_INVALID_ARG);
    EXPECT_EQ(p.GetWidth(), 2);
    EXPECT_EQ(Sample(p, 1, 1), 9);

    // 2 x 20000 to 70000 x 1: the intermediate (70000 x 20000) is beyond any
    // pixmap, so the scaler reports exhausted memory and changes nothing.
    XpPixmapBgra tall;
    // The target itself is small. The width pass runs first, so its result has the new width and
    // the old height, at 4 bytes a pixel 5,600,000,000 bytes.
    Flat(tall, 2, 20000, 5);
    EXPECT_EQ(xpResizePixmap(tall, 70000, 1), XP_E_OUT_OF_MEMORY);
    EXPECT_EQ(tall.GetWidth(), 2);
    EXPECT_EQ(tall.GetHeight(), 20000);
    EXPECT_EQ(xpResizePixmapLanczos3(tall, 70000, 1), XP_E_OUT_OF_MEMORY);
    EXPECT_EQ(Sample(tall, 1, 19999), 5);
}

TEST(XpScale, ResizedBitmapPixmapKeepsItsSectionInStep)
{
    XpPixmapBgraBitmap p;
    Flat(p, 8, 6, 40);
    // The width pass divides by 8, which is exact in binary. The height pass from 6 to 5 divides
    // by 6, whose reciprocal is rounded down, and that is where 40 becomes 39.
    ASSERT_EQ(xpResizePixmap(p, 3, 5), XP_OK);
    ASSERT_NE(p.GetBitmapHandle(), nullptr);
    // The resize replaces the pixel block, so the bitmap handle has to point to the new one. The
    // negative height in the header marks rows stored from the top down.
    EXPECT_EQ(p.GetBitmapHandle()->bits, p.GetData());
    EXPECT_EQ(p.GetBitmapHandle()->width, 3);
    EXPECT_EQ(p.GetBitmapInfo()->biHeight, -5);
    EXPECT_EQ(Sample(p, 2, 4), 39); // 8 to 3 averages areas: 40 comes out one less
}

TEST(XpLanczos3, KernelAndTables)
{
    EXPECT_EQ(xpLanczos3(0.0), 1.0);
    EXPECT_EQ(xpLanczos3(3.0), 0.0);
    EXPECT_EQ(xpLanczos3(-4.5), 0.0);
    // At whole numbers other than zero the sine vanishes just to within rounding, hence the
    // tolerance. From 3 outwards the kernel is cut off and gives exactly zero.
    EXPECT_NEAR(xpLanczos3(1.0), 0.0, 1e-12);
    EXPECT_NEAR(xpLanczos3(0.5), 0.6079271, 1e-6);

    XpResampleTable enlarge;
    ASSERT_EQ(enlarge.Build(10, 20), XP_OK);
    EXPECT_EQ(enlarge.GetTaps(), 6);
    EXPECT_EQ(enlarge.GetLength(), 20);
    // Position 0 lies at 0.25: taps from -3, clamped to the first pixel.
    const int32_t expectedFirst[6] = {0, 0, 0, 0, 1, 2};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(enlarge.GetIndices(0)[k], expectedFirst[k]);
    // The last taps of the last position lie beyond the end and are clamped to pixel 9.
    EXPECT_EQ(enlarge.GetIndices(19)[5], 9);

    XpResampleTable quarter;
    ASSERT_EQ(quarter.Build(400, 100), XP_OK);
    // A reduction widens the kernel by its factor: 6 taps times 400 / 100 makes 24.
    EXPECT_EQ(quarter.GetTaps(), 24);
    for (int32_t i : {0, 50, 99}) {
        int32_t sum = 0;
        for (int32_t k = 0; k < 24; ++k) {
            sum += quarter.GetWeights(i)[k];
            EXPECT_GE(quarter.GetIndices(i)[k], 0);
            EXPECT_LE(quarter.GetIndices(i)[k], 399);
        }
        // Normalised weights, each truncated.
        EXPECT_LE(sum, 65536);
        // Each of the 24 truncations takes off less than one unit, which gives the lower bound.
        EXPECT_GE(sum, 65536 - 24);
    }

    XpResampleTable bad;
    // A refused length leaves the table empty, with no taps.
    EXPECT_EQ(bad.Build(0, 10), XP_E_INVALID_ARG);
    EXPECT_EQ(bad.GetTaps(), 0);
}

TEST(XpLanczos3, FlatImagesStayFlatBothWays)
{
    // From 19 x 11 the cases enlarge both sides, reduce both, and enlarge one while reducing the
    // other. Truncated weights may add up to slightly less than 65536, so cutting off the result
    // instead of rounding it could give 199.
    for (auto [w, h] : {std::pair{37, 23}, std::pair{5, 4}, std::pair{100, 3}}) {
        XpPixmapBgra p;
        Flat(p, 19, 11, 200);
        ASSERT_EQ(xpResizePixmapLanczos3(p, w, h), XP_OK);
        ASSERT_EQ(p.GetWidth(), w);
        ASSERT_EQ(p.GetHeight(), h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                ASSERT_EQ(Sample(p, x, y, 3), 200) << x << ", " << y;
    }
}

TEST(XpLanczos3, RingingIsClampedToTheByteRange)
{
    // A hard edge overshoots on both sides; results stay within 0..255 and
    // the far sides keep their values.
    XpPixmapBgra src, dst;
    ASSERT_EQ(src.Allocate(16, 1), XP_OK);
    Fill(src, [](int32_t x, int32_t) { return x < 8 ? 0 : 255; });
    ASSERT_EQ(dst.Allocate(64, 1), XP_OK);
    ASSERT_EQ(xpScalePixmapIntoLanczos3(dst, src), XP_OK);
    // The ends lie about 8 source pixels from the edge and the kernel reaches 3, so their taps see
    // a single value.
    EXPECT_EQ(Sample(dst, 0, 0), 0);
    EXPECT_EQ(Sample(dst, 63, 0), 255);
    bool sawInBetween = false;
    // The edge between source pixels 7 and 8 falls at 8 * 64 / 16 = 32 in the result, so the
    // transition is looked for around it.
    for (int32_t x = 28; x < 36; ++x)
        sawInBetween |= Sample(dst, x, 0) > 0 && Sample(dst, x, 0) < 255;
    EXPECT_TRUE(sawInBetween);
}

} // namespace xp_scale_test
