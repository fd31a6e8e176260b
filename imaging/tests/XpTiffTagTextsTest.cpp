/*
 * Checks the texts and numbers that the tag code derives from raw tag values: exposure times,
 * f-numbers, lens names and EXIF dates. The plain formatters are called with fixed inputs, while
 * the tests that go through a manager first build an EXIF IFD with withExif and then change single
 * tags on it. Later expectations in those tests depend on tags set earlier, so the statement order
 * matters. Many output variables start with a recognisable value, which shows whether a call wrote
 * to them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "base/XpDateTime.h"
#include "imaging/XpTiffTagManager.h"
#include "imaging/XpTiffTagTexts.h"

namespace xp_tiff_tag_texts_test {

namespace {

// A manager with IFD0 → EXIF; answers the EXIF IFD.
XpTiffTagIFD* withExif(XpTiffTagManager& tags)
{
    tags.Create();
    auto* ifd0 = new XpTiffTagIFD;
    tags.Root()->AddIfd(ifd0);
    auto* pointer = new XpTiffTagDataIFD(34665);
    auto* exif = new XpTiffTagIFD;
    pointer->AddIfd(exif);
    ifd0->SetTag(pointer);
    return exif;
}

}  // namespace

TEST(XpTiffTagTexts, ExposureTime)
{
    struct Case {
        int32_t numerator, denominator;
        const char16_t* text;
    };
    // The sign is dropped, and a zero on either side gives an empty text. 2/5 is 0.4 s, whose
    // reciprocal is 2.5, hence "1/2.5". The INT32_MIN rows need a magnitude of 2147483648, which
    // does not fit in int32_t, so negating in that type would overflow.
    const std::vector<Case> cases = {
        {1, 125, u"1/125"}, {1, 2, u"1/2"},     {2, 5, u"1/2.5"},    {1, 1, u"1.0"},     {0, 60, u""},
        {-1, 60, u"1/60"},  {1, 0, u""},        {10, 13, u"1/1.3"},  {3, 1000, u"1/333"}, {10, 1250, u"1/125"},
        {5, 2, u"2.5"},     {30, 1, u"30.0"},   {20, 21, u"1/1.0"},  {10, 29, u"1/2.9"}, {100, 295, u"1/3.0"},
        {INT32_MIN, 1, u"2147483648.0"},        {1, INT32_MIN, u"1/2147483648"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(xpFormatExposureTime(c.numerator, c.denominator), c.text) << c.numerator << "/" << c.denominator;

    // Steps run from -5 (30 s) to 12 (1/4000 s); the neighbours on both sides must be refused.
    uint32_t n = 7, d = 7;
    EXPECT_TRUE(GetShutterStep(-5, n, d));
    EXPECT_EQ(n, 30u);
    EXPECT_EQ(d, 1u);
    EXPECT_TRUE(GetShutterStep(12, n, d));
    EXPECT_EQ(d, 4000u);
    EXPECT_FALSE(GetShutterStep(13, n, d));
    EXPECT_FALSE(GetShutterStep(-6, n, d));
    EXPECT_EQ(xpShutterStepText(7), u"1/125");
    EXPECT_EQ(xpShutterStepText(-1), u"2");
    EXPECT_TRUE(xpShutterStepText(13).IsEmpty());
}

TEST(XpTiffTagTexts, ExposureFromTags)
{
    XpTiffTagManager tags;
    uint32_t n = 0, d = 0;
    EXPECT_FALSE(tags.GetExposureTime(n, d));  // no EXIF IFD
    EXPECT_TRUE(tags.FormatExposureTime().IsEmpty());

    XpTiffTagIFD* exif = withExif(tags);
    exif->SetSRational(37377, 697, 100);  // 6.97 + 0.5, toward zero: step 7
    EXPECT_TRUE(tags.GetExposureTime(n, d));
    EXPECT_EQ(d, 125u);
    EXPECT_EQ(tags.FormatExposureTime(), u"1/125");

    // ExposureTime of another type is ignored; a RATIONAL one wins.
    exif->SetSRational(33434, 1, 60);
    EXPECT_EQ(tags.FormatExposureTime(), u"1/125");
    exif->SetRational(33434, 1, 60);
    EXPECT_EQ(tags.FormatExposureTime(), u"1/60");

    XpTiffTagManager other;
    XpTiffTagIFD* exif2 = withExif(other);
    exif2->SetSRational(37377, 697, 0);
    EXPECT_FALSE(other.GetExposureTime(n, d));
    exif2->SetSRational(37377, 30, 1);  // index 30: no such step
    EXPECT_FALSE(other.GetExposureTime(n, d));
    // Flooring -4.8 would give step -5, which is 30 s, so the 15 below tells truncation from
    // flooring.
    exif2->SetSRational(37377, -53, 10);  // -4.8 toward zero: step -4, 15 s
    EXPECT_TRUE(other.GetExposureTime(n, d));
    EXPECT_EQ(n, 15u);
}

TEST(XpTiffTagTexts, FNumber)
{
    XpTiffTagManager tags;
    XpTiffTagIFD* exif = withExif(tags);
    double f = 0.0;
    EXPECT_FALSE(tags.GetFNumber(f));
    EXPECT_EQ(f, 0.0);

    exif->SetRational(37378, 3, 1);  // APEX 3: √2 cubed
    EXPECT_TRUE(tags.GetFNumber(f));
    EXPECT_NEAR(f, 2.828427, 1e-6);
    // The argument is input as well as output: a negative value on entry switches the fallback to
    // 37378 off, and the failed call leaves it as it was.
    f = -1.0;  // the caller does not want the aperture value
    EXPECT_FALSE(tags.GetFNumber(f));
    EXPECT_EQ(f, -1.0);

    exif->SetRational(33437, 28, 10);
    EXPECT_TRUE(tags.GetFNumber(f));
    EXPECT_DOUBLE_EQ(f, 2.8);
    exif->SetRational(33437, 28, 0);  // unusable: the aperture value steps in
    EXPECT_TRUE(tags.GetFNumber(f = 0.0));
    EXPECT_NEAR(f, 2.828427, 1e-6);
}

TEST(XpTiffTagTexts, LensText)
{
    struct Case {
        std::vector<unsigned char> record;
        const char16_t* text;
    };
    // Bytes 1-2 and 3-4 are the focal lengths in BCD, bytes 5 and 6 the apertures in tenths: 00
    // 18, 00 70, 35, 56 reads 18-70mm F3.5-5.6. A zero second value drops the range. Bytes 0 and 7
    // select the words around it.
    const std::vector<Case> cases = {
        {{0x01, 0x00, 0x18, 0x00, 0x70, 0x35, 0x56, 0x00}, u"VK 18-70mm F3.5-5.6"},
        {{0x00, 0x00, 0x50, 0x00, 0x00, 0x14, 0x00, 0x64}, u"50mm F1.4 Macro WOZ"},
        {{0x03, 0x01, 0x00, 0x04, 0x00, 0x56, 0x00, 0x29}, u"100-400mm F5.6 BVK JUX RUM"},
        {{0x00, 0x00, 0x16, 0x00, 0x00, 0x28, 0x00, 0x80}, u"16mm F2.8 FishEye"},
        {{0x00, 0x05, 0x00, 0x00, 0x00, 0x80, 0x00, 0xFF}, u"500mm F8.0"},  // kinds 7, lines 7, motor 3: nothing
        {{0x00, 0x05, 0x00, 0x00, 0x00, 0x80, 0x00, 0x40}, u"500mm F8.0 Reflex"},
    };
    for (const Case& c : cases) {
        XpString text = u"old";
        EXPECT_EQ(XpTiffTagManager::FormatLensText(text, c.record.data(), 8), XP_OK);
        EXPECT_EQ(text, c.text);
    }
    const unsigned char zeros[8] = {};
    const unsigned char record[9] = {1, 0, 0x18, 0, 0x70, 0x35, 0x56, 0, 0};
    // Refused are an all-zero record, a size other than 8 and a null pointer; the text must then
    // keep its old content.
    for (auto [bytes, size] : {std::pair{zeros, 8}, std::pair{record, 7}, std::pair{record, 9},
                               std::pair{static_cast<const unsigned char*>(nullptr), 8}}) {
        XpString text = u"old";
        EXPECT_EQ(XpTiffTagManager::FormatLensText(text, bytes, size), XP_E_TAG_MISSING);
        EXPECT_EQ(text, u"old");
    }
    EXPECT_EQ(xpBcdToInt(0x12, 0x34), 1234);
    EXPECT_EQ(xpFormatLensAperture(0x28), u"2.8");
}

TEST(XpTiffTagTexts, ExifDates)
{
    EXPECT_EQ(xpFormatExifDateTime(XpDateTime(2006, 5, 6, 12, 34, 56)), "2006:05:06 12:34:56");
    // An unset date has -1 in each field, padded to the field's width, so the text still has 19
    // characters.
    EXPECT_EQ(xpFormatExifDateTime(XpDateTime()), "-001:-1:-1 -1:-1:-1");
    EXPECT_EQ(xpCurrentExifDateTime().GetLength(), 19);
}

} // namespace xp_tiff_tag_texts_test
