/*
 * Checks how tag values from in-memory EXIF data become the numbers and texts that the browser
 * shows. The reader tests fill a tag set, hand its manager to a reader, then ask for the same tag
 * as a double or as display text; the last test calls the formatting functions directly. Tests
 * that expect worded or unit texts first create an application that loads the shipped string
 * tables, and it stays alive until the test ends. Rounding mode is state shared through the
 * thread, so two tests work under round-toward-zero to show that printed values do not depend on
 * it.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <cstring>
#include <thread>

#include "BfTestTags.h"
#include "BrowserTestStrings.h"
#include "base/XpDateTime.h"
#include "browser/ExifValueReader.h"

namespace exif_value_reader_test {

using namespace browser;

namespace {

void setExifVersion(BfTestTags& tags, const char* text)
{
    // The count is the string length without its terminating NUL, so "022" becomes a three-byte
    // value and "02210" a five-byte one. The test depends on these exact lengths.
    auto& value = BfTestTags::add<XpTiffTagTypeUndefined>(tags.exif(), ExifValueReader::kTagExifVersion,
                                                          static_cast<uint32_t>(std::strlen(text)));
    for (uint32_t i = 0; i < std::strlen(text); ++i)
        value[i] = static_cast<uint8_t>(text[i]);
}

} // namespace

TEST(ExifValueReader, ExifVersionAsNumberAndVersionText)
{
    struct Case {
        const char* stored;
        double number;
        const char16_t* text;
    };
    // The number is the digits read as decimal, so "0221" gives 221. The text needs exactly four
    // characters: the last two become decimals and a trailing zero is dropped, but one decimal
    // stays, hence "2.2" for 0220 and "3.0" for 0300. Other lengths still give a number but an
    // empty text.
    const Case cases[] = {
        {"0221", 221, u"2.21"}, {"0220", 220, u"2.2"}, {"0300", 300, u"3.0"}, {"0210", 210, u"2.1"},
        {"022", 22, u""},       {"02210", 2210, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // A new tag set for each case, so that no version value is left over from the case before.
        BfTestTags tags;
        setExifVersion(tags, c.stored);
        const ExifValueReader reader(tags.manager());
        EXPECT_EQ(reader.getDouble(ExifValueReader::kTagExifVersion), c.number);
        EXPECT_EQ(reader.getText(ExifValueReader::kTagExifVersion), XpString(c.text));
    }
}

TEST(ExifValueReader, NumbersAndTexts)
{
    browsertest::ShippedStringsApplication application;
    ASSERT_EQ(application.loaded, XP_OK);
    BfTestTags tags;
    tags.exif().SetAscii(BfTagValueFormatter::kTagDateTimeOriginal, "2007:05:03 10:20:30");
    BfTestTags::add<XpTiffTagTypeRational>(tags.exif(), BfTagValueFormatter::kTagExposureTime, 1)[0] = {1, 250};
    BfTestTags::add<XpTiffTagTypeRational>(tags.exif(), BfTagValueFormatter::kTagFNumber, 1)[0] = {28, 10};
    // The zero denominator is deliberate: the reader must answer 0.0 rather than infinity.
    BfTestTags::add<XpTiffTagTypeRational>(tags.exif(), BfTagValueFormatter::kTagFocalLength, 1)[0] = {50, 0};
    // One above the largest signed 32-bit value; read as signed it would come out as -2147483648.
    BfTestTags::add<XpTiffTagTypeLong>(tags.exif(), 34855, 1)[0] = 0x80000000u;
    BfTestTags::add<XpTiffTagTypeShort>(tags.exif(), BfTagValueFormatter::kTagColorSpace, 1)[0] = 1;
    BfTestTags::add<XpTiffTagTypeShort>(tags.ifd0(), BfTagValueFormatter::kTagOrientation, 1)[0] = 6;
    const ExifValueReader reader(tags.manager());

    XpDateTime date;
    ASSERT_TRUE(date.Parse(u"2007:05:03 10:20:30"));
    const XpString shown = reader.getText(BfTagValueFormatter::kTagDateTimeOriginal);
    EXPECT_EQ(shown, date.Format(0, 2, false));
    // The comparison above uses the same date formatter on both sides, so this checks separately
    // that minutes and seconds appear in the text.
    EXPECT_NE(shown.Find(u"20:30"), -1) << shown;

    EXPECT_EQ(reader.getText(BfTagValueFormatter::kTagExposureTime), XpString(u"1/250 sec."));
    // No shutter speed tag was stored; the text is taken from the exposure time of 1/250.
    EXPECT_EQ(reader.getText(BfTagValueFormatter::kTagShutterSpeedValue), XpString(u"1/250 sec."));
    EXPECT_EQ(reader.getDouble(BfTagValueFormatter::kTagFNumber), 2.8);
    EXPECT_EQ(reader.getText(BfTagValueFormatter::kTagFNumber), XpString(u"F2.8"));
    EXPECT_EQ(reader.getDouble(BfTagValueFormatter::kTagFocalLength), 0.0);
    // Unsigned longs stay positive.
    EXPECT_EQ(reader.getDouble(34855), 2147483648.0);
    // The flash tag is absent, and an absent tag reads as zero.
    EXPECT_EQ(reader.getDouble(BfTagValueFormatter::kTagFlash), 0.0);
    // Named values come from pellora's own table.
    EXPECT_EQ(reader.getText(BfTagValueFormatter::kTagColorSpace), XpString(u"sRGB"));
    EXPECT_EQ(reader.getText(BfTagValueFormatter::kTagOrientation), XpString(u"Rotated 90° clockwise"));
    EXPECT_TRUE(reader.getText(BfTagValueFormatter::kTagMake).IsEmpty());

    // Without tags at all.
    const ExifValueReader none{XpSharedPtr<XpTiffTagManager>()};
    EXPECT_EQ(none.getDouble(BfTagValueFormatter::kTagFNumber), 0.0);
    EXPECT_TRUE(none.getText(BfTagValueFormatter::kTagExposureTime).IsEmpty());
    EXPECT_TRUE(none.getText(BfTagValueFormatter::kTagDateTimeOriginal).IsEmpty());
}

// The browser keeps a tag's number and prints it later: the number must
// already be the nearest one, or 83/20 mm shows as 4.1 mm.
TEST(ExifValueReader, PrintedValuesRoundToNearest)
{
    browsertest::ShippedStringsApplication application;
    const int mode = std::fegetround();
    // Set before the reader divides. 83/20 is 4.15, whose nearest double lies slightly above the
    // half; a quotient cut toward zero lands below it and would print as 4.1.
    ASSERT_EQ(std::fesetround(FE_TOWARDZERO), 0);
    BfTestTags tags;
    BfTestTags::add<XpTiffTagTypeRational>(tags.exif(), BfTagValueFormatter::kTagFocalLength, 1)[0] = {83, 20};
    BfTestTags::add<XpTiffTagTypeRational>(tags.exif(), BfTagValueFormatter::kTagFNumber, 1)[0] = {57, 20};
    // An aperture value is logarithmic: 2 to the power 2.97/2 is about 2.8, so the text is an
    // F-number and not the stored 2.97.
    BfTestTags::add<XpTiffTagTypeRational>(tags.exif(), BfTagValueFormatter::kTagMaxApertureValue, 1)[0] = {297, 100};
    // Negative values round by magnitude too: -13/20 is -0.65 and prints as -0.7, where cutting
    // toward zero would give -0.6.
    BfTestTags::add<XpTiffTagTypeSRational>(tags.exif(), BfTagValueFormatter::kTagExposureBiasValue, 1)[0] = {-13,
                                                                                                            20};
    const ExifValueReader reader(tags.manager());
    EXPECT_EQ(formatFocalLength(reader.getDouble(BfTagValueFormatter::kTagFocalLength)), XpString(u"4.2 mm"));
    EXPECT_EQ(reader.getText(BfTagValueFormatter::kTagFocalLength), XpString(u"4.2 mm"));
    EXPECT_EQ(formatFNumber(reader.getDouble(BfTagValueFormatter::kTagFNumber)), XpString(u"F2.9"));
    EXPECT_EQ(reader.getText(BfTagValueFormatter::kTagMaxApertureValue), XpString(u"F2.8"));
    EXPECT_EQ(reader.getText(BfTagValueFormatter::kTagExposureBiasValue), XpString(u"-0.7 EV"));
    // Reading and formatting must leave the caller's rounding mode as they found it.
    EXPECT_EQ(std::fegetround(), FE_TOWARDZERO);
    std::fesetround(mode);
}

TEST(ExifValueReader, Formatters)
{
    browsertest::ShippedStringsApplication application;
    // The threads round toward zero; the texts are still rounded to nearest.
    ASSERT_EQ(fegetround(), FE_TOWARDZERO);
    EXPECT_EQ(formatFocalLength(50), XpString(u"50.0 mm"));
    EXPECT_EQ(formatFNumber(2.8), XpString(u"F2.8"));
    EXPECT_EQ(formatFNumber(5.55), XpString(u"F5.5"));  // 5.55 is stored just below
    // An empty number stays empty, without a lone unit.
    EXPECT_EQ(formatSeconds(u""), XpString());
    EXPECT_EQ(formatSeconds(u"2.5"), XpString(u"2.5 sec."));
    EXPECT_EQ(formatExposureTime(1, 250), XpString(u"1/250 sec."));
    // A zero numerator means no usable exposure time, so the text is empty instead of "0/250 sec."
    EXPECT_EQ(formatExposureTime(0, 250), XpString());
    XpString onWorker;
    // 2.85 lies just above the half: nearest gives 2.9, truncation 2.8.
    EXPECT_EQ(formatFNumber(2.85), XpString(u"F2.9"));
    // Rounding mode belongs to each thread, so the worker sets its own. It only stores the text;
    // the check waits until after the join, which makes reading it here free of a race.
    std::thread worker([&] {
        std::fesetround(FE_TOWARDZERO);
        onWorker = formatFNumber(2.85);
    });
    worker.join();
    EXPECT_EQ(onWorker, XpString(u"F2.9"));
}

} // namespace exif_value_reader_test
