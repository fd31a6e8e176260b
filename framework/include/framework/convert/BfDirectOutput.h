#pragma once
// The direct output conversions (Out2 policies): with four straight tone
// curves a converter writes each pixel from the linear engine values
// straight into the output space, with one matrix and one table look-up per
// channel, whatever the working space:
//
//   v = clamp((N x linear) >> 11, 0, 65535), e = Enc16[v]
//
// N is the engine-to-output matrix (the Work matrix of that space, Q13; the
// shift of 11 takes Q14 x Q13 to the 16-bit scale) and Enc16 the output
// space's 16-bit encoding: srgbEncode16 for sRGB, gammaEncode16 for Adobe
// RGB (1998) and the wide-gamut D50 space. The pixel receives e (16-bit
// pixels) or e >> 8 (8-bit pixels). The Wide50 matrix carries the
// adaptation from the D65 to the D50 white, so equal engine samples give
// equal channels in all three spaces.
//
// BfNoOutput stands for both output policies of the converters that only
// count and write no pixel.

#include <cstdint>

#include "framework/convert/BfOutputTables.h"
#include "framework/convert/BfWorkingSpaces.h"

template <const BfMatrixQ13& Matrix, BfTransfer Encoding, class PixelT>
struct BfDirectOutput {
    using Pixel = PixelT;
    static constexpr bool kWrites = true;

    static void store(const BfOutputTables& t, int32_t linR, int32_t linG, int32_t linB, Pixel& p)
    {
        const int32_t r = t.encode16<Encoding>(bfClamp16(Matrix.row(0, linR, linG, linB) >> 11));
        const int32_t g = t.encode16<Encoding>(bfClamp16(Matrix.row(1, linR, linG, linB) >> 11));
        const int32_t b = t.encode16<Encoding>(bfClamp16(Matrix.row(2, linR, linG, linB) >> 11));
        bfStorePixel(r, g, b, p);
    }
};

template <class Pixel>
struct BfWide65RGBtosRGB : BfDirectOutput<kBfWide65ToSrgb, BfTransfer::Srgb, Pixel> {};
template <class Pixel>
struct BfWide65RGBtoAdobeRGB : BfDirectOutput<kBfWide65ToAdobeRgb, BfTransfer::Gamma, Pixel> {};
template <class Pixel>
struct BfWide65RGBtoWide50RGB : BfDirectOutput<kBfWide65ToWide50, BfTransfer::Gamma, Pixel> {};

// Writes nothing, as Out and as Out2.
template <class PixelT>
struct BfNoOutput {
    using Pixel = PixelT;
    static constexpr bool kWrites = false;

    static void store(const BfOutputTables&, int32_t, int32_t, int32_t, Pixel&) {}
};
