// The working spaces (Work) and the conversions out of them (Out).

#include <gtest/gtest.h>

#include "BfConvertFixture.h"
#include "framework/convert/BfOutputSpaces.h"
#include "records/ColorConversion.h"

namespace bf_working_spaces_test {

using namespace bf_convert_test;

namespace {

const BfOutputTables& tables()
{
    static const BfOutputTables t = BfOutputTables::get();
    return t;
}

// Working values of engine samples.
template <class Work>
BfRgb working(Samples s)
{
    const BfOutputTables& t = tables();
    return Work::apply(t, t.linearise(s.r), t.linearise(s.g), t.linearise(s.b));
}

void expectRgb(const BfRgb& got, int32_t r, int32_t g, int32_t b)
{
    EXPECT_EQ(got.r, r);
    EXPECT_EQ(got.g, g);
    EXPECT_EQ(got.b, b);
}

// Toned values through an Out policy into each pixel type.
template <template <class> class Out>
Rgb16 out16(int32_t r, int32_t g, int32_t b)
{
    Rgb16 p{};
    Out<Rgb16>::store(tables(), r, g, b, p);
    return p;
}

template <template <class> class Out>
Bgra outDisplay(int32_t r, int32_t g, int32_t b)
{
    Bgra p{};
    p.alpha = kPattern;
    Out<Bgra>::store(tables(), r, g, b, p);
    EXPECT_EQ(p.alpha, kPattern);
    return p;
}

template <class Pixel>
void expectPixel(const Pixel& p, int32_t r, int32_t g, int32_t b)
{
    EXPECT_EQ(p.red, r);
    EXPECT_EQ(p.green, g);
    EXPECT_EQ(p.blue, b);
}

} // namespace

TEST(BfWorkingSpaces, EngineValuesIntoTheSrgbWorkingSpace)
{
    // Linear engine white (16384 each) gives the shifted sums 16386, 16384,
    // 16388: red and blue slightly above 1.0 before the encoding.
    const int16_t* encode = vize_moriva::srgbEncodeQ14() + vize_moriva::kTableCentre;
    expectRgb(BfWide65RGBtosRGB_fixed::apply(tables(), 16384, 16384, 16384), encode[16386], encode[16384],
              encode[16388]);
    // Colours outside sRGB keep negative working values (odd-symmetric curve).
    const BfRgb green = working<BfWide65RGBtosRGB_fixed>({0, 16383, 0});
    EXPECT_LT(green.r, 0);
    EXPECT_GT(green.g, 16384);
    EXPECT_LT(green.b, 0);
    expectRgb(working<BfWide65RGBtosRGB_fixed>({0, 0, 0}), 0, 0, 0);
}

TEST(BfWorkingSpaces, EngineValuesIntoTheAdobeRgbWorkingSpace)
{
    expectRgb(working<BfWide65RGBtoAdobeRGB_fixed>({0, 0, 0}), 0, 0, 0);
    expectRgb(working<BfWide65RGBtoAdobeRGB_fixed>({0x3FFF, 0x3FFF, 0x3FFF}), 16383, 16382, 16381);
    expectRgb(working<BfWide65RGBtoAdobeRGB_fixed>({0x2000, 0x2000, 0x2000}), 8191, 8191, 8190);
    // Full engine red: sums (19576, -3110, -314), above 1.0 in red, 0 in
    // green and blue.
    expectRgb(working<BfWide65RGBtoAdobeRGB_fixed>({0x3FFF, 0, 0}), 17765, 0, 0);
    // Full engine green: sums (-3710, 21222, -544); blue: (515, -1732, 17236).
    expectRgb(working<BfWide65RGBtoAdobeRGB_fixed>({0, 0x3FFF, 0}), 0, 18429, 0);
    expectRgb(working<BfWide65RGBtoAdobeRGB_fixed>({0, 0, 0x3FFF}), 3397, 0, 16766);
}

TEST(BfWorkingSpaces, EngineValuesIntoTheWideGamutD50WorkingSpace)
{
    // The adapted white stays neutral within three units: sums (16377,
    // 16379, 16382).
    expectRgb(working<BfWide65RGBtoWide50RGB_fixed>({16383, 16383, 16383}), 16380, 16381, 16383);
    // Sums (185, -216, 16480): blue above 1.0, passed on unclamped.
    expectRgb(working<BfWide65RGBtoWide50RGB_fixed>({0, 0, 16383}), 2133, 0, 16427);
    expectRgb(working<BfWide65RGBtoWide50RGB_fixed>({0, 0, 0}), 0, 0, 0);
}

TEST(BfOutputSpaces, SameSpaceOutputsStoreTheTonedValues)
{
    expectPixel(out16<BfsRGBtosRGB>(40000, 0, 65535), 40000, 0, 65535);
    expectPixel(out16<BfWide50RGBtoWide50RGB>(40000, 255, 256), 40000, 255, 256);
    expectPixel(outDisplay<BfsRGBtosRGB>(40000, 255, 256), 156, 0, 1);
    expectPixel(outDisplay<BfAdobeRGBtoAdobeRGB>(0x1234, 0x8000, 0xFFFF), 0x12, 0x80, 0xFF);
    Rgb8 narrow{};
    BfWide50RGBtoWide50RGB<Rgb8>::store(tables(), 40000, 0x80FF, 65535, narrow);
    expectPixel(narrow, 156, 0x80, 255);
}

TEST(BfOutputSpaces, ConversionsBetweenTheSpacesClampInLinearLight)
{
    const uint16_t* gamma = vize_moriva::gammaEncode16();
    const uint16_t* srgb = vize_moriva::srgbEncode16();

    // sRGB white to Adobe RGB: sums (65542, 65535, 65527), red clamped.
    expectPixel(out16<BfsRGBtoAdobeRGB>(65535, 65535, 65535), gamma[65535], gamma[65535], gamma[65527]);
    // Pure red keeps zero green and blue.
    const Rgb16 red = out16<BfsRGBtoAdobeRGB>(65535, 0, 0);
    EXPECT_EQ(red.green, 0);
    EXPECT_EQ(red.blue, 0);

    // Adobe RGB white to sRGB: sums (65527, 65535, 65542).
    expectPixel(out16<BfAdobeRGBtosRGB>(65535, 65535, 65535), srgb[65527], srgb[65535], srgb[65535]);
    expectPixel(outDisplay<BfAdobeRGBtosRGB>(65535, 65535, 65535), 255, 255, 255);
    // Adobe RGB green leaves sRGB: sums (-26104, 65535, -2816), clamped per
    // channel.
    expectPixel(out16<BfAdobeRGBtosRGB>(0, 65535, 0), 0, srgb[65535], 0);
    expectPixel(outDisplay<BfAdobeRGBtosRGB>(0, 65535, 0), 0, 255, 0);

    // Black is black everywhere.
    expectPixel(outDisplay<BfsRGBtoWide50RGB>(0, 0, 0), 0, 0, 0);
    expectPixel(outDisplay<BfAdobeRGBtoWide50RGB>(0, 0, 0), 0, 0, 0);
    expectPixel(outDisplay<BfWide50RGBtosRGB>(0, 0, 0), 0, 0, 0);
    expectPixel(outDisplay<BfWide50RGBtoAdobeRGB>(0, 0, 0), 0, 0, 0);
}

TEST(BfOutputSpaces, WhiteAndGreyStayNeutralBetweenTheD65AndD50Spaces)
{
    // The conversions between sRGB or Adobe RGB and the D50 space adapt the
    // white: white stays 255, 255, 255 and a grey stays grey.
    expectPixel(outDisplay<BfsRGBtoWide50RGB>(65535, 65535, 65535), 255, 255, 255);
    expectPixel(outDisplay<BfAdobeRGBtoWide50RGB>(65535, 65535, 65535), 255, 255, 255);
    expectPixel(outDisplay<BfWide50RGBtosRGB>(65535, 65535, 65535), 255, 255, 255);
    expectPixel(outDisplay<BfWide50RGBtoAdobeRGB>(65535, 65535, 65535), 255, 255, 255);

    // Adobe RGB grey 32768 linearises to 14271 and stays 14271 in every
    // channel: the bytes of gammaEncode16[14271].
    const uint16_t* gamma = vize_moriva::gammaEncode16();
    EXPECT_EQ(vize_moriva::gammaDecode16()[32768], 14271);
    const int32_t grey = gamma[14271] >> 8;
    expectPixel(outDisplay<BfAdobeRGBtoWide50RGB>(32768, 32768, 32768), grey, grey, grey);

    // Linear sRGB blue in the D50 space: sums (183, 4039, 60207).
    expectPixel(out16<BfsRGBtoWide50RGB>(0, 0, 65535), gamma[183], gamma[4039], gamma[60207]);
    // Wide-gamut blue in sRGB: sums (3503, -5633, 71718), green and blue
    // clamped.
    const uint16_t* srgb = vize_moriva::srgbEncode16();
    expectPixel(out16<BfWide50RGBtosRGB>(0, 0, 65535), srgb[3503], 0, srgb[65535]);
}

} // namespace bf_working_spaces_test
