#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/core/PlaneBuffer.h"

namespace plane_buffer_test {

using vize_moriva::PlaneBuffer;

namespace {

// Coordinate i reflected into 0..n - 1 the long way: mirror about the first
// or the last sample (which is not repeated) until it lies inside.
int32_t mirrored(int32_t i, int32_t n)
{
    if (n == 1)
        return 0;
    while (i < 0 || i >= n)
        i = i < 0 ? -i : 2 * n - 2 - i;
    return i;
}

// Writes every sample, margins included, so that the sanitizer sees any
// sample of the layout that lies outside the block.
void touchEverySample(PlaneBuffer& b)
{
    const int32_t m = b.margin();
    for (int32_t y = -m; y < b.height() + m; ++y)
        for (int32_t x = -m; x < b.width() + m; ++x)
            *b.pixel(x, y) = static_cast<int16_t>(x ^ y);
}

} // namespace

TEST(PlaneBuffer, LayoutKeepsEveryRowAlignedInsideTheBlock)
{
    struct Case {
        int32_t width, height, margin;
        int32_t stride, rowCount, sampleCount;
    };
    const Case cases[] = {
        {256, 256, 8, 288, 272, 78368},
        {256, 256, 22, 312, 300, 300 * 312 + 32},
        {260, 100, 0, 272, 100, 100 * 272 + 32},
        {7, 3, 1, 16, 5, 5 * 16 + 32},
        {1, 1, 22, 56, 45, 45 * 56 + 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " margin " << c.margin);
        PlaneBuffer b("img_H");
        ASSERT_EQ(b.allocate(c.width, c.height, c.margin), 0);
        EXPECT_STREQ(b.name(), "img_H");
        EXPECT_EQ(b.stride(), c.stride);
        EXPECT_EQ(b.rowCount(), c.rowCount);
        EXPECT_EQ(b.sampleCount(), c.sampleCount);
        EXPECT_EQ(b.stride() % 8, 0);
        EXPECT_GE(b.stride(), c.width + 2 * c.margin + 2);
        for (int32_t y = -c.margin; y < c.height + c.margin; ++y)
            EXPECT_EQ(reinterpret_cast<uintptr_t>(b.row(y)) % 16, 0u) << "row " << y;
        const auto* start = reinterpret_cast<const uint8_t*>(b.allocation());
        const auto* first = reinterpret_cast<const uint8_t*>(b.pixel(-c.margin, -c.margin));
        const auto* last = reinterpret_cast<const uint8_t*>(b.pixel(c.width + c.margin - 1, c.height + c.margin - 1));
        EXPECT_GE(first - start, 17);
        EXPECT_LE(last + 2, start + 2 * static_cast<ptrdiff_t>(b.sampleCount()));
        touchEverySample(b);
    }
}

// A zeroed block has the layout of a plain one and every sample 0; the
// buffer frees either kind when it takes the other or dies.
TEST(PlaneBuffer, ZeroedBlocksAreLaidOutAlikeAndReadAsZero)
{
    PlaneBuffer plain, zeroed;
    ASSERT_EQ(plain.allocate(300, 40, 22), 0);
    ASSERT_EQ(zeroed.allocateZeroed(300, 40, 22), 0);
    EXPECT_EQ(zeroed.stride(), plain.stride());
    EXPECT_EQ(zeroed.rowCount(), plain.rowCount());
    EXPECT_EQ(zeroed.sampleCount(), plain.sampleCount());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(zeroed.allocation()) % 64, 0u);
    for (int32_t y = -22; y < 40 + 22; ++y) {
        ASSERT_EQ(reinterpret_cast<uintptr_t>(zeroed.row(y)) % 16, 0u) << "row " << y;
        for (int32_t x = -22; x < 300 + 22; ++x)
            ASSERT_EQ(*zeroed.pixel(x, y), 0) << x << ", " << y;
    }
    touchEverySample(zeroed);
    ASSERT_EQ(zeroed.allocate(10, 10, 1), 0);
    ASSERT_EQ(zeroed.allocateZeroed(20, 10, 1), 0);
    EXPECT_EQ(*zeroed.pixel(19, 9), 0);
    EXPECT_EQ(zeroed.allocateZeroed(-1, 10, 1), 2);
    EXPECT_EQ(zeroed.width(), 20);
}

TEST(PlaneBuffer, FailedAllocateKeepsTheOldBlock)
{
    PlaneBuffer b;
    EXPECT_FALSE(b.isValid());
    ASSERT_EQ(b.allocate(16, 8, 8), 0);
    *b.pixel(3, 2) = 1234;
    const int16_t* origin = b.origin();

    // 2^31 samples and more cannot be had; a negative size is refused.
    EXPECT_EQ(b.allocate(50000, 50000, 0), 3);
    EXPECT_EQ(b.allocate(-1, 8, 0), 2);
    EXPECT_EQ(b.allocate(16, 8, -2), 2);
    EXPECT_EQ(b.origin(), origin);
    EXPECT_EQ(b.width(), 16);
    EXPECT_EQ(b.height(), 8);
    EXPECT_EQ(b.margin(), 8);
    EXPECT_EQ(b.stride(), 48);
    EXPECT_EQ(*b.pixel(3, 2), 1234);
    EXPECT_TRUE(b.isValid());

    // A successful allocate replaces the block.
    ASSERT_EQ(b.allocate(4, 4, 0), 0);
    EXPECT_EQ(b.width(), 4);
    EXPECT_EQ(b.margin(), 0);
}

TEST(PlaneBuffer, ReflectsMarginsWithoutRepeatingTheEdge)
{
    PlaneBuffer b;
    ASSERT_EQ(b.allocate(4, 4, 2), 0);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            *b.pixel(x, y) = static_cast<int16_t>(10 * y + x + 1);
    b.fillMargins();
    std::vector<int16_t> row0;
    for (int32_t x = -2; x <= 5; ++x)
        row0.push_back(*b.pixel(x, 0));
    EXPECT_EQ(row0, (std::vector<int16_t>{3, 2, 1, 2, 3, 4, 3, 2}));
    // Corners reflect both ways: (-1, -1) is (1, 1), (5, 5) is (1, 1).
    EXPECT_EQ(*b.pixel(-1, -1), 12);
    EXPECT_EQ(*b.pixel(5, 5), 12);
    EXPECT_EQ(*b.pixel(4, -2), 23);
}

TEST(PlaneBuffer, MarginsOfPlanesSmallerThanTheMarginStayInside)
{
    // Wider margins than the plane mirror back and forth; a one-sample plane
    // repeats its sample. The sanitizer checks that nothing outside the
    // block is read.
    struct Case {
        int32_t width, height, margin;
    };
    for (const Case c : {Case{4, 4, 2}, Case{23, 23, 22}, Case{5, 3, 8}, Case{2, 7, 22}, Case{1, 1, 22},
                         Case{1, 4, 3}, Case{9, 1, 8}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " margin " << c.margin);
        PlaneBuffer b;
        ASSERT_EQ(b.allocate(c.width, c.height, c.margin), 0);
        b.fill(-1);
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x)
                *b.pixel(x, y) = static_cast<int16_t>(100 * y + x);
        b.fillMargins();
        for (int32_t y = -c.margin; y < c.height + c.margin; ++y)
            for (int32_t x = -c.margin; x < c.width + c.margin; ++x)
                ASSERT_EQ(*b.pixel(x, y), 100 * mirrored(y, c.height) + mirrored(x, c.width)) << x << ", " << y;
    }

    // Nothing to reflect: an empty buffer and one without samples are left.
    PlaneBuffer empty;
    empty.fillMargins();
    PlaneBuffer noRows;
    ASSERT_EQ(noRows.allocate(8, 0, 2), 0);
    noRows.fill(5);
    noRows.fillMargins();
    EXPECT_EQ(*noRows.pixel(-2, -2), 5);
}

TEST(PlaneBuffer, ClearFillAndCopy)
{
    PlaneBuffer b;
    ASSERT_EQ(b.allocate(10, 6, 8), 0);
    b.clear();
    b.fill(7);
    // fill covers rowCount x stride samples from the block's start; the 32
    // samples after them stay as clear left them.
    const int16_t* block = b.allocation();
    const int32_t filled = b.rowCount() * b.stride();
    EXPECT_EQ(block[0], 7);
    EXPECT_EQ(block[filled - 1], 7);
    for (int32_t i = filled; i < b.sampleCount(); ++i)
        EXPECT_EQ(block[i], 0);

    // Inner samples only, each side with its own stride.
    PlaneBuffer source;
    ASSERT_EQ(source.allocate(10, 6, 0), 0);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 10; ++x)
            *source.pixel(x, y) = static_cast<int16_t>(y * 10 + x);
    ASSERT_NE(source.stride(), b.stride());
    b.copyFrom(source);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 10; ++x)
            EXPECT_EQ(*b.pixel(x, y), y * 10 + x);
    EXPECT_EQ(*b.pixel(-1, 0), 7);
    EXPECT_EQ(*b.pixel(10, 5), 7);
    EXPECT_EQ(*b.pixel(0, 6), 7);

    // Another size, or a side that is not valid: nothing is copied.
    PlaneBuffer other, noWidth;
    ASSERT_EQ(other.allocate(10, 5, 0), 0);
    ASSERT_EQ(noWidth.allocate(0, 6, 8), 0);
    EXPECT_FALSE(noWidth.isValid());
    other.fill(3);
    noWidth.fill(4);
    b.copyFrom(other);
    b.copyFrom(noWidth);
    noWidth.copyFrom(source);
    EXPECT_EQ(*b.pixel(9, 4), 49);
    EXPECT_EQ(*noWidth.pixel(-1, 0), 4);
}

} // namespace plane_buffer_test
