#pragma once
// The histogram policies of the output converters.
//
// The tone step hands four values per pixel (red, green, blue, luma) on the
// 16-bit scale: with tone curves the curved channels and the curved luma,
// with straight curves the rebuilt channels and the luma, unclamped. A
// counting policy adds one to bin clamp(v >> 8, 0, 255) of each of four
// histograms, in the order red, green, blue, luma, before the pixel is
// stored; the out-of-gamut marks never change what is counted.
//
//   BfPixelNoHistogram   counts nothing;
//   BfPixelHistogram     counts into the image slot's whole-image
//                        histograms, which it never clears (the conversion
//                        builder clears them before a counting conversion);
//   BfPixelSelectedAreaHistogram  counts the one tile of a selection: the
//                        slot's selected-area histograms hold its counts
//                        alone once the tile is done (they are cleared for
//                        it, whatever they held).
//
// Many tiles of one slot are converted at once on the convert workers, all
// counting into the same histograms, and the views read them meanwhile. So
// a convert call counts its tile into histograms of its own (no lock per
// pixel) and adds them to the slot's under the slot's histogram lock when
// the tile is done: no count is lost, and a reader sees the counts of
// finished tiles, never a torn count.

#include <cstdint>

#include "framework/BfImage.h"
#include "framework/convert/BfOutputTables.h"
#include "imaging/XpHistogram.h"

class BfPixelNoHistogram {
public:
    static constexpr bool kCounts = false;

    void prepare(BfImage&) {}
    void count(int32_t, int32_t, int32_t, int32_t) {}
    void finish(BfImage&) {}
};

// The counts of one tile.
class BfTileHistograms {
public:
    static constexpr bool kCounts = true;

    void count(int32_t r, int32_t g, int32_t b, int32_t y)
    {
        ++m_counts[0][bfBin(r)];
        ++m_counts[1][bfBin(g)];
        ++m_counts[2][bfBin(b)];
        ++m_counts[3][bfBin(y)];
    }

protected:
    XpHistogram m_counts[BfImage::kHistogramCount];
};

class BfPixelHistogram : public BfTileHistograms {
public:
    void prepare(BfImage&) {}
    // Adds the tile's counts to the slot's whole-image histograms.
    void finish(BfImage& image) { image.addHistograms(m_counts); }
};

class BfPixelSelectedAreaHistogram : public BfTileHistograms {
public:
    void prepare(BfImage&) {}
    // The tile's counts replace the slot's selected-area histograms.
    void finish(BfImage& image) { image.setSelectedHistograms(m_counts); }
};
