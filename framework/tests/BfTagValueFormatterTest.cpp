/*
 * Checks how the values in a photo's TIFF and EXIF tags become display texts. A formatter reads
 * from a tag manager and a string table: numbers are rounded and decorated, coded values are
 * looked up by tag and value, and dates are rewritten. What is missing gives an empty text, an
 * empty list or the number 0 instead of an error. The threads run with rounding toward zero, so
 * the formatter has to produce nearest-rounded texts without disturbing that mode.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <string>
#include <vector>

#include "BfTestFiles.h"
#include "BfTestTags.h"
#include "base/XpDateTime.h"
#include "framework/BfStringsManager.h"
#include "framework/BfTagValueFormatter.h"

namespace bf_tag_value_formatter_test {

namespace {

class BfTagValueFormatterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The groups are named after the IFD and the decimal tag number, and the entries after the
        // value: value 1 of tag 40961 in the EXIF IFD is found at ExifTag/40961/1. The panel group
        // supplies the unit of the exposure time and the words for the flash.
        ASSERT_EQ(strings.load(folder.write(
                      "Strings.xml",
                      bfPlist(bfGroup("ExifTag", bfGroup("40961", bfEntry("1", "sRGB") + bfEntry("65535", "Uncal") +
                                                                       bfEntry("Other", "Other space"))) +
                              bfGroup("TiffTag", bfGroup("274", bfEntry("1", "Normal") + bfEntry("Other", "?"))) +
                              bfGroup("InformationPanel",
                                      bfEntry("Second", "sec") +
                                          bfGroup("Flash", bfEntry("Used", "Fired") + bfEntry("NotUsed", "Not fired") +
                                                               bfEntry("On", "Red-eye on") +
                                                               bfEntry("Off", "Red-eye off") + bfEntry("3", "Auto") +
                                                               bfEntry("Other", "Unknown mode")))))),
                  XP_OK);
    }

    // A new formatter is made for each call, so tags set between two calls of a test are taken
    // into account.
    XpString format(uint16_t tag) const { return BfTagValueFormatter(tags.manager(), &strings).formatTag(tag); }

    BfTestFolder folder;
    BfStringsManager strings;
    BfTestTags tags;
};

void setRational(XpTiffTagIFD& ifd, uint16_t tag, uint32_t numerator, uint32_t denominator)
{
    BfTestTags::add<XpTiffTagTypeRational>(ifd, tag, 1)[0] = {numerator, denominator};
}

void setSRational(XpTiffTagIFD& ifd, uint16_t tag, int32_t numerator, int32_t denominator)
{
    BfTestTags::add<XpTiffTagTypeSRational>(ifd, tag, 1)[0] = {numerator, denominator};
}

// A rational tag and the text it is shown as.
struct RationalCase {
    uint16_t tag;
    bool isSigned;
    int32_t numerator;
    int32_t denominator;
    const char16_t* text;
};

// Each case's tag alone in the EXIF IFD, formatted.
template <size_t N>
void expectTexts(const RationalCase (&cases)[N], const BfStringsManager& strings)
{
    for (const RationalCase& c : cases) {
        // A fresh tag set for each case, so that a tag left from an earlier case cannot supply a
        // fallback value.
        BfTestTags fresh;
        // Unsigned cases hold no negative numbers, so the casts in the other branch keep their
        // values.
        if (c.isSigned)
            setSRational(fresh.exif(), c.tag, c.numerator, c.denominator);
        else
            setRational(fresh.exif(), c.tag, uint32_t(c.numerator), uint32_t(c.denominator));
        EXPECT_EQ(BfTagValueFormatter(fresh.manager(), &strings).formatTag(c.tag), c.text)
            << c.tag << " " << c.numerator << "/" << c.denominator;
    }
}

TEST_F(BfTagValueFormatterTest, RationalsAreRoundedToNearestAndDecorated)
{
    // The threads run with rounding toward zero; -2/3 must still show -0.7.
    ASSERT_EQ(fegetround(), FE_TOWARDZERO);
    // The two aperture tags hold exponents, shown as 2 to the power of half the value: 4 gives
    // F4.0 and 3 gives 2.83, shown as F2.8. The F-number is the plain quotient. A zero denominator
    // must bypass the power, since 2 to the power 0 would show F1.0 and not F0.0. Exposure bias
    // carries its sign even at zero.
    const RationalCase cases[] = {
        {BfTagValueFormatter::kTagApertureValue, false, 4, 1, u"F4.0"},
        {BfTagValueFormatter::kTagMaxApertureValue, false, 3, 1, u"F2.8"},
        {BfTagValueFormatter::kTagFNumber, false, 56, 10, u"F5.6"},
        {BfTagValueFormatter::kTagExposureBiasValue, true, 0, 3, u"+0.0 EV"},
        {BfTagValueFormatter::kTagExposureBiasValue, true, -2, 3, u"-0.7 EV"},
        {BfTagValueFormatter::kTagExposureBiasValue, true, 2, 3, u"+0.7 EV"},
        {BfTagValueFormatter::kTagFocalLength, false, 355, 10, u"35.5 mm"},
        // A zero denominator counts as 0 for every tag, the apertures too.
        {BfTagValueFormatter::kTagApertureValue, false, 4, 0, u"F0.0"},
        {BfTagValueFormatter::kTagMaxApertureValue, false, 3, 0, u"F0.0"},
        {BfTagValueFormatter::kTagFNumber, false, 8, 0, u"F0.0"},
        {BfTagValueFormatter::kTagExposureBiasValue, true, -1, 0, u"+0.0 EV"},
        {BfTagValueFormatter::kTagFocalLength, false, 50, 0, u"0.0 mm"},
        {41988, false, 7, 0, u"0.0"},
    };
    expectTexts(cases, strings);
    // The formatter may change the rounding mode while it works but must put it back, because the
    // thread's other arithmetic relies on it.
    EXPECT_EQ(fegetround(), FE_TOWARDZERO);
}

// Quotients whose nearest double lies above the halfway point: a division
// or a print that rounds toward zero shows them one tenth short.
TEST_F(BfTagValueFormatterTest, PrintedValuesRoundToNearest)
{
    // Saved so that the last line can restore it; the test sets the mode itself and does not count
    // on what it finds.
    const int mode = fegetround();
    ASSERT_EQ(fesetround(FE_TOWARDZERO), 0);
    // 83/20 is 4.15, and its nearest double lies slightly above that, so it rounds to 4.2; a
    // division cut toward zero lands slightly below and prints 4.1. The aperture cases catch the
    // printing step: 2 to the power 2.5 is 5.657, which must show as 5.7 and not 5.6.
    const RationalCase cases[] = {
        {BfTagValueFormatter::kTagFocalLength, false, 83, 20, u"4.2 mm"},
        {BfTagValueFormatter::kTagFocalLength, false, 133, 20, u"6.7 mm"},
        {BfTagValueFormatter::kTagFNumber, false, 57, 20, u"F2.9"},
        {BfTagValueFormatter::kTagApertureValue, false, 5, 1, u"F5.7"},
        {BfTagValueFormatter::kTagMaxApertureValue, false, 297, 100, u"F2.8"},
        {BfTagValueFormatter::kTagExposureBiasValue, true, -13, 20, u"-0.7 EV"},
        {BfTagValueFormatter::kTagExposureBiasValue, true, 11, 20, u"+0.6 EV"},
        // Subject distance.
        {37382, false, 133, 20, u"6.7"},
        {37382, false, 11, 20, u"0.6"},
    };
    expectTexts(cases, strings);
    // The thread's own mode is left as it was.
    EXPECT_EQ(fegetround(), FE_TOWARDZERO);
    fesetround(mode);
}

TEST_F(BfTagValueFormatterTest, FNumberFallsBackToTheApertureValue)
{
    // With no F-number present, the text is derived from the aperture value: 2 to the power 4/2 is
    // 4.0. Once the F-number itself is set, it takes precedence.
    setRational(tags.exif(), BfTagValueFormatter::kTagApertureValue, 4, 1);
    EXPECT_EQ(format(BfTagValueFormatter::kTagFNumber), u"F4.0");
    setRational(tags.exif(), BfTagValueFormatter::kTagFNumber, 71, 10);
    EXPECT_EQ(format(BfTagValueFormatter::kTagFNumber), u"F7.1");
}

TEST_F(BfTagValueFormatterTest, MissingTagsAndIfdsGiveEmptyTexts)
{
    EXPECT_EQ(format(BfTagValueFormatter::kTagFNumber), u"");
    EXPECT_EQ(format(BfTagValueFormatter::kTagColorSpace), u"");
    EXPECT_EQ(format(BfTagValueFormatter::kTagExposureTime), u"");
    // Up to here there was no EXIF IFD. This call makes one, so the next checks cover an IFD that
    // exists but lacks the tag.
    tags.exif();
    EXPECT_EQ(format(BfTagValueFormatter::kTagFocalLength), u"");
    EXPECT_EQ(format(BfTagValueFormatter::kTagMake), u"");

    // A formatter without a tag manager is allowed and has to answer like one whose tags are
    // missing.
    const BfTagValueFormatter none(XpSharedPtr<XpTiffTagManager>(), &strings);
    EXPECT_EQ(none.formatTag(BfTagValueFormatter::kTagExposureTime), u"");
    EXPECT_EQ(none.formatTag(BfTagValueFormatter::kTagDateTime), u"");
    EXPECT_EQ(none.numericValue(BfTagValueFormatter::kTagFocalLength), 0.0L);
    std::vector<XpString> lines;
    none.appendTagLines(BfTagValueFormatter::kTagFlash, lines);
    EXPECT_TRUE(lines.empty());
}

TEST_F(BfTagValueFormatterTest, GroupTextsNameTheValueOrListTheElements)
{
    tags.exif().SetShort(BfTagValueFormatter::kTagColorSpace, 1);
    // Value 6 is not listed under tag 274, so the group's "Other" supplies the question mark.
    tags.ifd0().SetShort(BfTagValueFormatter::kTagOrientation, 6);
    EXPECT_EQ(format(BfTagValueFormatter::kTagColorSpace), u"sRGB");
    EXPECT_EQ(format(BfTagValueFormatter::kTagOrientation), u"?");
    tags.exif().SetShort(BfTagValueFormatter::kTagColorSpace, 2);
    EXPECT_EQ(format(BfTagValueFormatter::kTagColorSpace), u"Other space");

    // Without a group the elements are listed; a text stays whole.
    auto& modes = BfTestTags::add<XpTiffTagTypeShort>(tags.exif(), BfTagValueFormatter::kTagMeteringMode, 3);
    // The string table has no group for this tag, so the three values are joined with commas in
    // their stored order.
    modes[0] = 5;
    modes[1] = 2;
    modes[2] = 9;
    EXPECT_EQ(format(BfTagValueFormatter::kTagMeteringMode), u"5, 2, 9");
    tags.exif().SetAscii(BfTagValueFormatter::kTagLightSource, "Daylight");
    EXPECT_EQ(format(BfTagValueFormatter::kTagLightSource), u"Daylight");

    // The lookup is direct: an orientation inside the EXIF IFD is not IFD 0's.
    BfTestTags other;
    other.exif().SetShort(BfTagValueFormatter::kTagOrientation, 1);
    const BfTagValueFormatter formatter(other.manager(), &strings);
    EXPECT_EQ(formatter.formatTag(BfTagValueFormatter::kTagOrientation), u"");
    // A null IFD gives an empty text, even though the group and the tag number exist in the table.
    EXPECT_EQ(formatter.groupText(nullptr, u"ExifTag", BfTagValueFormatter::kTagColorSpace), u"");
}

TEST_F(BfTagValueFormatterTest, DatesShowInTheUsersFormUnlessTheyDoNotParse)
{
    tags.ifd0().SetAscii(BfTagValueFormatter::kTagDateTime, "2024:05:06 07:08:09");
    tags.exif().SetAscii(BfTagValueFormatter::kTagDateTimeOriginal, "not a date");
    tags.ifd0().SetAscii(BfTagValueFormatter::kTagModel, "VK-10");
    // The expected text comes from XpDateTime with the same arguments, so the check does not
    // depend on the date form set for the user.
    XpDateTime date;
    ASSERT_TRUE(date.Parse(u"2024:05:06 07:08:09"));
    EXPECT_EQ(format(BfTagValueFormatter::kTagDateTime), date.Format(0, 1, false));
    // Without this line the comparison above would also hold if both sides were empty.
    EXPECT_FALSE(format(BfTagValueFormatter::kTagDateTime).IsEmpty());
    // A date that cannot be parsed is shown as it was stored, so the information is not lost.
    EXPECT_EQ(format(BfTagValueFormatter::kTagDateTimeOriginal), u"not a date");
    EXPECT_EQ(format(BfTagValueFormatter::kTagModel), u"VK-10");
}

TEST_F(BfTagValueFormatterTest, ExposureTimeCarriesTheSecondsUnit)
{
    setRational(tags.exif(), BfTagValueFormatter::kTagExposureTime, 1, 125);
    EXPECT_EQ(format(BfTagValueFormatter::kTagExposureTime), u"1/125 sec");
    // The shutter speed tag was not set; its text is taken from the exposure time.
    EXPECT_EQ(format(BfTagValueFormatter::kTagShutterSpeedValue), u"1/125 sec");
}

TEST_F(BfTagValueFormatterTest, FlashGivesThreeLines)
{
    struct Case {
        uint16_t flash;
        std::vector<XpString> lines;
    };
    // Bit 0 says whether the flash fired, bits 3 and 4 give the mode and bit 6 the red-eye
    // reduction. In 0x59 bit 0 is set, the mode is 3 and bit 6 is set. In 0x10 bit 0 is clear, the
    // mode is 2, which the table lacks, so "Other" answers, and bit 6 is clear.
    const Case cases[] = {
        {0x59, {u"Fired", u"Auto", u"Red-eye on"}},
        {0x10, {u"Not fired", u"Unknown mode", u"Red-eye off"}},
    };
    for (const Case& c : cases) {
        BfTestTags fresh;
        fresh.exif().SetShort(BfTagValueFormatter::kTagFlash, c.flash);
        std::vector<XpString> lines;
        const BfTagValueFormatter formatter(fresh.manager(), &strings);
        formatter.appendTagLines(BfTagValueFormatter::kTagFlash, lines);
        EXPECT_EQ(lines, c.lines) << c.flash;
        // The flash has no single-line text, so a caller that wants it must use appendTagLines.
        EXPECT_EQ(formatter.formatTag(BfTagValueFormatter::kTagFlash), u"");
    }
    // Without an EXIF IFD there are no lines; other tags give one line.
    std::vector<XpString> lines;
    BfTagValueFormatter(tags.manager(), &strings).appendTagLines(BfTagValueFormatter::kTagFlash, lines);
    EXPECT_TRUE(lines.empty());
    tags.ifd0().SetAscii(BfTagValueFormatter::kTagMake, "Vize");
    BfTagValueFormatter(tags.manager(), &strings).appendTagLines(BfTagValueFormatter::kTagMake, lines);
    EXPECT_EQ(lines, std::vector<XpString>{u"Vize"});
}

TEST_F(BfTagValueFormatterTest, NumericValueReadsTheFirstElementOfAnyNumber)
{
    setRational(tags.exif(), 41988, 3, 2);
    setSRational(tags.exif(), 37380, -1, 4);
    setRational(tags.exif(), 37386, 9, 0);
    // Above 2147483647, the largest signed 32-bit number, so reading it as signed would turn it
    // negative.
    tags.exif().SetLong(41989, 4000000000u);
    tags.exif().SetSLong(41990, -5);
    tags.exif().SetDouble(41991, 2.25);
    tags.ifd0().SetAscii(271, "12");
    const BfTagValueFormatter formatter(tags.manager(), &strings);
    // 1.5, -0.25 and 2.25 are exact in binary, which is why plain equality works in these checks.
    EXPECT_EQ(formatter.numericValue(41988), 1.5L);
    EXPECT_EQ(formatter.numericValue(37380), -0.25L);
    EXPECT_EQ(formatter.numericValue(37386), 0.0L);
    EXPECT_EQ(formatter.numericValue(41989), 4000000000.0L);
    EXPECT_EQ(formatter.numericValue(41990), -5.0L);
    EXPECT_EQ(formatter.numericValue(41991), 2.25L);
    // A text is not parsed: the characters "12" give 0. Together with the zero denominator and the
    // absent tag below, this means that a result of 0 does not prove that a 0 was stored.
    EXPECT_EQ(formatter.numericValue(271), 0.0L);
    EXPECT_EQ(formatter.numericValue(1), 0.0L);
}

} // namespace

} // namespace bf_tag_value_formatter_test
