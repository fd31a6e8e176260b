/*
 * Checks the tag list of an IFD: typed setting and reading, lookup through nested IFDs, replacing,
 * sorting, size calculation, copying and dumping. Each case builds its IFDs in memory with the
 * setters, and the attach helper hangs nested ones below a tag of their parent. Recursive lookup,
 * recursive size and Clone all reach a nested IFD through that tag. The maker note flag matters
 * twice: recursive lookup stays out of such an IFD, and its stored size is larger.
 */
#include "imaging/XpTiffTagIFD.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace xp_tiff_tag_ifd_test {

namespace {

// Hangs `child` below a new sub-IFD tag of `parent`; answers the child.
XpTiffTagIFD* attach(XpTiffTagIFD& parent, uint16_t tag, XpTiffTagIFD* child = new XpTiffTagIFD)
{
    // A second call with the same number adds its child to the tag already there. A tag of that
    // number with plain data is replaced instead, as SetTag keeps the number unique.
    XpTiffTagDataBase* existing = parent.FindTag(tag);
    auto* sub = existing && existing->IsSubIfd() ? static_cast<XpTiffTagDataIFD*>(existing) : nullptr;
    if (!sub) {
        sub = new XpTiffTagDataIFD(tag, 0);
        // The raw pointers are handed on and not deleted here: the parent takes the tag, and the
        // tag takes the child.
        parent.SetTag(sub);
    }
    sub->AddIfd(child);
    return child;
}

TEST(XpTiffTagIFD, TypedReadersMakeNoConversion)
{
    XpTiffTagIFD ifd;
    ifd.SetLong(256, 4000);
    ifd.SetShort(274, 6);
    ifd.SetRational(282, 300, 1);
    ifd.SetSRational(37380, -1, 3);
    ifd.SetSLong(9000, -7);
    ifd.SetFloat(9001, 0.5f);
    ifd.SetDouble(9002, 2.25);
    ifd.SetByte(9003, 200);
    const uint8_t bytes[] = {'0', '2', '3', '0'};
    ifd.SetUndefined(36864, bytes, 4);

    // A reader answers only for its own field type. The 4000 would fit a SHORT, yet a LONG read as
    // SHORT gives 0, the same answer as for a missing tag, so 0 alone does not tell the cases
    // apart.
    EXPECT_EQ(ifd.FindShort(256), 0);  // LONG
    EXPECT_EQ(ifd.FindLong(274), 0u);  // SHORT
    EXPECT_EQ(ifd.FindLong(256), 4000u);
    EXPECT_EQ(ifd.FindShort(274), 6);
    EXPECT_DOUBLE_EQ(ifd.FindRational(282), 300.0);
    EXPECT_NEAR(ifd.FindSRational(37380), -1.0 / 3.0, 1e-15);
    EXPECT_EQ(ifd.FindSLong(9000), -7);
    EXPECT_DOUBLE_EQ(ifd.FindFloat(9001), 0.5);
    EXPECT_DOUBLE_EQ(ifd.FindDouble(9002), 2.25);
    EXPECT_EQ(ifd.FindByte(9003), 200);
    // The last argument is the element index: in "0230" index 1 is '2', and index 4 is one past
    // the end.
    EXPECT_EQ(ifd.FindUndefined(36864, false, 1), '2');
    EXPECT_EQ(ifd.FindUndefined(36864, false, 4), 0);  // index past the count
    EXPECT_EQ(ifd.FindByte(36864), 0);                 // UNDEFINED is not BYTE
    EXPECT_EQ(ifd.FindShort(274, false, 1), 0);
    EXPECT_EQ(ifd.FindLong(1), 0u);                    // missing
    EXPECT_TRUE(ifd.FindAscii(274).IsEmpty());

    // A zero denominator is divided as it stands.
    ifd.SetRational(283, 1, 0);
    // The division is done in floating point, so 1/0 gives infinity and no trap.
    EXPECT_TRUE(std::isinf(ifd.FindRational(283)));
}

TEST(XpTiffTagIFD, RecursiveLookupFollowsNestedIfdsButNotMakerNotes)
{
    XpTiffTagIFD ifd0;
    ifd0.SetShort(274, 1);
    XpTiffTagIFD* exif = attach(ifd0, 34665);
    exif->SetAscii(36867, "2024:05:06 07:08:09");
    exif->SetAscii(306, "from exif");
    ifd0.SetAscii(306, "from ifd0");  // after the EXIF pointer
    XpTiffTagIFD* makerNote = attach(*exif, 37500);
    makerNote->SetMakerNote(true);
    makerNote->SetLong(0x2002, 4);
    attach(*makerNote, 0xB028)->SetLong(0xB001, 1);

    EXPECT_EQ(ifd0.FindAscii(36867, true), "2024:05:06 07:08:09");
    EXPECT_EQ(ifd0.FindTag(36867, false), nullptr);
    EXPECT_FALSE(ifd0.HasTag(36867, false));
    // The EXIF IFD is searched at the position of its pointer.
    EXPECT_EQ(ifd0.FindAscii(306, true), "from exif");
    EXPECT_EQ(ifd0.FindAscii(306, false), "from ifd0");
    // Asking for the pointer answers the pointer.
    ASSERT_NE(ifd0.FindTag(34665, true), nullptr);
    EXPECT_TRUE(ifd0.FindTag(34665, true)->IsSubIfd());
    // Maker notes are reached only by explicit navigation.
    EXPECT_EQ(ifd0.FindTag(0x2002, true), nullptr);
    // Even a search that starts at the direct parent of the maker note does not enter it.
    EXPECT_EQ(exif->FindTag(0x2002, true), nullptr);
    // Started at the maker note itself, the search sees that IFD's own tags but does not go down
    // to the one below 0xB028.
    EXPECT_EQ(makerNote->FindTag(0xB001, true), nullptr);
    EXPECT_EQ(makerNote->FindLong(0x2002, true), 4u);
    EXPECT_EQ(ifd0.GetSubIfd(34665), exif);
    // The second argument picks one of several IFDs below the same tag. An index past the last one
    // and a tag that holds plain data both give null.
    EXPECT_EQ(ifd0.GetSubIfd(34665, 1), nullptr);
    EXPECT_EQ(ifd0.GetSubIfd(274), nullptr);
}

TEST(XpTiffTagIFD, SetAsciiSizes)
{
    XpTiffTagIFD ifd;
    ifd.SetAscii(306, "2024:01:02 03:04:05");
    ASSERT_NE(ifd.FindTag(306), nullptr);
    // Without a size the count is the text plus its NUL: 19 + 1 = 20.
    EXPECT_EQ(ifd.FindTag(306)->GetCount(), 20u);
    EXPECT_EQ(ifd.FindAscii(306), "2024:01:02 03:04:05");

    // A size shorter than the text cuts it. All 10 bytes are then letters with no NUL stored, and
    // reading must stop at the count.
    ifd.SetAscii(306, "2024:01:02 03:04:05", 10);
    EXPECT_EQ(ifd.FindTag(306)->GetCount(), 10u);
    EXPECT_EQ(ifd.FindAscii(306), "2024:01:02");

    // A shorter text is padded with zeros up to the size.
    ifd.SetAscii(270, "ab", 6);
    const auto* padded = ifd.FindTagOf<XpTiffTagTypeAscii>(270);
    ASSERT_NE(padded, nullptr);
    EXPECT_EQ(padded->GetCount(), 6u);
    EXPECT_EQ((*padded)[2], 0);
    EXPECT_EQ((*padded)[5], 0);

    ifd.SetAscii(271, nullptr);
    // A null text is stored like an empty one, as a count of 1.
    EXPECT_EQ(ifd.FindTag(271)->GetCount(), 1u);
    EXPECT_EQ(ifd.FindAsciiWide(306), u"2024:01:02");
}

TEST(XpTiffTagIFD, SetTagReplacesInPlace)
{
    XpTiffTagIFD ifd;
    EXPECT_EQ(ifd.SetShort(274, 1), 0);
    EXPECT_EQ(ifd.SetShort(256, 10), 1);
    // Replacing 274 keeps its position 0 and changes its type, yet the answer is 1. The result is
    // therefore not the position of the tag that was set.
    EXPECT_EQ(ifd.SetLong(274, 8), 1);  // number of tags less one
    ASSERT_EQ(ifd.TagCount(), 2u);
    EXPECT_EQ(ifd.TagAt(0)->GetTag(), 274);
    EXPECT_EQ(ifd.FindLong(274), 8u);
    EXPECT_EQ(ifd.SetTag(nullptr), -1);
    EXPECT_EQ(ifd.TagAt(2), nullptr);

    // An index outside the list is ignored.
    ifd.RemoveTagAt(5);
    EXPECT_EQ(ifd.TagCount(), 2u);
    ifd.RemoveTagAt(0);
    ASSERT_EQ(ifd.TagCount(), 1u);
    EXPECT_EQ(ifd.TagAt(0)->GetTag(), 256);
}

TEST(XpTiffTagIFD, SortPreparesSubIfdTags)
{
    XpTiffTagIFD ifd;
    ifd.SetShort(274, 1);
    // The IFD keeps this very object, so the pointer can still be used for the count check after
    // Sort.
    auto* subIfds = new XpTiffTagDataIFD(330, 5);  // a stale count from a file
    subIfds->AddIfd(new XpTiffTagIFD);
    subIfds->AddIfd(new XpTiffTagIFD);
    ifd.SetTag(subIfds);
    ifd.SetShort(256, 1);

    // Besides ordering the tags by number, Sort corrects the count of sub-IFD tags from 5 to 2.
    // The sizes below depend on that count.
    ifd.Sort();
    ASSERT_EQ(ifd.TagCount(), 3u);
    EXPECT_EQ(ifd.TagAt(0)->GetTag(), 256);
    EXPECT_EQ(ifd.TagAt(1)->GetTag(), 274);
    EXPECT_EQ(ifd.TagAt(2)->GetTag(), 330);
    EXPECT_EQ(subIfds->GetCount(), 2u);
    // Three entries, and the two IFD offsets as data.
    EXPECT_EQ(ifd.GetStoredSize(false), 12u * 3 + 6 + 8);
    // Each empty nested IFD adds its 6 bytes.
    EXPECT_EQ(ifd.GetStoredSize(true), 12u * 3 + 6 + 8 + 6 + 6);
}

TEST(XpTiffTagIFD, StoredSize)
{
    XpTiffTagIFD empty;
    EXPECT_EQ(empty.GetStoredSize(false), 6u);
    XpTiffTagIFD makerNote;
    makerNote.SetMakerNote(true);
    // The flag adds 12 bytes to the 6 of an empty IFD.
    EXPECT_EQ(makerNote.GetStoredSize(false), 18u);

    XpTiffTagIFD ifd;
    ifd.SetAscii(271, "Vize");   // 5 bytes: padded to 6
    ifd.SetAscii(272, "ABC");    // 4 bytes: inline
    ifd.SetRational(282, 72, 1); // 8 bytes
    // Values of up to 4 bytes sit in the entry, and longer ones follow as data of even length: 36
    // + 6 + 6 + 8 = 56.
    EXPECT_EQ(ifd.GetStoredSize(false), 12u * 3 + 6 + 6 + 8);

    XpTiffTagIFD* exif = attach(ifd, 34665);
    exif->SetShort(40961, 1);
    XpTiffTagIFD* note = attach(*exif, 37500);
    note->SetMakerNote(true);
    // The maker note is counted in the recursive size.
    EXPECT_EQ(ifd.GetStoredSize(true), (12u * 4 + 6 + 14) + (12u * 2 + 6) + 18);
}

TEST(XpTiffTagIFD, CloneKeepsFlagsAndTags)
{
    XpTiffTagIFD ifd;
    // Every flag and number is set to something other than what a plain new IFD would be expected
    // to hold, so a field left out of Clone shows up.
    ifd.SetRelativeOffsets(true);
    ifd.SetMakerNote(true);
    ifd.SetHeaderType(2);
    ifd.SetOffset(1234);
    ifd.SetShort(274, 3);
    attach(ifd, 0xB028)->SetLong(1, 9);

    std::unique_ptr<XpTiffTagIFD> copy(ifd.Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->HasRelativeOffsets());
    EXPECT_TRUE(copy->IsMakerNote());
    EXPECT_EQ(copy->GetHeaderType(), 2);
    EXPECT_EQ(copy->GetOffset(), 1234u);
    EXPECT_EQ(copy->FindShort(274), 3);
    ASSERT_NE(copy->GetSubIfd(0xB028), nullptr);
    // Different addresses with equal contents show that the nested IFD was copied and is not
    // shared.
    EXPECT_NE(copy->GetSubIfd(0xB028), ifd.GetSubIfd(0xB028));
    EXPECT_EQ(copy->GetSubIfd(0xB028)->FindLong(1), 9u);
}

TEST(XpTiffTagIFD, DumpTagsHasOneLinePerNumericTag)
{
    XpTiffTagIFD ifd;
    ifd.SetShort(274, 6);
    ifd.SetAscii(271, "Vize");  // no dump line
    ifd.SetRational(282, 300, 1);
    // The ASCII tag leaves no blank line behind, and the lines follow the order in which the tags
    // were set.
    EXPECT_EQ(ifd.DumpTags(), u"  274(0x0112) x   1 (3) = 6\n  282(0x011a) x   1 (5) = 300/1\n");
}

}  // namespace

} // namespace xp_tiff_tag_ifd_test
