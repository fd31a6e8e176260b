// The out-of-gamut marks on display pixels.

#include <gtest/gtest.h>

#include "BfConvertFixture.h"
#include "framework/convert/BfOutputSpaces.h"

namespace bf_pixel_oob_checker_test {

using namespace bf_convert_test;

namespace {

// Channels are int32_t so that streaming them in a failure message prints numbers; uint8_t would
// print as characters.
struct Colour {
    int32_t r, g, b;
    bool operator==(const Colour&) const = default;
};

// Three different values, none of them a mark colour, so an untouched pixel can't pass for a
// marked one and swapped channels would show.
constexpr Colour kKept{10, 20, 30};
constexpr Colour kGrey{128, 128, 128};
constexpr Colour kMagenta{255, 0, 255};
constexpr Colour kYellow{255, 255, 0};

Colour colourOf(const Bgra& p)
{
    return {p.red, p.green, p.blue};
}

std::ostream& operator<<(std::ostream& out, const Colour& c)
{
    return out << c.r << "," << c.g << "," << c.b;
}

// Tested values through the marks with flags, over a pixel that holds
// kKept and alpha kPattern.
Colour marked(int32_t flags, Colour tested)
{
    // A new checker for each call, so no flags carry over from one case to the next.
    BfPixelOobChecker<Bgra> checker;
    checker.setFlags(flags);
    Bgra p{};
    p.red = static_cast<uint8_t>(kKept.r);
    p.green = static_cast<uint8_t>(kKept.g);
    p.blue = static_cast<uint8_t>(kKept.b);
    p.alpha = kPattern;
    checker.mark(tested.r, tested.g, tested.b, p);
    // Runs for marked and kept pixels alike: a mark replaces the three colours and must leave the
    // alpha byte as it was.
    EXPECT_EQ(p.alpha, kPattern);
    return colourOf(p);
}

} // namespace

TEST(BfPixelOobChecker, MarksByTheTestedValuesAndTheFlags)
{
    // Bit 4 gives grey when a channel is at 0 or 255, bit 2 magenta near white and bit 1 yellow
    // near black; magenta and yellow win over grey. The channel sum does not decide magenta: (254,
    // 254, 250) sums to 758 and is marked, (253, 253, 255) sums to 761 and is kept. The rows agree
    // with a rounded brightness weighted 0.299, 0.587, 0.114, which gives 253.54 for blue 250 but
    // 253.43 for blue 249. Bit 8 marks nothing.
    const struct {
        Colour tested;
        int32_t flags;
        Colour result;
    } cases[] = {
        {{255, 128, 128}, 4, kGrey},      {{255, 128, 128}, 2, kKept},     {{255, 128, 128}, 1, kKept},
        {{128, 0, 128}, 4, kGrey},        {{254, 254, 250}, 2, kMagenta},  {{254, 254, 249}, 2, kKept},
        {{253, 253, 255}, 2, kKept},      {{1, 1, 5}, 1, kYellow},         {{1, 1, 6}, 1, kKept},
        {{2, 2, 0}, 1, kKept},            {{255, 255, 255}, 4, kGrey},     {{255, 255, 255}, 2, kMagenta},
        {{255, 255, 255}, 6, kMagenta},   {{255, 255, 255}, 7, kMagenta},  {{0, 0, 0}, 4, kGrey},
        {{0, 0, 0}, 1, kYellow},          {{0, 0, 0}, 5, kYellow},         {{0, 0, 0}, 7, kYellow},
        {{1, 1, 1}, 1, kYellow},          {{1, 1, 1}, 4, kKept},           {{255, 255, 255}, 8, kKept},
        {{128, 128, 128}, 7, kKept},      {{0, 0, 0}, 0, kKept},
    };
    for (const auto& c : cases)
        EXPECT_EQ(marked(c.flags, c.tested), c.result) << c.tested << " with " << c.flags;
}

TEST(BfPixelOobChecker, DisplayMembersMarkInTheWorkingSpace)
{
    const XpSharedPtr<BfDocument> srgb = newDocument(1);
    // Sends one engine colour through a whole converter, so the mark is seen after the
    // working-space step and not by calling mark directly.
    auto convert = [](BfConverter& converter, const XpSharedPtr<BfDocument>& document, Samples s) {
        const XpSharedPtr<BfPixmap> engine = engineImage(1, 1, s);
        const XpSharedPtr<BfPixmap> out = destinationImage<BfPixmapCache>(1, 1);
        EXPECT_EQ(converter.convert(document, wholeTile(engine), wholeTile(out)), XP_OK);
        EXPECT_EQ(pixelAt<Bgra>(out, 0, 0).alpha, kPattern);
        return colourOf(pixelAt<Bgra>(out, 0, 0));
    };

    // Straight sRGB member: engine green has a rebuilt red below 0 and a
    // green above 1.0 in sRGB: grey, though its Wide50 output is inside.
    Member<Bgra, BfWide65RGBtosRGB_fixed, BfsRGBtoWide50RGB, BfWide65RGBtoWide50RGB, BfPixelNoHistogram,
           BfPixelToneCurveIsStraight, BfPixelOobChecker>
        straightGreen(0, bfOobGamutMark);
    EXPECT_EQ(convert(straightGreen, srgb, {0, 16383, 0}), kGrey);
    // The control case: 8000 comes out near 8000 >> 6 = 125, while an engine grey of 8192 would
    // display as 128 and look like the mark itself.
    EXPECT_NE(convert(straightGreen, srgb, {8000, 8000, 8000}), kGrey);

    // Adobe RGB working space: full engine red tests as (255, 0, 0) on both
    // paths.
    const XpSharedPtr<BfDocument> adobe = newDocument(2);
    // With all three flags set, full red must still be grey: it is neither bright enough for
    // magenta nor dark enough for yellow.
    Member<Bgra, BfWide65RGBtoAdobeRGB_fixed, BfAdobeRGBtoWide50RGB, BfWide65RGBtoWide50RGB, BfPixelHistogram,
           BfPixelToneCurveIsStraight, BfPixelOobChecker>
        straightRed(0, 7);
    Member<Bgra, BfWide65RGBtoAdobeRGB_fixed, BfAdobeRGBtoWide50RGB, BfWide65RGBtoWide50RGB, BfPixelNoHistogram,
           BfPixelToneCurve, BfPixelOobChecker>
        curvedRed(0, 4);
    EXPECT_EQ(convert(straightRed, adobe, {16383, 0, 0}), kGrey);
    EXPECT_EQ(convert(curvedRed, adobe, {16383, 0, 0}), kGrey);
    // White with all marks: magenta; black: yellow.
    EXPECT_EQ(convert(straightRed, adobe, {16383, 16383, 16383}), kMagenta);
    EXPECT_EQ(convert(straightRed, adobe, {0, 0, 0}), kYellow);
}

TEST(BfPixelOobChecker, MarksNeverChangeWhatIsCounted)
{
    const XpSharedPtr<BfPixmap> engine = engineImage(32, 24, scrambled);
    XpHistogram counts[2][BfImage::kHistogramCount];
    // Pass 0 runs without marks and pass 1 with all of them. Each has its own document, because
    // the counts are read back from the document's image slot and must not mix.
    for (int32_t i = 0; i < 2; ++i) {
        const XpSharedPtr<BfDocument> document = newDocument(3);
        const XpSharedPtr<BfPixmap> out = destinationImage<BfPixmapCache>(32, 24);
        Member<Bgra, BfWide65RGBtoWide50RGB_fixed, BfWide50RGBtosRGB, BfWide65RGBtosRGB, BfPixelHistogram,
               BfPixelToneCurve, BfPixelOobChecker>
            converter(0, i == 0 ? 0 : 7);
        ASSERT_EQ(converter.convert(document, wholeTile(engine), wholeTile(out)), XP_OK);
        document->image(0).copyHistograms(counts[i]);
    }
    for (int32_t channel = 0; channel < 4; ++channel)
        for (uint32_t b = 0; b < 256; ++b)
            ASSERT_EQ(counts[0][channel][b], counts[1][channel][b]);
}

} // namespace bf_pixel_oob_checker_test
