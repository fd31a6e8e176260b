#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "engine/core/EngineResult.h"
#include "engine/core/MosaicResampling.h"
#include "engine/core/PlaneBuffer.h"

namespace mosaic_resampling_test {

using vize_moriva::copyOrResample;
using vize_moriva::PlaneBuffer;
using vize_moriva::resampleMosaic;

namespace {

using Image = std::vector<std::vector<int32_t>>; // [y][x]

// One pass along x of a site image the long way: every tap's weight
// computed where it is used, every tap reflected where it is read.
Image passAlongX(const Image& in, int32_t n, double offset)
{
    const int32_t a = static_cast<int32_t>(in[0].size());
    const long double e = static_cast<long double>(a) / n;
    Image out(in.size(), std::vector<int32_t>(n));
    for (size_t y = 0; y < in.size(); ++y) {
        for (int32_t i = 0; i < n; ++i) {
            const long double l = i + static_cast<long double>(offset);
            const int32_t s0 = static_cast<int32_t>(e * (l - 2)) + 1;
            const int32_t k = static_cast<int32_t>(e * (l + 2)) - s0;
            std::vector<double> kv;
            double sum = 0;
            for (int32_t s = s0; s < s0 + k; ++s) {
                const double t = static_cast<double>((s + static_cast<long double>(offset)) / e - l);
                const double pt = 3.14159265358979323846 * t;
                kv.push_back(std::fabs(t) <= 0.005 ? 1.0 : std::sin(pt) * std::sin(pt / 2) / (pt * pt / 2));
                sum += kv.back();
            }
            int64_t acc = 0;
            for (int32_t j = 0; j < k; ++j) {
                int32_t v = s0 + j;
                while (v < 0 || v >= a)
                    v = v < 0 ? -v : 2 * a - v - 2;
                acc += int64_t{static_cast<int32_t>(1 / sum * kv[j] * 32768)} * in[y][v];
            }
            out[y][i] = acc < 0 ? 0 : acc >= (1 << 29) ? 0x3FFF : static_cast<int32_t>(acc >> 15);
        }
    }
    return out;
}

Image transposed(const Image& in)
{
    Image out(in[0].size(), std::vector<int32_t>(in.size()));
    for (size_t y = 0; y < in.size(); ++y)
        for (size_t x = 0; x < in[0].size(); ++x)
            out[x][y] = in[y][x];
    return out;
}

// The reduced mosaic the long way: site by site, across, then down.
Image referenceReduction(const PlaneBuffer& src, int32_t w, int32_t h)
{
    Image out(h, std::vector<int32_t>(w, 0));
    for (int32_t cy = 0; cy < 2; ++cy)
        for (int32_t cx = 0; cx < 2; ++cx) {
            Image site(src.height() / 2, std::vector<int32_t>(src.width() / 2));
            for (size_t y = 0; y < site.size(); ++y)
                for (size_t x = 0; x < site[0].size(); ++x)
                    site[y][x] = *src.pixel(static_cast<int32_t>(2 * x) + cx, static_cast<int32_t>(2 * y) + cy);
            const Image across = passAlongX(site, w / 2, cx ? 0.75 : 0.25);
            const Image down = transposed(passAlongX(transposed(across), h / 2, cy ? 0.75 : 0.25));
            for (int32_t y = 0; y < h / 2; ++y)
                for (int32_t x = 0; x < w / 2; ++x)
                    out[2 * y + cy][2 * x + cx] = down[y][x];
        }
    return out;
}

void fillMosaic(PlaneBuffer& p, const std::function<int16_t(int32_t x, int32_t y)>& value)
{
    for (int32_t y = 0; y < p.height(); ++y)
        for (int32_t x = 0; x < p.width(); ++x)
            *p.pixel(x, y) = value(x, y);
}

} // namespace

TEST(MosaicResampling, EqualSizesCopyAndNullBuffersAreRefused)
{
    PlaneBuffer src, dst;
    ASSERT_EQ(src.allocate(6, 4, 22), 0);
    ASSERT_EQ(dst.allocate(6, 4, 22), 0);
    fillMosaic(src, [](int32_t x, int32_t y) { return static_cast<int16_t>(x * 100 + y - 7); });
    dst.fill(0x1234);
    EXPECT_EQ(copyOrResample(&src, &dst), 0);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x)
            EXPECT_EQ(*dst.pixel(x, y), *src.pixel(x, y));
    EXPECT_EQ(*dst.pixel(-1, 0), 0x1234) << "margins are left to the owner";

    EXPECT_EQ(copyOrResample(nullptr, &dst), vize_moriva::kEngineCannotOpen);
    EXPECT_EQ(copyOrResample(&src, nullptr), vize_moriva::kEngineCannotOpen);
    PlaneBuffer larger;
    ASSERT_EQ(larger.allocate(8, 4, 0), 0);
    EXPECT_EQ(copyOrResample(&src, &larger), vize_moriva::kEngineNotAvailable);
}

// On any number of threads, more than there are lines too: the lines of
// each pass are shared out, and every sample is the long way's.
TEST(MosaicResampling, MatchesTheReductionComputedTheLongWayOnAnyNumberOfThreads)
{
    struct Case {
        int32_t W, H, w, h, threads;
    } cases[] = {{100, 60, 20, 12, 1}, {90, 46, 6, 2, 3}, {71, 37, 14, 6, 4}, {40, 40, 40, 26, 1},
                 {30, 24, 12, 24, 7},  {100, 60, 20, 12, 5}, {71, 37, 14, 6, 0}};
    std::mt19937 random(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " -> " << c.w << "x" << c.h << " on " << c.threads);
        PlaneBuffer src, dst;
        ASSERT_EQ(src.allocate(c.W, c.H, 0), 0);
        ASSERT_EQ(dst.allocate(c.w, c.h, 8), 0);
        fillMosaic(src, [&](int32_t, int32_t) { return static_cast<int16_t>(random() % 0x4000); });
        ASSERT_EQ(resampleMosaic(src, dst, c.threads), 0);
        const Image expected = referenceReduction(src, c.w, c.h);
        int32_t mismatches = 0;
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < c.w; ++x)
                mismatches += *dst.pixel(x, y) != expected[y][x];
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(MosaicResampling, ConstantMosaicStaysWithinTheWeightsRoundingPerPass)
{
    // Truncated weights lose or gain at most one unit each: a pass scales a
    // constant by 1 -/+ taps / 32768, and the final shift drops below one.
    for (int16_t v : {int16_t{1000}, int16_t{8000}, int16_t{0x3FFF}}) {
        PlaneBuffer src, dst;
        ASSERT_EQ(src.allocate(1000, 600, 22), 0);
        ASSERT_EQ(dst.allocate(66, 40, 22), 0);
        src.fill(v);
        ASSERT_EQ(copyOrResample(&src, &dst), 0);
        const double taps = 4.0 * 500 / 33; // the largest tap count of the wider pass
        const double bound = v * (1 - std::pow(1 - taps / 32768, 2)) + 1;
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 66; ++x) {
                ASSERT_LE(std::abs(*dst.pixel(x, y) - v), bound) << x << "," << y;
                ASSERT_LE(*dst.pixel(x, y), 0x3FFF);
            }
    }
}

TEST(MosaicResampling, SitesNeverMixAndOvershootClipsToZero)
{
    // Red sites (even column, even row) at full scale beside a black half:
    // the other sites stay 0, and the negative lobes next to the bright
    // edge give 0 on the red sites, never a wrapped value.
    PlaneBuffer src, dst;
    ASSERT_EQ(src.allocate(400, 120, 22), 0);
    ASSERT_EQ(dst.allocate(80, 24, 22), 0);
    fillMosaic(src, [](int32_t x, int32_t y) { return int16_t(x % 2 == 0 && y % 2 == 0 && x < 200 ? 0x3FFF : 0); });
    ASSERT_EQ(copyOrResample(&src, &dst), 0);
    for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = 0; x < 80; ++x) {
            const int16_t s = *dst.pixel(x, y);
            if (x % 2 || y % 2) {
                ASSERT_EQ(s, 0) << x << "," << y;
                continue;
            }
            ASSERT_GE(s, 0);
            ASSERT_LE(s, 0x3FFF);
            if (x < 36) {
                EXPECT_GE(s, 0x3FF0);
            } else if (x >= 48) {
                EXPECT_EQ(s, 0) << "the lobe's undershoot beside the edge, at " << x << "," << y;
            }
        }
}

} // namespace mosaic_resampling_test
