#pragma once
// 256-bin histograms: the red, green, blue and luminance histograms of an
// image, and the luminance histogram of a thumbnail, which the browser
// keeps in its disk cache and draws as a small bar chart.
//
// The stored form is the 256 counts as unsigned 32-bit little-endian
// values, bin 0 first, 1,024 bytes, no header.

#include <cstddef>
#include <cstdint>

#include "base/XpResult.h"
#include "imaging/XpPixmap.h"

class XpAbstractFile;

class XpHistogram {
public:
    static constexpr uint32_t kBins = 256;
    static constexpr uint32_t kStoredSize = 4 * kBins;

    // All counts 0.
    XpHistogram();
    XpHistogram(const XpHistogram& other);
    XpHistogram& operator=(const XpHistogram& other) { return Assign(other); }
    virtual ~XpHistogram();

    void Clear();
    uint32_t Size() const { return kBins; }

    // Sum of bins start to end - 1, wrapping modulo 2^32; 0 when start >= end.
    // An end beyond 256 counts as 256.
    uint32_t Sum(uint32_t start, uint32_t end) const;
    // Largest count of bins start to end - 1; 0 when start >= end. An end
    // beyond 256 counts as 256.
    uint32_t Maximum(uint32_t start, uint32_t end) const;

    // Adds the other's counts bin by bin (wrapping modulo 2^32).
    void Add(const XpHistogram& other);
    // Copies the other's counts.
    XpHistogram& Assign(const XpHistogram& other);

    uint32_t& operator[](size_t bin) { return m_counts[bin]; }
    uint32_t operator[](size_t bin) const { return m_counts[bin]; }
    uint32_t* GetCounts() { return m_counts; }
    const uint32_t* GetCounts() const { return m_counts; }

    // Writes the stored form: the stream's code, 0x8109 when it took fewer
    // than 1,024 bytes.
    XpResult Write(XpAbstractFile& stream) const;
    // Reads the stored form: the stream's code, 0x8103 when fewer than
    // 1,024 bytes could be read. The counts change only on success.
    XpResult Read(XpAbstractFile& stream);

private:
    uint32_t m_counts[kBins];
};

// Counts the luminance (306 R + 600 G + 117 B) >> 10 of every pixel into
// the histogram after clearing it; alpha is ignored and bin 255 stays 0.
// 0x8402 without a histogram (nothing touched), 0x8000 for a pixmap without
// pixels (the histogram stays cleared).
XpResult xpComputeLuminanceHistogram(const XpPixmapBgra* pixmap, XpHistogram* histogram);

// A new width x height bar chart of bins 0 to 254: white background, grey
// bars (154, opaque), each column at least one row high; a column is full
// when its count reaches 3 x floor(sqrt(sum of bins 0 to 254)) (the root
// taken in the thread's rounding mode). The caller owns the pixmap. Null
// for a width below 2, a height below 1, or when memory runs out.
XpPixmapBgra* xpRenderHistogram(const XpHistogram& histogram, int32_t width, int32_t height);
