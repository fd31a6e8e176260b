/*
 * Checks how one TIFF tag value is held, shown as text, measured and copied. Most cases build a
 * tag from a number and a count, fill its elements in memory, then compare the text or the sizes
 * it reports. Tags that point to nested IFDs get cases of their own, because they hold whole IFD
 * objects beside the stored offsets, and PrepareOffsets has to bring the two into line. The last
 * case ties the numeric field types to the classes the factory builds for them.
 */
#include "imaging/XpTiffTagData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "imaging/XpTiffTagIFD.h"

namespace xp_tiff_tag_data_test {

namespace {

// Makes a tag with a count of one from a typed value. T decides both the element type and the text
// format, so each expectation below tests one format.
template <class T>
std::unique_ptr<XpTiffTagData<T>> single(uint16_t tag, typename T::Element value)
{
    auto data = std::make_unique<XpTiffTagData<T>>(tag, 1);
    (*data)[0] = value;
    return data;
}

TEST(XpTiffTagData, ElementTextsPerType)
{
    // The top bit tells two formats apart: 0x80000000 as a LONG is printed signed, while the same
    // bits as a RATIONAL numerator are printed as 2147483648.
    EXPECT_EQ(single<XpTiffTagTypeLong>(1, 0x80000000u)->GetElementText(0), u"-2147483648");
    EXPECT_EQ(single<XpTiffTagTypeRational>(1, {0x80000000u, 1})->GetElementText(0), u"2147483648/1");
    EXPECT_EQ(single<XpTiffTagTypeSRational>(1, {-1, 3})->GetElementText(0), u"-1/3");
    EXPECT_EQ(single<XpTiffTagTypeShort>(1, 65535)->GetElementText(0), u"65535");
    EXPECT_EQ(single<XpTiffTagTypeByte>(1, 255)->GetElementText(0), u"255");
    EXPECT_EQ(single<XpTiffTagTypeSByte>(1, -5)->GetElementText(0), u"-5");
    EXPECT_EQ(single<XpTiffTagTypeSShort>(1, -300)->GetElementText(0), u"-300");
    EXPECT_EQ(single<XpTiffTagTypeSLong>(1, INT32_MIN)->GetElementText(0), u"-2147483648");
    // Reals are shown rounded to nearest although the thread truncates.
    EXPECT_EQ(single<XpTiffTagTypeFloat>(1, 0.1f)->GetElementText(0), u"0.100000");
    EXPECT_EQ(single<XpTiffTagTypeDouble>(1, 2.0 / 3.0)->GetElementText(0), u"0.666667");
    // The 256-unit element buffer cuts a huge real.
    EXPECT_EQ(single<XpTiffTagTypeDouble>(1, 1e300)->GetElementText(0).GetLength(), 255);
    // Past the count there is nothing to show.
    EXPECT_TRUE(single<XpTiffTagTypeShort>(1, 7)->GetElementText(5).IsEmpty());
}

TEST(XpTiffTagData, AsciiAndUndefinedShowTheirWholeText)
{
    // Five letters stored without a NUL still read as five letters.
    XpTiffTagData<XpTiffTagTypeAscii> noNul(270, 5);
    memcpy(noNul.Elements(), "ABCDE", 5);
    EXPECT_EQ(noNul.GetElementText(0), u"ABCDE");
    EXPECT_EQ(noNul.GetElementText(3), u"ABCDE");

    XpTiffTagData<XpTiffTagTypeAscii> longText(270, 300);
    memset(longText.Elements(), 'x', 300);
    // Of the 300 letters 255 are shown, the same limit as for a huge real.
    EXPECT_EQ(longText.GetElementText(0).GetLength(), 255);

    XpTiffTagData<XpTiffTagTypeUndefined> bytes(37510, 5);
    memcpy(bytes.Elements(), "AB\0CD", 5);
    // UNDEFINED data reads as text up to the first NUL, so C and D are stored but not shown.
    EXPECT_EQ(bytes.GetElementText(0), u"AB");

    // Stored text is UTF-8.
    XpTiffTagData<XpTiffTagTypeAscii> utf8(315, 6);
    // Six bytes take in the literal's own NUL. C3 B6 decodes to the one unit U+00F6, so the text
    // is four units long.
    memcpy(utf8.Elements(), "J\xC3\xB6rg", 6);
    EXPECT_EQ(utf8.GetElementText(0), u"J\u00F6rg");

    EXPECT_TRUE(noNul.Dump().IsEmpty());
    EXPECT_TRUE(bytes.Dump().IsEmpty());
}

TEST(XpTiffTagData, SizesAndLayout)
{
    XpTiffTagData<XpTiffTagTypeRational> rational(282, 3);
    EXPECT_EQ(rational.GetType(), XP_TIFF_TYPE_RATIONAL);
    EXPECT_EQ(rational.GetByteSize(), 24u);
    EXPECT_EQ(rational.GetElementSize(), 8u);
    // A rational is two 32-bit numbers, swapped one by one. Reversing all 8 bytes at once would
    // also exchange numerator and denominator.
    EXPECT_EQ(rational.GetSwapUnit(), 4u);

    // One zeroed element more than the count.
    XpTiffTagData<XpTiffTagTypeLong> values(1, 2);
    EXPECT_EQ(values[2], 0u);

    XpTiffTagDataIFD ifd(34665, 1);
    // The full type value marks the tag as a sub-IFD. The mask strips that mark and leaves LONG,
    // which matches the 4-byte offsets.
    EXPECT_EQ(ifd.GetType(), XP_TIFF_TYPE_SUB_IFD);
    EXPECT_EQ(ifd.GetType() & XP_TIFF_TYPE_MASK, XP_TIFF_TYPE_LONG);
    EXPECT_EQ(ifd.GetByteSize(), 4u);

    XpTiffTagData<XpTiffTagTypeDouble> d(1, 1);
    EXPECT_EQ(d.GetSwapUnit(), 8u);
    EXPECT_EQ(XpTiffTagData<XpTiffTagTypeSShort>(1, 3).GetByteSize(), 6u);
}

TEST(XpTiffTagData, DumpListsTheFirstTwentyElements)
{
    XpTiffTagData<XpTiffTagTypeShort> shorts(258, 30);
    // Each value equals its index, so the dump shows where it stops: 19 is the last one listed,
    // and nothing marks the ten left out.
    for (uint16_t i = 0; i < 30; ++i)
        shorts[i] = i;
    // The tag is padded to five places and the count to three, and the type number stands in
    // brackets. Element 0 is already here, so the loop adds 1 to 19.
    std::u16string expected = u"  258(0x0102) x  30 (3) = 0";
    for (int i = 1; i < 20; ++i) {
        std::string piece = ", " + std::to_string(i);
        expected += std::u16string(piece.begin(), piece.end());
    }
    EXPECT_EQ(shorts.Dump(), expected.c_str());

    // A sub-IFD tag dumps as the LONG it is stored as.
    XpTiffTagDataIFD exif(34665, 1);
    exif[0] = 26;
    EXPECT_EQ(exif.Dump(), u"34665(0x8769) x   1 (4) = 26");

    // Each further element is cut to 31 units.
    XpTiffTagData<XpTiffTagTypeDouble> reals(1, 2);
    reals[1] = 1e100;
    const XpString line = reals.Dump();
    // The separator counts towards the 31 units, so the comma and space leave room for 29 digits
    // of 1e100.
    EXPECT_EQ(line.GetLength(), XpString(u"    1(0x0001) x   2 (12) = 0.000000").GetLength() + 31);
}

TEST(XpTiffTagData, CloneIsDeep)
{
    auto text = std::make_unique<XpTiffTagData<XpTiffTagTypeAscii>>(271, 5);
    memcpy(text->Elements(), "Vize", 5);
    std::unique_ptr<XpTiffTagDataBase> textCopy(text->Clone());
    // Changing the source after the copy shows that the copy has its own bytes; shared storage
    // would read "Xize".
    text->Elements()[0] = 'X';
    EXPECT_EQ(textCopy->GetElementText(0), u"Vize");
    EXPECT_EQ(textCopy->GetCount(), 5u);
    EXPECT_EQ(textCopy->GetTag(), 271);

    auto sub = std::make_unique<XpTiffTagDataIFD>(330, 2);
    for (uint16_t orientation : {1, 6}) {
        auto* ifd = new XpTiffTagIFD;
        ifd->SetShort(274, orientation);
        ASSERT_TRUE(sub->AddIfd(ifd));
    }
    std::unique_ptr<XpTiffTagDataBase> copy(sub->Clone());
    // The source is destroyed before the copy is read, so the copy must hold IFDs of its own.
    sub.reset();
    // The downcast below is valid only for a sub-IFD tag, so a failure has to end the test here.
    ASSERT_TRUE(copy->IsSubIfd());
    auto& copied = static_cast<XpTiffTagDataIFD&>(*copy);
    ASSERT_EQ(copied.IfdCount(), 2u);
    EXPECT_EQ(copied.IfdAt(0)->FindShort(274), 1);
    EXPECT_EQ(copied.IfdAt(1)->FindShort(274), 6);
    EXPECT_EQ(copied.IfdAt(2), nullptr);
}

TEST(XpTiffTagData, SubIfdListOperations)
{
    XpTiffTagDataIFD sub(330, 5);
    for (uint16_t i = 0; i < 3; ++i) {
        auto* ifd = new XpTiffTagIFD;
        // Tags 1000 to 1002 identify the IFDs by the order they were added, which makes a shift
        // visible after a removal.
        ifd->SetShort(1000 + i, i);
        sub.AddIfd(ifd);
    }
    EXPECT_FALSE(sub.AddIfd(nullptr));
    sub.RemoveIfd(7);  // outside: nothing happens
    sub.RemoveIfd(1);
    ASSERT_EQ(sub.IfdCount(), 2u);
    // With index 1 gone, the third IFD moves down into its place.
    EXPECT_TRUE(sub.IfdAt(1)->HasTag(1002));
    EXPECT_NE(sub.FindTag(1002, false), nullptr);
    EXPECT_EQ(sub.FindTag(1001, false), nullptr);

    sub[0] = 1234;
    // The tag was made with a count of 5 but holds two IFDs now. The call sets the count to 2 and
    // clears the 1234; index 2 is the spare element behind the count.
    sub.PrepareOffsets();
    EXPECT_EQ(sub.GetCount(), 2u);
    EXPECT_EQ(sub[0], 0u);
    EXPECT_EQ(sub[2], 0u);
}

TEST(XpTiffTagData, FactoryCoversEveryFieldType)
{
    for (int type = 0; type <= 14; ++type) {
        std::unique_ptr<XpTiffTagDataBase> value(xpCreateTiffTagData(7, type, 2));
        // Field types run from 1 to 13. The loop also tries one below and one above, where the
        // factory answers null.
        if (type == 0 || type == 14) {
            EXPECT_EQ(value, nullptr);
            continue;
        }
        ASSERT_NE(value, nullptr) << type;
        EXPECT_EQ(value->GetType(), type == XP_TIFF_TYPE_IFD ? XP_TIFF_TYPE_LONG : type);
        EXPECT_EQ(value->GetElementSize(), xpTiffElementSize(type));
        EXPECT_EQ(value->GetCount(), 2u);
    }
}

}  // namespace

} // namespace xp_tiff_tag_data_test
