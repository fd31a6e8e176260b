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
// BfPixelToneCurve looks the curves up in four tables of 65,536 16-bit
// entries: Ym = master[clamp(Y)], then R2 = red[clamp(R1)], G2 =
// green[clamp(G1)], B2 = blue[clamp(B1)] (clamp to 0..65535); the results
// R2, G2, B2 and Ym lie in 0..65535. Chroma is never clamped. Its prepare
// takes the tables of the image slot's curves afresh for every convert
// call: each curve builds its table once per change, into fresh storage,
// and hands out a shared read-only snapshot, so a loop never reads a table
// that is being rebuilt, and workers preparing a changed curve at the same
// time receive the same table. A curve with fewer than two control points
// has no shape of its own and acts as the straight line.
//
// BfPixelToneCurveIsStraight, chosen when every curve is straight, has no
// tables: Ym = Y and the results R1, G1, B1, Y are not clamped. It is
// applied only where a histogram or the out-of-gamut marks need working
// values; the pixel itself then comes from the direct output conversion.
//
// A curve counts as straight when it is the diagonal from (0, 0) to (1, 1)
// with any number of points on it, or has fewer than two points: an edit
// that changes nothing never moves the image from one path to the other.

#include <cstdint>

#include "base/XpResult.h"
#include "framework/convert/BfWorkingSpaces.h"
#include "imaging/XpToneCurve.h"

class BfImage;
class XpDevelopmentParameters;

// Entries of every tone table.
inline constexpr int32_t kBfToneTableEntries = 65536;

// The curve leaves every value as it is (see above).
bool bfIsStraightToneCurve(const XpToneCurve& curve);
// All four curves (red, green, blue, master) of the parameters are straight.
bool bfAreStraightToneCurves(const XpDevelopmentParameters& parameters);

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
    return {(kLumaWeightRedQ13 * w.r + kLumaWeightGreenQ13 * w.g + kLumaWeightBlueQ13 * w.b) >> 11, (-1383 * w.r - 2714 * w.g + 4096 * w.b) >> 11,
            (4096 * w.r - 3430 * w.g - 666 * w.b) >> 11};
}

inline BfRgb bfMergeLumaChroma(int32_t luma, int32_t cb, int32_t cr)
{
    return {(8192 * luma + 11485 * cr) >> 13, (8192 * luma - 2819 * cb - 5850 * cr) >> 13,
            (8192 * luma + 14516 * cb + cr) >> 13};
}

class BfPixelToneCurve {
public:
    static constexpr bool kStraight = false;
    // Table order.
    static constexpr int32_t kRed = 0;
    static constexpr int32_t kGreen = 1;
    static constexpr int32_t kBlue = 2;
    static constexpr int32_t kMaster = 3;

    // Takes the tables of curves 0 to 3 of the slot's development
    // parameters: 0, or 0x8401 when a table cannot be made.
    XpResult prepare(const BfImage& image);
    // Uses the given tables (red, green, blue, master; none empty).
    void useTables(const XpToneTable16 (&tables)[4]);

    BfToned apply(const BfRgb& w) const
    {
        const BfLumaChroma split = bfSplitLumaChroma(w);
        const int32_t luma = m_master[bfClamp16(split.y)];
        const BfRgb merged = bfMergeLumaChroma(luma, split.cb, split.cr);
        return {m_red[bfClamp16(merged.r)], m_green[bfClamp16(merged.g)], m_blue[bfClamp16(merged.b)], luma};
    }

    // Table i in use; empty before prepare.
    const XpToneTable16& table(int32_t i) const { return m_tables[i & 3]; }

private:
    XpToneTable16 m_tables[4];
    const uint16_t* m_red = nullptr;
    const uint16_t* m_green = nullptr;
    const uint16_t* m_blue = nullptr;
    const uint16_t* m_master = nullptr;
};

class BfPixelToneCurveIsStraight {
public:
    static constexpr bool kStraight = true;

    XpResult prepare(const BfImage&) { return XP_OK; }

    BfToned apply(const BfRgb& w) const
    {
        const BfLumaChroma split = bfSplitLumaChroma(w);
        const BfRgb merged = bfMergeLumaChroma(split.y, split.cb, split.cr);
        return {merged.r, merged.g, merged.b, split.y};
    }
};
