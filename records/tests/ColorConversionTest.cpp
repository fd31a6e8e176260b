#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "records/ColorConversion.h"

namespace color_conversion_test {

using namespace vize_moriva;

namespace {

// Table entry for a signed Q14 value.
int32_t at(const int16_t* table, int32_t x)
{
    return table[x + kTableCentre];
}

// A plane of samples with a border of sentinels around w x h, so that a
// routine writing outside its rectangle is seen.
struct TestPlane {
    static constexpr int16_t kSentinel = -12345;
    static constexpr int32_t kBorder = 3;
    std::vector<int16_t> samples;
    SamplePlane plane;

    TestPlane(int32_t w, int32_t h)
        : samples(static_cast<size_t>((w + 2 * kBorder + 5) * (h + 2 * kBorder)), kSentinel)
    {
        plane.stride = w + 2 * kBorder + 5;
        plane.width = w;
        plane.height = h;
        plane.origin = samples.data() + kBorder * plane.stride + kBorder;
    }
    int16_t& operator()(int32_t x, int32_t y) { return plane.origin[y * plane.stride + x]; }
};

} // namespace

TEST(ColorConversion, TablesHoldTheCurvesOfTheWorkingSpace)
{
    initColorConversionTables();
    EXPECT_TRUE(colorConversionTablesReady());
    const int16_t* decode = gammaDecodeQ14();
    const int16_t* encode = gammaEncodeQ14();
    const int16_t* srgb = srgbDecodeQ14();
    const int16_t* srgb8 = srgbEncode8();

    EXPECT_EQ(at(decode, 16384), 16384);
    EXPECT_EQ(at(decode, 16383), 16381);
    EXPECT_EQ(at(decode, 8192), 3567);
    EXPECT_EQ(at(decode, 32767), 32767); // limited
    EXPECT_EQ(at(decode, 0), 0);
    // Odd-symmetric, so that samples of colours outside the engine's gamut
    // keep their sign.
    EXPECT_EQ(at(decode, -8192), -3567);
    for (int32_t x = 1; x < 32768; ++x)
        ASSERT_EQ(at(decode, -x), -at(decode, x)) << x;
    EXPECT_EQ(at(encode, 16384), 16384);
    EXPECT_EQ(at(encode, 21222), 18429);
    EXPECT_EQ(at(encode, -1), 0);

    // The sRGB decoding is odd-symmetric and reaches both ends of the range.
    EXPECT_EQ(srgb[0], -32768);
    EXPECT_EQ(srgb[kColorTableSize - 1], 32767);
    EXPECT_EQ(at(srgb, 0), 0);
    EXPECT_EQ(at(srgb, 8192), -at(srgb, -8192));
    EXPECT_EQ(at(srgb, 16384), 16384);

    // 8-bit sRGB: 0 at and below 0, 255 from 1.0 up.
    EXPECT_EQ(at(srgb8, 0), 0);
    EXPECT_EQ(at(srgb8, -5000), 0);
    EXPECT_EQ(at(srgb8, 16384), 255);
    EXPECT_EQ(at(srgb8, 32767), 255);
    for (int32_t x = -32768; x < 32767; ++x)
        ASSERT_LE(at(srgb8, x), at(srgb8, x + 1)) << x;
}

TEST(ColorConversion, OutputTablesHoldTheirPinnedEntries)
{
    initColorConversionTables();
    const int16_t* srgbQ14 = srgbEncodeQ14();
    const uint16_t* srgbDecode = srgbDecode16();
    const uint16_t* decode = gammaDecode16();
    const uint16_t* srgbEncode = srgbEncode16();
    const uint16_t* encode = gammaEncode16();

    // The Q14 sRGB encoding is odd-symmetric, 12.92 x near 0, and stays
    // within +-22200 over the whole index range.
    EXPECT_EQ(at(srgbQ14, 0), 0);
    EXPECT_EQ(at(srgbQ14, 16384), 16383);
    EXPECT_EQ(at(srgbQ14, 40), 516); // 12.92 x 40
    for (int32_t x = -32767; x < 32767; ++x) {
        ASSERT_EQ(at(srgbQ14, x), -at(srgbQ14, -x)) << x;
        ASSERT_LE(at(srgbQ14, x), at(srgbQ14, x + 1)) << x;
    }
    EXPECT_LE(at(srgbQ14, 32767), 22200);

    EXPECT_EQ(decode[0], 0);
    EXPECT_EQ(decode[32768], 14271);
    EXPECT_EQ(decode[65535], 65535);
    EXPECT_EQ(encode[0], 0);
    EXPECT_EQ(encode[65535], 65535);
    EXPECT_EQ(srgbEncode[0], 0);
    EXPECT_EQ(srgbEncode[65535], 65534);
    EXPECT_EQ(srgbDecode[0], 0);
    EXPECT_EQ(srgbDecode[65535], 65535);
    // Each decoding undoes its encoding to within the truncation.
    for (int32_t v = 0; v < kColorTableSize; ++v) {
        ASSERT_NEAR(decode[encode[v]], v, 2 + v / 4096) << v;
        ASSERT_NEAR(srgbDecode[srgbEncode[v]], v, 2 + v / 4096) << v;
        if (v > 0) {
            ASSERT_LE(decode[v - 1], decode[v]);
            ASSERT_LE(srgbEncode[v - 1], srgbEncode[v]);
        }
    }
}

TEST(ColorConversion, FilePixelsBecomeWorkingSamples)
{
    const int16_t* decode = gammaDecodeQ14();
    const int16_t* encode = gammaEncodeQ14();

    // 8 bits: 255 is the Q14 index 16320, not 16383. The matrix of type 2
    // keeps a grey grey.
    const uint8_t white[3] = {255, 255, 255};
    TestPlane r(1, 1), g(1, 1), b(1, 1);
    ASSERT_EQ(convertRgb8ToWorking(kColorTypeAdobeRgb, white, 1, r.plane, g.plane, b.plane, {0, 0, 0, 0}), 0);
    const int32_t expected = at(encode, at(decode, 16320));
    EXPECT_EQ(r(0, 0), expected);
    EXPECT_EQ(g(0, 0), expected);
    EXPECT_EQ(b(0, 0), expected);
    EXPECT_LT(expected, 16383);

    // A colour whose matrix sum is negative keeps its sign: pure blue has a
    // negative share in red under the sRGB matrix, and clipping it to 0
    // would add red to every pure blue.
    const uint16_t blue[3] = {0, 0, 65535};
    ASSERT_EQ(convertRgb16ToWorking(kColorTypeSrgb, blue, 1, r.plane, g.plane, b.plane, {0, 0, 0, 0}), 0);
    const int32_t linearBlue = at(srgbDecodeQ14(), 65535 >> 2);
    EXPECT_EQ(r(0, 0), -at(encode, -((-84 * linearBlue) >> 13)));
    EXPECT_LT(r(0, 0), 0);
    EXPECT_EQ(g(0, 0), at(encode, (599 * linearBlue) >> 13));
    EXPECT_EQ(b(0, 0), at(encode, (7481 * linearBlue) >> 13));
    // Decoded again, the red share is the matrix's own.
    EXPECT_NEAR(at(decode, r(0, 0)), (-84 * linearBlue) >> 13, 2);

    // Wide-gamut red lies beyond the engine's red: above 16383, not limited.
    const uint16_t red[3] = {65535, 0, 0};
    ASSERT_EQ(convertRgb16ToWorking(kColorTypeWideGamut, red, 1, r.plane, g.plane, b.plane, {0, 0, 0, 0}), 0);
    EXPECT_GT(r(0, 0), 16383);
    EXPECT_LT(g(0, 0), 0);
}

TEST(ColorConversion, FileConversionAgreesWithTheFormulaInsideTheRectangleOnly)
{
    // The per-pixel formula written out, on seeded random pixels of every
    // type; samples outside the rectangle keep their sentinel.
    const int32_t matrices[4][3][3] = {
        {},
        {{5042, 3234, -84}, {748, 6845, 599}, {115, 595, 7481}},
        {{7049, 1230, -87}, {1046, 6522, 624}, {161, 228, 7803}},
        {{8548, -254, -100}, {-45, 8131, 107}, {30, 19, 8142}},
    };
    const int32_t w = 9, h = 6, stride = 11;
    const InclusiveRect rect{2, 1, 7, 4};
    std::mt19937 random(22);
    std::vector<uint16_t> pixels16(3 * stride * h);
    for (auto& v : pixels16)
        v = static_cast<uint16_t>(random());
    std::vector<uint8_t> pixels8(3 * stride * h);
    for (auto& v : pixels8)
        v = static_cast<uint8_t>(random());

    for (int32_t type = 1; type <= 3; ++type) {
        for (bool eightBits : {false, true}) {
            SCOPED_TRACE(testing::Message() << "type " << type << (eightBits ? ", 8 bits" : ", 16 bits"));
            TestPlane planes[3] = {TestPlane(w, h), TestPlane(w, h), TestPlane(w, h)};
            const int32_t result =
                eightBits ? convertRgb8ToWorking(type, pixels8.data(), stride, planes[0].plane, planes[1].plane,
                                                 planes[2].plane, rect)
                          : convertRgb16ToWorking(type, pixels16.data(), stride, planes[0].plane,
                                                  planes[1].plane, planes[2].plane, rect);
            ASSERT_EQ(result, 0);
            const int16_t* decode = type == 1 ? srgbDecodeQ14() : gammaDecodeQ14();
            for (int32_t y = 0; y < h; ++y) {
                for (int32_t x = 0; x < w; ++x) {
                    const bool inside = x >= rect.x0 && x <= rect.x1 && y >= rect.y0 && y <= rect.y1;
                    int32_t linear[3];
                    for (int32_t c = 0; c < 3; ++c) {
                        const size_t i = 3 * (y * stride + x) + c;
                        const int32_t q14 = eightBits ? pixels8[i] * 64 : pixels16[i] / 4;
                        linear[c] = at(decode, q14);
                    }
                    for (int32_t c = 0; c < 3; ++c) {
                        const int32_t* m = matrices[type][c];
                        const int32_t sum = (m[0] * linear[0] + m[1] * linear[1] + m[2] * linear[2]) >> 13;
                        // The power encoding made odd-symmetric, not limited.
                        const int32_t want = sum < 0 ? -at(gammaEncodeQ14(), -sum) : at(gammaEncodeQ14(), sum);
                        ASSERT_EQ(planes[c](x, y), inside ? want : TestPlane::kSentinel) << x << ", " << y;
                    }
                }
            }
        }
    }
}

TEST(ColorConversion, RefusesUnknownTypesAndRectanglesOutsideThePlanes)
{
    TestPlane r(4, 4), g(4, 4), b(4, 3);
    const uint8_t pixels[3 * 4 * 4] = {};
    const InclusiveRect whole{0, 0, 3, 3};
    EXPECT_EQ(convertRgb8ToWorking(4, pixels, 4, r.plane, g.plane, r.plane, whole), 2);
    EXPECT_EQ(convertRgb8ToWorking(0, pixels, 4, r.plane, g.plane, r.plane, whole), 2);
    // b is one row short; a stride narrower than the rectangle; a null
    // source; a rectangle to the left of the planes.
    EXPECT_EQ(convertRgb8ToWorking(1, pixels, 4, r.plane, g.plane, b.plane, whole), 2);
    EXPECT_EQ(convertRgb8ToWorking(1, pixels, 3, r.plane, g.plane, r.plane, whole), 2);
    EXPECT_EQ(convertRgb8ToWorking(1, nullptr, 4, r.plane, g.plane, r.plane, whole), 2);
    EXPECT_EQ(convertRgb8ToWorking(1, pixels, 4, r.plane, g.plane, r.plane, {-1, 0, 2, 2}), 2);
    EXPECT_EQ(convertYccPlanesToWorking(3, r.plane, g.plane, r.plane, whole), 2);
    uint8_t screen[4 * 4 * 4] = {};
    EXPECT_EQ(convertWorkingToScreen(r.plane, g.plane, r.plane, whole, screen, 12), 2);
    YccColor out{1, 2, 3};
    EXPECT_EQ(convertYccColorToWorking(3, YccColor{100, 0, 0}, out), 2);
    EXPECT_EQ(out.y, 1);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            ASSERT_EQ(r(x, y), TestPlane::kSentinel);
    // An empty rectangle converts nothing and succeeds.
    EXPECT_EQ(convertRgb8ToWorking(1, pixels, 4, r.plane, g.plane, b.plane, {2, 0, 1, 3}), 0);
}

TEST(ColorConversion, WorkingPlanesToScreenPixels)
{
    TestPlane r(3, 1), g(3, 1), b(3, 1);
    // White; a red far beyond the working range (its matrix result lies
    // past the end of the table and reads the table's last entry); black.
    const int16_t samples[3][3] = {{16383, 16383, 16383}, {32767, 0, 0}, {0, 0, 0}};
    for (int32_t x = 0; x < 3; ++x) {
        r(x, 0) = samples[x][0];
        g(x, 0) = samples[x][1];
        b(x, 0) = samples[x][2];
    }
    uint8_t screen[12];
    for (auto& v : screen)
        v = 0x77;
    ASSERT_EQ(convertWorkingToScreen(r.plane, g.plane, b.plane, {0, 0, 2, 0}, screen, 12), 0);
    const uint8_t expected[12] = {255, 255, 255, 0x77, 0, 0, 255, 0x77, 0, 0, 0, 0x77};
    for (int32_t i = 0; i < 12; ++i)
        EXPECT_EQ(screen[i], expected[i]) << "byte " << i;
}

TEST(ColorConversion, YccPlanesBecomeWorkingPlanesInPlace)
{
    // Planes hold Cr, Y, Cb and receive R, G, B. A grey goes through the
    // matrices by their row sums; extreme values stay inside the tables and
    // the working range.
    for (int32_t type : {1, 2}) {
        SCOPED_TRACE(type);
        TestPlane cr(2, 1), luma(2, 1), cb(2, 1);
        cr(0, 0) = 0, luma(0, 0) = 8192, cb(0, 0) = 0;
        cr(1, 0) = 32767, luma(1, 0) = 32767, cb(1, 0) = -32768;
        ASSERT_EQ(convertYccPlanesToWorking(type, cr.plane, luma.plane, cb.plane, {0, 0, 1, 0}), 0);
        const int16_t* decode = type == 1 ? srgbDecodeQ14() : gammaDecodeQ14();
        const int32_t linear = at(decode, 8192);
        const int32_t rowSums[2][3] = {{8193, 8190, 8190}, {8191, 8190, 8191}};
        for (int32_t c = 0; c < 3; ++c) {
            const int32_t want = at(gammaEncodeQ14(), (rowSums[type - 1][c] * linear) >> 13);
            TestPlane* out[3] = {&cr, &luma, &cb};
            EXPECT_EQ((*out[c])(0, 0), want) << "channel " << c;
            EXPECT_GE((*out[c])(1, 0), 0);
            EXPECT_LE((*out[c])(1, 0), at(gammaEncodeQ14(), 16383));
        }
    }
}

TEST(ColorConversion, SingleColoursKeepTheirSign)
{
    // A saturated blue has a negative red under the sRGB matrix: the YCbCr
    // plane routine of the old development stores 0 there, the single-colour
    // form keeps the sign.
    YccColor out;
    ASSERT_EQ(convertYccColorToWorking(kColorTypeSrgb, YccColor{0, 0, 16000}, out), 0);
    EXPECT_LT(out.y + out.ry, 0);
    EXPECT_GT(out.y + out.by, 0);

    // A neutral colour stays neutral: no colour differences.
    ASSERT_EQ(convertYccColorToWorking(kColorTypeAdobeRgb, YccColor{8192, 0, 0}, out), 0);
    EXPECT_NEAR(out.y, 8192, 8);
    EXPECT_NEAR(out.ry, 0, 2);
    EXPECT_NEAR(out.by, 0, 2);
}

TEST(ColorConversion, LumaAtTheTopIsLimitedWhileDifferencesUseTheFullSum)
{
    // s = 2449 * 50000 + 4809 * 40000 + 934 * 30000 = 342,830,000 >= 2^28.
    const YccColor top = splitWorkingColor(50000, 40000, 30000);
    EXPECT_EQ(top.y, 32767);
    EXPECT_EQ(top.ry, 50000 - 41849);
    EXPECT_EQ(top.by, 30000 - 41849);

    // Below 2^28 the luma is the sum shifted by 13.
    const YccColor mid = splitWorkingColor(16384, 16384, 16384);
    EXPECT_EQ(mid.y, 16384);
    EXPECT_EQ(mid.ry, 0);
    EXPECT_EQ(mid.by, 0);
    const YccColor negative = splitWorkingColor(-8192, 0, 0);
    EXPECT_EQ(negative.y, (2449 * -8192) >> 13);
    EXPECT_EQ(negative.ry, -8192 - ((2449 * -8192) >> 13));
}

} // namespace color_conversion_test
