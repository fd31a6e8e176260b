/*
 * Checks the 256-bin histogram: range queries and arithmetic on the counts, filling from an
 * image's luminance, drawing as a bar chart, and storing as 1024 bytes. Ranges take their first
 * bin and leave out their end, and counts are 32-bit values that wrap. The chart tests read the
 * drawn pixels back through BarHeight, so they depend on the exact grey and white that the
 * renderer uses.
 */
#include <gtest/gtest.h>

#include <memory>

#include "base/XpMemoryFile.h"
#include "imaging/XpHistogram.h"
#include "imaging/XpPixmapOps.h"

namespace xp_histogram_test {

namespace {

// Number of grey rows at the bottom of column x.
int32_t BarHeight(const XpPixmapBgra& chart, int32_t x)
{
    int32_t rows = 0;
    for (int32_t y = 0; y < chart.GetHeight(); ++y) {
        const XpPixelBGRA<uint8_t>& p = chart.GetPixelRow(y)[x];
        // Grey 0x9A belongs to a bar, and a pixel of any other colour must be opaque white, so
        // each call checks the column's background too.
        if (p.blue == 0x9A && p.green == 0x9A && p.red == 0x9A && p.alpha == 0xFF)
            ++rows;
        else
            EXPECT_TRUE(p.blue == 255 && p.green == 255 && p.red == 255 && p.alpha == 255);
    }
    return rows;
}

} // namespace

TEST(XpHistogram, CountsSumsAndMaxima)
{
    XpHistogram h;
    EXPECT_EQ(h.Size(), 256u);
    EXPECT_EQ(h.Sum(0, 256), 0u);
    h[3] = 5;
    h[200] = 7;
    h[255] = 0xFFFFFFFF;
    // The end bin is excluded, which leaves the huge count in bin 255 out: 5 + 7 = 12.
    EXPECT_EQ(h.Sum(0, 255), 12u);
    EXPECT_EQ(h.Sum(0, 256), 11u); // wraps modulo 2^32
    // Bins 3 and 200 lie just outside this range on either side. An empty or reversed range, as in
    // the next two lines, sums to 0 as well.
    EXPECT_EQ(h.Sum(4, 200), 0u);
    EXPECT_EQ(h.Sum(10, 10), 0u);
    EXPECT_EQ(h.Sum(200, 3), 0u);
    EXPECT_EQ(h.Maximum(0, 255), 7u);
    EXPECT_EQ(h.Maximum(200, 100), 0u);
    EXPECT_EQ(h.Maximum(0, 1000), 0xFFFFFFFFu); // an end beyond 256 stops at 256

    XpHistogram copy(h);
    copy.Add(h);
    EXPECT_EQ(copy[3], 10u);
    EXPECT_EQ(copy[255], 0xFFFFFFFEu);
    // Assigning a histogram to itself must keep the counts; clearing the target before copying
    // would lose the 7 + 7 = 14 in bin 200.
    copy.Assign(copy);
    EXPECT_EQ(copy[200], 14u);
    copy = h;
    EXPECT_EQ(copy[200], 7u);
    copy.Clear();
    EXPECT_EQ(copy.Maximum(0, 256), 0u);
}

TEST(XpHistogram, LuminanceBins)
{
    // The bins agree with the usual weights 0.299, 0.587 and 0.114 cut to whole numbers: green
    // gives 255 x 0.587 = 149.685, so 149. White is expected in 254, not 255.
    struct Case {
        uint8_t red, green, blue;
        uint32_t bin;
    } cases[] = {{255, 255, 255, 254}, {0, 0, 0, 0}, {255, 0, 0, 76}, {0, 255, 0, 149}, {0, 0, 255, 29}};
    for (const Case& c : cases) {
        XpPixmapBgra p;
        ASSERT_EQ(p.Allocate(3, 2), XP_OK);
        xpFillPixmap(p, c.red, c.green, c.blue, 17);
        XpHistogram h;
        // This old count must vanish: the total below is exactly the 3 x 2 = 6 pixels, so the
        // computation starts from cleared bins.
        h[100] = 1;
        ASSERT_EQ(xpComputeLuminanceHistogram(&p, &h), XP_OK);
        EXPECT_EQ(h[c.bin], 6u) << int(c.red) << " " << int(c.green) << " " << int(c.blue);
        EXPECT_EQ(h.Sum(0, 256), 6u);
    }
}

TEST(XpHistogram, LargeImagesCountEveryPixelOnce)
{
    XpPixmapBgra p;
    ASSERT_EQ(p.Allocate(1500, 1200), XP_OK);
    // The left half is red (bin 76) and the right half black (bin 0), so a pixel lost or counted
    // twice would upset one of two counts of 900,000.
    for (int32_t y = 0; y < 1200; ++y)
        for (int32_t x = 0; x < 1500; ++x)
            p.GetPixelRow(y)[x] = XpPixelBGRA<uint8_t>{{}, 0, 0, static_cast<uint8_t>(x < 750 ? 255 : 0), 255};
    XpHistogram h;
    ASSERT_EQ(xpComputeLuminanceHistogram(&p, &h), XP_OK);
    EXPECT_EQ(h.Sum(0, 256), 1500u * 1200u);
    EXPECT_EQ(h[76], 750u * 1200u);
    EXPECT_EQ(h[0], 750u * 1200u);
}

TEST(XpHistogram, LuminanceFailures)
{
    XpPixmapBgra p;
    ASSERT_EQ(p.Allocate(1, 1), XP_OK);
    // A missing histogram has its own error code, while a missing or unallocated image gives
    // XP_E_FAIL.
    EXPECT_EQ(xpComputeLuminanceHistogram(&p, nullptr), XP_E_MISSING_OBJECT);
    XpHistogram h;
    h[5] = 5;
    XpPixmapBgra empty;
    EXPECT_EQ(xpComputeLuminanceHistogram(&empty, &h), XP_E_FAIL);
    EXPECT_EQ(h[5], 0u); // cleared all the same
    EXPECT_EQ(xpComputeLuminanceHistogram(nullptr, &h), XP_E_FAIL);
}

TEST(XpHistogram, RenderScalesBarsToThreeRootsOfTheTotal)
{
    // Bins 0..254 sum to 10,000: full scale c = 3 x 100 = 300.
    XpHistogram h;
    h[150] = 150;
    h[10] = 300;
    h[20] = 5000;
    h[30] = 4550;
    h[255] = 123456; // left out of the total
    // The caller owns the returned pixmap, hence the unique_ptr.
    std::unique_ptr<XpPixmapBgra> chart(xpRenderHistogram(h, 256, 101));
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->GetWidth(), 256);
    EXPECT_EQ(chart->GetHeight(), 101);
    EXPECT_EQ(BarHeight(*chart, 150), 51); // 101 - (100 x 150) / 300 - 1 = 50 white rows
    EXPECT_EQ(BarHeight(*chart, 10), 101); // reaches c: full
    EXPECT_EQ(BarHeight(*chart, 20), 101); // beyond c: full, no overflow
    // A count of 0 still draws one grey row: 101 - 0 - 1 = 100 rows stay white.
    EXPECT_EQ(BarHeight(*chart, 151), 1);  // column i shows bin i
    EXPECT_EQ(BarHeight(*chart, 255), 1);  // the last column covers no bin
}

TEST(XpHistogram, RenderEmptyAndDegenerateCharts)
{
    XpHistogram empty;
    std::unique_ptr<XpPixmapBgra> chart(xpRenderHistogram(empty, 40, 12));
    ASSERT_NE(chart, nullptr);
    // The total is 0, and so is the full scale derived from it; the chart must come out as a
    // one-row base line without a division by zero.
    for (int32_t x = 0; x < 40; ++x)
        EXPECT_EQ(BarHeight(*chart, x), 1);

    // Huge counts: (height - 1) x m does not overflow.
    XpHistogram huge;
    // 4999 x 0xFFFFFFFF needs about 45 bits, so a 32-bit product would wrap and shorten the bar.
    huge[0] = 0xFFFFFFFF;
    std::unique_ptr<XpPixmapBgra> tall(xpRenderHistogram(huge, 2, 5000));
    ASSERT_NE(tall, nullptr);
    EXPECT_EQ(BarHeight(*tall, 0), 5000);

    EXPECT_EQ(xpRenderHistogram(empty, 1, 10), nullptr);
    EXPECT_EQ(xpRenderHistogram(empty, 0, 10), nullptr);
    EXPECT_EQ(xpRenderHistogram(empty, 10, 0), nullptr);
    EXPECT_EQ(xpRenderHistogram(empty, 0x40000000, 0x40000000), nullptr);
}

TEST(XpHistogram, StoredFormIsLittleEndianAndRoundTrips)
{
    XpHistogram h;
    // The product has four equal bytes and adding 7 makes the lowest one differ, so a wrong byte
    // order shows. Bin 255 wraps around: 0xFFFFFFFF + 7 = 6.
    for (uint32_t i = 0; i < 256; ++i)
        h[i] = i * 0x01010101u + 7;
    XpMemoryFile file;
    ASSERT_EQ(h.Write(file), XP_OK);
    ASSERT_EQ(file.GetSize(), 1024);
    const uint8_t* bytes = static_cast<const uint8_t*>(file.GetBuffer());
    // Bin 1 = 0x01010108, least significant byte first.
    EXPECT_EQ(bytes[4], 0x08);
    EXPECT_EQ(bytes[5], 0x01);
    EXPECT_EQ(bytes[1020], static_cast<uint8_t>(255 * 0x01010101u + 7));

    // Writing leaves the position behind the last count, so the file has to be rewound before it
    // is read.
    ASSERT_EQ(file.Seek(0, XP_SEEK_BEGIN), XP_OK);
    XpHistogram back;
    ASSERT_EQ(back.Read(file), XP_OK);
    for (uint32_t i = 0; i < 256; ++i)
        ASSERT_EQ(back[i], h[i]) << i;

    // A short record is an error and leaves the counts alone.
    uint8_t shortRecord[1000] = {1};
    // 1000 bytes hold 250 of the 256 counts. Storing them while reading would have turned bin 1
    // into 0.
    XpMemoryFile truncated(shortRecord, sizeof(shortRecord), false);
    EXPECT_EQ(back.Read(truncated), XP_E_FILE_EOF);
    EXPECT_EQ(back[1], h[1]);
}

} // namespace xp_histogram_test
