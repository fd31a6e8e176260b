/*
 * Counts the pixels of a picture by luminance, keeps the counts as an array of 32-bit bins, and
 * draws them as a bar chart. The counting runs in parallel bands, each filling a private table
 * that is merged into the shared bins at its end. Writing and reading use the same fixed-size
 * block of little-endian words, so a stored histogram does not depend on the machine. The chart
 * takes its vertical scale from the sum of the bins and its bar heights from their maxima.
 */
#include "imaging/XpHistogram.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "base/XpAbstractFile.h"
#include "XpParallel.h"
#include "XpSurface.h"

XpHistogram::XpHistogram()
{
    Clear();
}

XpHistogram::XpHistogram(const XpHistogram& other)
{
    std::memcpy(m_counts, other.m_counts, sizeof(m_counts));
}

XpHistogram::~XpHistogram() = default;

void XpHistogram::Clear()
{
    std::memset(m_counts, 0, sizeof(m_counts));
}

uint32_t XpHistogram::Sum(uint32_t start, uint32_t end) const
{
    // Only the end is clamped; a start at or behind it skips the loop and gives 0.
    end = std::min(end, kBins);
    uint32_t sum = 0;
    for (uint32_t i = start; i < end; ++i)
        sum += m_counts[i];
    return sum;
}

uint32_t XpHistogram::Maximum(uint32_t start, uint32_t end) const
{
    end = std::min(end, kBins);
    uint32_t most = 0;
    for (uint32_t i = start; i < end; ++i)
        most = std::max(most, m_counts[i]);
    return most;
}

void XpHistogram::Add(const XpHistogram& other)
{
    for (uint32_t i = 0; i < kBins; ++i)
        m_counts[i] += other.m_counts[i];
}

XpHistogram& XpHistogram::Assign(const XpHistogram& other)
{
    if (&other != this)
        std::memcpy(m_counts, other.m_counts, sizeof(m_counts));
    return *this;
}

XpResult XpHistogram::Write(XpAbstractFile& stream) const
{
    uint8_t bytes[kStoredSize];
    for (uint32_t i = 0; i < kBins; ++i) {
        const uint32_t v = m_counts[i];
        bytes[4 * i] = static_cast<uint8_t>(v);
        bytes[4 * i + 1] = static_cast<uint8_t>(v >> 8);
        bytes[4 * i + 2] = static_cast<uint8_t>(v >> 16);
        bytes[4 * i + 3] = static_cast<uint8_t>(v >> 24);
    }
    uint64_t written = 0;
    XpResult r = stream.Write(bytes, kStoredSize, &written);
    // A stream may report success and still take fewer bytes, which counts as a full disk here.
    if (r == XP_OK && written != kStoredSize)
        return XP_E_FILE_DISK_FULL;
    return r;
}

XpResult XpHistogram::Read(XpAbstractFile& stream)
{
    uint8_t bytes[kStoredSize];
    uint64_t read = 0;
    XpResult r = stream.Read(bytes, kStoredSize, &read);
    if (r != XP_OK)
        return r;
    // The bins are changed only after the whole block has arrived, so a short read keeps the old
    // counts.
    if (read != kStoredSize)
        return XP_E_FILE_EOF;
    for (uint32_t i = 0; i < kBins; ++i) {
        m_counts[i] = uint32_t{bytes[4 * i]} | uint32_t{bytes[4 * i + 1]} << 8 | uint32_t{bytes[4 * i + 2]} << 16 |
                      uint32_t{bytes[4 * i + 3]} << 24;
    }
    return XP_OK;
}

XpResult xpComputeLuminanceHistogram(const XpPixmapBgra* pixmap, XpHistogram* histogram)
{
    if (!histogram)
        return XP_E_MISSING_OBJECT;
    // Cleared before the pixmap is checked, so a missing picture leaves an empty histogram and not
    // old counts.
    histogram->Clear();
    if (!pixmap || !pixmap->GetData())
        return XP_E_FAIL;

    const XpSurface s = xpSurfaceOf(*pixmap);
    uint32_t* counts = histogram->GetCounts();
    xpParallelBands(s.height, int64_t{s.width} * 4, [&](int32_t first, int32_t last) {
        uint32_t local[XpHistogram::kBins] = {};
        for (int32_t y = first; y < last; ++y) {
            const uint8_t* p = s.Row<const uint8_t>(y);
            // The weights add up to 1023, not 1024, so white gives 255 * 1023 >> 10 = 254 and the
            // index stays inside the table.
            for (int32_t x = 0; x < s.width; ++x, p += 4)
                ++local[(117 * p[0] + 600 * p[1] + 306 * p[2]) >> 10];
        }
        for (uint32_t i = 0; i < XpHistogram::kBins; ++i) {
            // Bands can finish at the same time, so the shared bin needs an atomic add; relaxed
            // order is enough because only the totals matter.
            if (local[i])
                std::atomic_ref<uint32_t>(counts[i]).fetch_add(local[i], std::memory_order_relaxed);
        }
    });
    return XP_OK;
}

XpPixmapBgra* xpRenderHistogram(const XpHistogram& histogram, int32_t width, int32_t height)
{
    // One column would make the division by width - 1 below a division by zero.
    if (width < 2 || height < 1)
        return nullptr;
    std::unique_ptr<XpPixmapBgra> chart(new (std::nothrow) XpPixmapBgra);
    if (!chart || chart->Allocate(width, height) != XP_OK)
        return nullptr;
    std::unique_ptr<int32_t[]> tops(new (std::nothrow) int32_t[width]);
    if (!tops)
        return nullptr;

    // Bin 255 is left out: luminance never reaches it.
    const uint32_t total = histogram.Sum(0, 255);
    uint64_t full = 3 * static_cast<uint64_t>(std::lrint(std::sqrt(static_cast<double>(total))));
    if (full == 0)
        full = 1;

    // Columns step through the bins in 8.8 fixed point; the last column
    // covers no bin and shows only its one-row bar.
    const uint32_t step = 0xFF00u / static_cast<uint32_t>(width - 1);
    for (int32_t i = 0; i < width; ++i) {
        const uint32_t f = static_cast<uint32_t>(i) * step;
        const uint32_t firstBin = f >> 8;
        const uint32_t endBin = i == width - 1 ? firstBin : (f + step) >> 8;
        // Bars above the full scale are cut off, which also keeps the row computed next from going
        // negative.
        const uint64_t m = std::min<uint64_t>(histogram.Maximum(firstBin, endBin), full);
        // With height 101, full 3000 and m 1500 the top is 101 - 50 - 1 = 50; m = 0 still leaves
        // the bottom row grey.
        tops[i] = static_cast<int32_t>(height - static_cast<int64_t>((height - 1) * m / full) - 1);
    }

    XpPixelBGRA<uint8_t> white, grey;
    white.blue = white.green = white.red = white.alpha = 255;
    grey.blue = grey.green = grey.red = 0x9A;
    grey.alpha = 0xFF;
    for (int32_t y = 0; y < height; ++y) {
        XpPixelBGRA<uint8_t>* row = chart->GetPixelRow(y);
        for (int32_t x = 0; x < width; ++x)
            row[x] = y < tops[x] ? white : grey;
    }
    return chart.release();
}
