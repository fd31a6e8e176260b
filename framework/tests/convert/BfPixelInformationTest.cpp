// The pixel readout of the information palette, held against the steps
// written out the long way.

#include <gtest/gtest.h>

#include <vector>

#include "BfConvertFixture.h"
#include "base/XpSharedPtr.h"
#include "framework/BfDocument.h"
#include "framework/convert/BfPixelInformation.h"
#include "imaging/XpDevelopmentParameters.h"
#include "records/ColorConversion.h"

namespace bf_pixel_information_test {

using bf_convert_test::setCurve;

namespace {

constexpr int32_t kView[2] = {12, -3};
constexpr int32_t kImage[2] = {1200, 800};

struct Expected {
    int32_t red, green, blue, luminance;
};

XpSharedPtr<BfDocument> documentIn(int32_t colorSpace)
{
    XpSharedPtr<BfDocument> document(new BfDocument(BfDocument::kKindRaw));
    document->imageInformation().setColorSpace(colorSpace);
    return document;
}

int32_t limit16(int32_t v)
{
    return v < 0 ? 0 : (v > 65535 ? 65535 : v);
}

// Entry x of a table read at x + 32768; the readout never reads past the
// table's ends.
int32_t at(const int16_t* table, int32_t x)
{
    x = x < -32768 ? -32768 : (x > 32767 ? 32767 : x);
    return table[x + vize_moriva::kTableCentre];
}

// The readout step by step: decode, working space, luma and colour
// differences, master curve, back to colour, colour curves.
Expected reference(int32_t cs, int16_t r, int16_t g, int16_t b, const BfImage& image)
{
    const int16_t* decode = vize_moriva::gammaDecodeQ14();
    const int16_t* encode = cs == 1 ? vize_moriva::srgbEncodeQ14() : vize_moriva::gammaEncodeQ14();
    const int32_t dr = at(decode, r), dg = at(decode, g), db = at(decode, b);
    int32_t wr = 0, wg = 0, wb = 0;
    if (cs == 1) {
        wr = (14306 * dr - 6820 * dg + 707 * db) >> 13;
        wg = (10614 * dg - 1555 * dr - 867 * db) >> 13;
        wb = (9029 * db - 739 * dg - 96 * dr) >> 13;
    } else if (cs == 2) {
        wr = (9790 * dr - 1855 * dg + 258 * db) >> 13;
        wg = (10613 * dg - 1555 * dr - 866 * db) >> 13;
        wb = (8620 * db - 272 * dg - 157 * dr) >> 13;
    } else {
        wr = (7852 * dr + 245 * dg + 93 * db) >> 13;
        wg = (8255 * dg - 108 * db + 44 * dr) >> 13;
        wb = (8242 * db - 20 * dg - 29 * dr) >> 13;
    }
    const int32_t er = at(encode, wr), eg = at(encode, wg), eb = at(encode, wb);
    const int32_t y = limit16((2449 * er + 4809 * eg + 934 * eb) >> 11);
    const int32_t cb = (4096 * eb - 2714 * eg - 1383 * er) >> 11;
    const int32_t cr = (4096 * er - 3430 * eg - 666 * eb) >> 11;
    const XpDevelopmentParameters& p = image.developmentParameters();
    const auto table = [&p](int32_t i) { return p.GetToneCurve(i)->BuildTable16(65536); };
    const int32_t ym = (*table(3))[y];
    const int32_t fr = limit16((8192 * ym + 11485 * cr) >> 13);
    const int32_t fg = limit16((8192 * ym - 2819 * cb - 5850 * cr) >> 13);
    const int32_t fb = limit16((8192 * ym + 14516 * cb + cr) >> 13);
    return {(*table(0))[fr], (*table(1))[fg], (*table(2))[fb], ym};
}

void expectValues(const BfPixelInformation& info, const Expected& e)
{
    EXPECT_TRUE(info.isValid());
    EXPECT_EQ(info.red(), e.red);
    EXPECT_EQ(info.green(), e.green);
    EXPECT_EQ(info.blue(), e.blue);
    EXPECT_EQ(info.luminance(), e.luminance);
}

} // namespace

TEST(BfPixelInformation, EmptyReadoutIsNotValid)
{
    const BfPixelInformation info;
    EXPECT_FALSE(info.isValid());
    EXPECT_EQ(info.viewPoint(), XpPoint());
    EXPECT_EQ(info.imagePoint(), XpPoint());
    EXPECT_EQ(info.red() | info.green() | info.blue() | info.luminance(), 0);
}

TEST(BfPixelInformation, UnknownWorkingSpaceGivesZeros)
{
    for (const int32_t cs : {0, 4, -1}) {
        SCOPED_TRACE(cs);
        const BfPixelInformation info(kView, kImage, 8000, 6000, 4000, documentIn(cs), 0);
        EXPECT_EQ(info.viewPoint(), XpPoint(12, -3));
        EXPECT_EQ(info.imagePoint(), XpPoint(1200, 800));
        expectValues(info, {0, 0, 0, 0});
    }
    // Without a document there is nothing to read either.
    expectValues(BfPixelInformation(kView, kImage, 8000, 6000, 4000, XpSharedPtr<BfDocument>(), 0), {0, 0, 0, 0});
}

TEST(BfPixelInformation, BlackStaysBlackInEverySpace)
{
    for (const int32_t cs : {1, 2, 3}) {
        SCOPED_TRACE(cs);
        expectValues(BfPixelInformation(kView, kImage, 0, 0, 0, documentIn(cs), 0), {0, 0, 0, 0});
    }
}

TEST(BfPixelInformation, FollowsWorkingSpaceAndCurvesOfTheSlot)
{
    const struct {
        int16_t r, g, b;
    } pixels[] = {
        {8000, 6000, 4000},
        {16383, 16383, 16383},  // white
        {16383, 0, 0},          // saturated red: outside every working space
        {32767, -32768, 1200},  // samples beyond the developed range
        {-500, 12000, 3000},
    };
    for (const int32_t cs : {1, 2, 3}) {
        const XpSharedPtr<BfDocument> document = documentIn(cs);
        // Slot 1 carries curves, slot 0 keeps the straight ones.
        BfImage& curved = document->image(1);
        setCurve(curved, 3, {{0.0, 0.1}, {1.0, 0.9}, {0.5, 0.7}});
        setCurve(curved, 0, {{0.0, 0.0}, {1.0, 1.0}, {0.3, 0.5}});
        setCurve(curved, 2, {{0.0, 1.0}, {1.0, 0.0}});
        for (const auto& p : pixels) {
            SCOPED_TRACE(testing::Message() << "cs " << cs << " pixel " << p.r << "," << p.g << "," << p.b);
            for (const int32_t slot : {0, 1}) {
                const BfPixelInformation info(kView, kImage, p.r, p.g, p.b, document, slot);
                expectValues(info, reference(cs, p.r, p.g, p.b, document->image(slot)));
            }
        }
    }
    // Without the tables: the engine's half (linear 0.218) shows in sRGB
    // as about 0.506 of 65535, grey in every channel (to the last bits that
    // the matrices and the shifts lose).
    const BfPixelInformation grey(kView, kImage, 8192, 8192, 8192, documentIn(1), 0);
    EXPECT_NEAR(grey.luminance(), 33150, 150);
    EXPECT_NEAR(grey.red(), grey.luminance(), 16);
    EXPECT_NEAR(grey.green(), grey.luminance(), 16);
    EXPECT_NEAR(grey.blue(), grey.luminance(), 16);
}

} // namespace bf_pixel_information_test
