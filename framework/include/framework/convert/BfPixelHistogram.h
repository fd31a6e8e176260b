#pragma once
// The histogram policies of the output converters.
//
// BfPixelNoHistogram counts nothing.
//
// The tone step hands four values per pixel (red, green, blue, luma) on the
// 16-bit scale; a counting policy adds one to bin clamp(v >> 8, 0, 255) of
// each of the four histograms of the image slot, in the order red, green,
// blue, luma.

#include <cstdint>

class BfImage;

class BfPixelNoHistogram {
public:
    static constexpr bool kCounts = false;

    void prepare(BfImage&) {}
    void count(int32_t, int32_t, int32_t, int32_t) {}
    void finish(BfImage&) {}
};
