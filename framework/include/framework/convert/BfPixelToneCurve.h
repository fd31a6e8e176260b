#pragma once
// The tone policies of the output converters: how the four tone curves of
// the development parameters (red, green, blue and master, indices 0 to 3)
// shape each pixel in the working space.
//
// The tone step splits working values (Q14) into luma and chroma with the
// ITU-R BT.601 weights, on the 16-bit scale (1.0 = 65536):
//   Y  = ( 2449 Wr + 4809 Wg +  934 Wb) >> 11
//   Cb = (-1383 Wr - 2714 Wg + 4096 Wb) >> 11   (the weights sum to -1)
//   Cr = ( 4096 Wr - 3430 Wg -  666 Wb) >> 11
// and rebuilds the channels from a luma Ym and the unchanged chroma:
//   R1 = (8192 Ym + 11485 Cr) >> 13
//   G1 = (8192 Ym -  2819 Cb - 5850 Cr) >> 13
//   B1 = (8192 Ym + 14516 Cb +    1 Cr) >> 13
//
// BfPixelToneCurveIsStraight, chosen when every curve is straight, has no
// tables: Ym = Y and the results R1, G1, B1, Y are not clamped. It is
// applied only where a histogram or the out-of-gamut marks need working
// values; the pixel itself then comes from the direct output conversion.

#include <cstdint>

#include "framework/convert/BfWorkingSpaces.h"

class BfImage;

// The results of the tone step: red, green and blue channels and the luma,
// on the 16-bit scale.
struct BfToned {
    int32_t r = 0;
    int32_t g = 0;
    int32_t b = 0;
    int32_t y = 0;
};

// Luma and chroma of working values.
struct BfLumaChroma {
    int32_t y = 0;
    int32_t cb = 0;
    int32_t cr = 0;
};

inline BfLumaChroma bfSplitLumaChroma(const BfRgb& w)
{
    return {(2449 * w.r + 4809 * w.g + 934 * w.b) >> 11, (-1383 * w.r - 2714 * w.g + 4096 * w.b) >> 11,
            (4096 * w.r - 3430 * w.g - 666 * w.b) >> 11};
}

inline BfRgb bfMergeLumaChroma(int32_t luma, int32_t cb, int32_t cr)
{
    return {(8192 * luma + 11485 * cr) >> 13, (8192 * luma - 2819 * cb - 5850 * cr) >> 13,
            (8192 * luma + 14516 * cb + cr) >> 13};
}

class BfPixelToneCurveIsStraight {
public:
    static constexpr bool kStraight = true;

    void prepare(const BfImage&) {}

    BfToned apply(const BfRgb& w) const
    {
        const BfLumaChroma split = bfSplitLumaChroma(w);
        const BfRgb merged = bfMergeLumaChroma(split.y, split.cb, split.cr);
        return {merged.r, merged.g, merged.b, split.y};
    }
};
