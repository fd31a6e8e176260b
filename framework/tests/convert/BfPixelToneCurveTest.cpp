// The tone step: luma and chroma, the four curve tables, the straight
// policy, and the tone path of whole converters.

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "BfConvertFixture.h"
#include "imaging/XpDevelopmentParameters.h"
#include "framework/convert/BfOutputSpaces.h"

namespace bf_pixel_tone_curve_test {

using namespace bf_convert_test;

namespace {

// A table whose entry j is f(j).
template <class F>
XpToneTable16 tableOf(F f)
{
    auto* entries = new std::vector<uint16_t>(kBfToneTableEntries);
    for (int32_t j = 0; j < kBfToneTableEntries; ++j)
        (*entries)[j] = static_cast<uint16_t>(f(j));
    return XpToneTable16(entries);
}

const XpToneTable16& identity()
{
    static const XpToneTable16 table = tableOf([](int32_t j) { return j; });
    return table;
}

BfPixelToneCurve curves(const XpToneTable16& master = identity())
{
    BfPixelToneCurve tone;
    const XpToneTable16 tables[4] = {identity(), identity(), identity(), master};
    tone.useTables(tables);
    return tone;
}

void expectToned(const BfToned& t, int32_t r, int32_t g, int32_t b, int32_t y)
{
    EXPECT_EQ(t.r, r);
    EXPECT_EQ(t.g, g);
    EXPECT_EQ(t.b, b);
    EXPECT_EQ(t.y, y);
}

// A tone-path display member of a working and output space.
template <class Work, template <class> class Out, template <class> class Out2>
using ToneMember = Member<Bgra, Work, Out, Out2, BfPixelNoHistogram, BfPixelToneCurve>;
template <class Work, template <class> class Out, template <class> class Out2>
using StraightMember = Member<Bgra, Work, Out, Out2, BfPixelNoHistogram, BfPixelToneCurveIsStraight>;

// The display pixel of one engine colour through a converter.
template <class Converter>
Bgra displayed(Samples s, const XpSharedPtr<BfDocument>& document, int32_t imageIndex = -1)
{
    const XpSharedPtr<BfPixmap> engine = engineImage(1, 1, s);
    const XpSharedPtr<BfPixmap> out = destinationImage<BfPixmapCache>(1, 1);
    Converter converter(0, 0);
    if (imageIndex >= 0)
        converter.prepare(document, imageIndex, nullptr);
    EXPECT_EQ(converter.convert(document, wholeTile(engine), wholeTile(out)), XP_OK);
    return pixelAt<Bgra>(out, 0, 0);
}

} // namespace

TEST(BfPixelToneCurve, WorkedValuesOfBothPolicies)
{
    // Working values in, (R2, G2, B2; Ym) with tables holding j at entry j,
    // and (R1, G1, B1; Y) of the straight policy.
    const struct {
        BfRgb w;
        BfToned curved, straight;
    } rows[] = {
        {{0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {{8192, 8192, 8192}, {32768, 32769, 32760, 32768}, {32768, 32769, 32760, 32768}},
        {{16384, 16384, 16384}, {65535, 65535, 65520, 65535}, {65536, 65538, 65521, 65536}},
        {{16384, 0, 0}, {65532, 0, 0, 19592}, {65532, -1, -10, 19592}},
        {{0, 16384, 0}, {1, 65535, 0, 38472}, {1, 65538, -5, 38472}},
        {{0, 0, 16384}, {2, 0, 65535, 7472}, {2, 0, 65535, 7472}},
    };
    const BfPixelToneCurve tone = curves();
    const BfPixelToneCurveIsStraight straight;
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.w.r << "," << row.w.g << "," << row.w.b);
        const BfToned c = tone.apply(row.w);
        expectToned(c, row.curved.r, row.curved.g, row.curved.b, row.curved.y);
        const BfToned s = straight.apply(row.w);
        expectToned(s, row.straight.r, row.straight.g, row.straight.b, row.straight.y);
    }
    // Luma and chroma of grey 8192: Cb is -4 (its weights sum to -1).
    const BfLumaChroma grey = bfSplitLumaChroma({8192, 8192, 8192});
    EXPECT_EQ(grey.y, 32768);
    EXPECT_EQ(grey.cb, -4);
    EXPECT_EQ(grey.cr, 0);
}

TEST(BfPixelToneCurve, TheMasterCurveShapesOnlyTheLuma)
{
    // A master curve at 0 everywhere leaves saturated colours coloured:
    // R1, G1, B1 = 45940, -19593, -19602 before the channel curves.
    const BfToned dark = curves(tableOf([](int32_t) { return 0; })).apply({16384, 0, 0});
    expectToned(dark, 45940, 0, 0, 0);
    // An inverted master turns grey 8192 into 32767, 32768, 32759.
    const BfToned inverted = curves(tableOf([](int32_t j) { return 65535 - j; })).apply({8192, 8192, 8192});
    expectToned(inverted, 32767, 32768, 32759, 32767);
}

TEST(BfPixelToneCurve, PrepareTakesTheTablesOfTheSlotsCurves)
{
    BfImage image;
    setCurve(image, 1, {{0.0, 0.0}, {1.0, 0.5}});
    BfPixelToneCurve tone;
    ASSERT_EQ(tone.prepare(image), XP_OK);
    // The straight line's table: j, except j - 1 at entries 1 to 186.
    const std::vector<uint16_t>& red = *tone.table(BfPixelToneCurve::kRed);
    EXPECT_EQ(red[0], 0);
    EXPECT_EQ(red[1], 0);
    EXPECT_EQ(red[186], 185);
    EXPECT_EQ(red[187], 187);
    EXPECT_EQ(red[65535], 65535);
    EXPECT_EQ((*tone.table(BfPixelToneCurve::kGreen))[65535], 32767);
    // The same snapshot the curve hands out, not a copy.
    EXPECT_EQ(tone.table(BfPixelToneCurve::kGreen),
              image.developmentParameters().GetToneCurve(1)->BuildTable16(kBfToneTableEntries));

    // A curve left with fewer than two points acts as the straight line,
    // not as the table it built last.
    XpToneCurve* green = image.developmentParameters().GetToneCurve(1);
    green->RemoveControlPoint(1);
    ASSERT_EQ(green->ControlPointCount(), 1);
    ASSERT_EQ(tone.prepare(image), XP_OK);
    EXPECT_EQ(*tone.table(BfPixelToneCurve::kGreen), *tone.table(BfPixelToneCurve::kRed));
    green->RemoveControlPoint(0);
    ASSERT_EQ(tone.prepare(image), XP_OK);
    EXPECT_EQ((*tone.table(BfPixelToneCurve::kGreen))[65535], 65535);
}

TEST(BfPixelToneCurve, WorkersPreparingAChangedCurveShareOneTable)
{
    BfImage image;
    for (int32_t round = 0; round < 4; ++round) {
        setCurve(image, 3, {{0.0, 0.0}, {1.0, 1.0}, {0.5, 0.25 + 0.05 * round}});
        constexpr int32_t kWorkers = 8;
        std::vector<XpToneTable16> seen(kWorkers);
        std::vector<std::thread> workers;
        for (int32_t i = 0; i < kWorkers; ++i) {
            workers.emplace_back([&, i] {
                BfPixelToneCurve tone;
                ASSERT_EQ(tone.prepare(image), XP_OK);
                seen[i] = tone.table(BfPixelToneCurve::kMaster);
            });
        }
        for (std::thread& worker : workers)
            worker.join();
        for (const XpToneTable16& table : seen)
            EXPECT_EQ(table.get(), seen[0].get()); // built once, handed to all
        EXPECT_EQ(*seen[0], *image.developmentParameters().GetToneCurve(3)->BuildTable16(kBfToneTableEntries));
        EXPECT_LT((*seen[0])[32768], 32768);
    }
}

TEST(BfPixelToneCurve, CurvesOnTheDiagonalCountAsStraight)
{
    XpDevelopmentParameters parameters;
    EXPECT_TRUE(bfAreStraightToneCurves(parameters));
    XpToneCurve* master = parameters.GetToneCurve(3);
    master->InsertControlPoint({0.5, 0.5});
    EXPECT_FALSE(master->IsIdentity());
    EXPECT_TRUE(bfAreStraightToneCurves(parameters)); // an edit that changes nothing
    master->InsertControlPoint({0.75, 0.7});
    EXPECT_FALSE(bfAreStraightToneCurves(parameters));
    master->Reset();
    // Only the end points moved along the diagonal: the curve clips.
    parameters.GetToneCurve(0)->SetControlPoint(0, {0.1, 0.1});
    EXPECT_FALSE(bfAreStraightToneCurves(parameters));
    parameters.GetToneCurve(0)->Reset();
    parameters.GetToneCurve(2)->SetControlPoint(1, {1.0, std::numeric_limits<double>::quiet_NaN()});
    EXPECT_FALSE(bfAreStraightToneCurves(parameters));
}

TEST(BfPixelToneCurve, TonePathWithStraightTablesKeepsWhiteAndGreyInEveryPair)
{
    // Each working space to each output space through the straight curves'
    // tables: white stays 255, 255, 255 and a grey stays within a level of
    // the direct path (colours inside the working space agree on both paths).
    const XpSharedPtr<BfDocument> document = newDocument();
    const Samples white{16383, 16383, 16383}, grey{0x2000, 0x2000, 0x2000};
    struct Pair {
        const char* name;
        Bgra (*tone)(Samples, const XpSharedPtr<BfDocument>&, int32_t);
        Bgra (*direct)(Samples, const XpSharedPtr<BfDocument>&, int32_t);
    };
#define BF_PAIR(Work, Out, Out2)                                                                     \
    Pair                                                                                             \
    {                                                                                                \
        #Out, &displayed<ToneMember<Work, Out, Out2>>, &displayed<StraightMember<Work, Out, Out2>> \
    }
    const Pair pairs[] = {
        BF_PAIR(BfWide65RGBtosRGB_fixed, BfsRGBtosRGB, BfWide65RGBtosRGB),
        BF_PAIR(BfWide65RGBtosRGB_fixed, BfsRGBtoAdobeRGB, BfWide65RGBtoAdobeRGB),
        BF_PAIR(BfWide65RGBtosRGB_fixed, BfsRGBtoWide50RGB, BfWide65RGBtoWide50RGB),
        BF_PAIR(BfWide65RGBtoAdobeRGB_fixed, BfAdobeRGBtosRGB, BfWide65RGBtosRGB),
        BF_PAIR(BfWide65RGBtoAdobeRGB_fixed, BfAdobeRGBtoAdobeRGB, BfWide65RGBtoAdobeRGB),
        BF_PAIR(BfWide65RGBtoAdobeRGB_fixed, BfAdobeRGBtoWide50RGB, BfWide65RGBtoWide50RGB),
        BF_PAIR(BfWide65RGBtoWide50RGB_fixed, BfWide50RGBtosRGB, BfWide65RGBtosRGB),
        BF_PAIR(BfWide65RGBtoWide50RGB_fixed, BfWide50RGBtoAdobeRGB, BfWide65RGBtoAdobeRGB),
        BF_PAIR(BfWide65RGBtoWide50RGB_fixed, BfWide50RGBtoWide50RGB, BfWide65RGBtoWide50RGB),
    };
#undef BF_PAIR
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.name);
        const Bgra w = pair.tone(white, document, -1);
        EXPECT_EQ(w.red, 255);
        EXPECT_EQ(w.green, 255);
        EXPECT_EQ(w.blue, 255);
        const Bgra t = pair.tone(grey, document, -1);
        const Bgra d = pair.direct(grey, document, -1);
        EXPECT_NEAR(t.red, d.red, 1);
        EXPECT_NEAR(t.green, d.green, 1);
        EXPECT_NEAR(t.blue, d.blue, 1);
        EXPECT_NEAR(t.red, t.blue, 1);
    }
}

TEST(BfPixelToneCurve, ConvertersReadTheCurvesOfTheirImageSlot)
{
    using Converter = ToneMember<BfWide65RGBtoAdobeRGB_fixed, BfAdobeRGBtoAdobeRGB, BfWide65RGBtoAdobeRGB>;
    const XpSharedPtr<BfDocument> document = newDocument(2);
    // The comparison slot's master curve is black.
    setCurve(document->image(1), 3, {{0.0, 0.0}, {1.0, 0.0}});
    const Samples grey{0x2000, 0x2000, 0x2000};
    const Bgra unprepared = displayed<Converter>(grey, document);
    const Bgra current = displayed<Converter>(grey, document, 0);
    const Bgra comparison = displayed<Converter>(grey, document, 1);
    EXPECT_EQ(unprepared.red, 127); // working 8191 >> 6
    EXPECT_EQ(current.red, unprepared.red);
    EXPECT_EQ(comparison.red, 0);
    EXPECT_EQ(comparison.green, 0);
}

} // namespace bf_pixel_tone_curve_test
