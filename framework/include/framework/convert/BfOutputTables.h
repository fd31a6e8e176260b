#pragma once
// The arithmetic shared by the output converters (BfConverterPixmap): the
// colour tables they read, Q13 matrices, clamps, and the stores into the
// three destination pixel types.
//
// Value scales: engine samples, linear engine values and working values are
// signed Q14 (16384 = 1.0); matrix coefficients are Q13 (8192 = 1.0); luma,
// chroma, tone values and 16-bit linear values are on the 16-bit scale on
// which 1.0 is 65536, clamped to 0..65535 wherever they index a table or
// become output. An 8-bit value is the high byte of a 16-bit one, never
// rounded. Shifts are arithmetic (toward minus infinity) and nothing adds a
// rounding offset.
//
// The tables are the engine's (records/ColorConversion.h), built once at
// start-up and read-only afterwards, so any number of worker threads read
// them without a lock. BfOutputTables holds their addresses for one convert
// call.

#include <cstdint>

#include "imaging/XpPixel.h"
#include "records/ColorConversion.h"

// The two transfer curves of the output spaces: the sRGB curve, and the
// power 2.19921875 (563/256) of Adobe RGB (1998), of the wide-gamut D50
// space and of the engine's own encoding.
enum class BfTransfer { Srgb, Gamma };

// A 3 x 3 matrix in Q13 applied to the column (red, green, blue).
struct BfMatrixQ13 {
    int32_t m[3][3];

    // Row i applied to (r, g, b), not shifted.
    constexpr int32_t row(int32_t i, int32_t r, int32_t g, int32_t b) const
    {
        return m[i][0] * r + m[i][1] * g + m[i][2] * b;
    }
};

inline constexpr int32_t bfClamp(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// A 16-bit value limited to a table index.
inline constexpr int32_t bfClamp16(int32_t v)
{
    return bfClamp(v, 0, 65535);
}

// A 16-bit-scale value as an 8-bit test or histogram value: its high byte,
// limited to 0..255.
inline constexpr int32_t bfBin(int32_t v)
{
    return bfClamp(v >> 8, 0, 255);
}

struct BfOutputTables {
    // The Q14 tables point at their centre entry: read them with the signed
    // value itself.
    const int16_t* gammaDecodeQ14 = nullptr;
    const int16_t* gammaEncodeQ14 = nullptr;
    const int16_t* srgbEncodeQ14 = nullptr;
    const uint16_t* srgbDecode16 = nullptr;
    const uint16_t* gammaDecode16 = nullptr;
    const uint16_t* srgbEncode16 = nullptr;
    const uint16_t* gammaEncode16 = nullptr;

    // The addresses of the tables, building them on the first call.
    static BfOutputTables get()
    {
        constexpr int32_t centre = vize_moriva::kTableCentre;
        BfOutputTables t;
        t.gammaDecodeQ14 = vize_moriva::gammaDecodeQ14() + centre;
        t.gammaEncodeQ14 = vize_moriva::gammaEncodeQ14() + centre;
        t.srgbEncodeQ14 = vize_moriva::srgbEncodeQ14() + centre;
        t.srgbDecode16 = vize_moriva::srgbDecode16();
        t.gammaDecode16 = vize_moriva::gammaDecode16();
        t.srgbEncode16 = vize_moriva::srgbEncode16();
        t.gammaEncode16 = vize_moriva::gammaEncode16();
        return t;
    }

    // A Q14 sample to linear light in Q14, odd-symmetric: the samples below
    // 0 that the file readers keep for colours outside the engine's gamut
    // stay below 0.
    int32_t linearise(int16_t sample) const { return gammaDecodeQ14[sample]; }

    // A signed Q14 value through the working encoding of the transfer curve.
    // Indices beyond the table read its end entries; samples inside
    // 0..16383 never get there.
    template <BfTransfer T>
    int32_t encodeQ14(int32_t v) const
    {
        const int32_t i = bfClamp(v, -32768, 32767);
        return T == BfTransfer::Srgb ? srgbEncodeQ14[i] : gammaEncodeQ14[i];
    }

    // 16-bit values (0..65535) through the 16-bit decodings and encodings.
    template <BfTransfer T>
    int32_t decode16(int32_t v) const
    {
        return T == BfTransfer::Srgb ? srgbDecode16[v] : gammaDecode16[v];
    }
    template <BfTransfer T>
    int32_t encode16(int32_t v) const
    {
        return T == BfTransfer::Srgb ? srgbEncode16[v] : gammaEncode16[v];
    }
};

// The store of three 16-bit channel values (0..65535) into a destination
// pixel (XpPixelBGRA<uint8_t>, XpPixelRGB<uint8_t> or XpPixelRGB<uint16_t>):
// the high bytes into 8-bit channels, the values themselves into 16-bit
// ones. Only the colour channels are written: the alpha byte of a display
// pixel keeps what it held.
template <class Pixel>
inline void bfStorePixel(int32_t r, int32_t g, int32_t b, Pixel& p)
{
    using Sample = typename Pixel::Sample;
    constexpr int32_t shift = sizeof(Sample) == 1 ? 8 : 0;
    p.red = static_cast<Sample>(r >> shift);
    p.green = static_cast<Sample>(g >> shift);
    p.blue = static_cast<Sample>(b >> shift);
}
