/*
 * Builds tag trees in memory, with no stream involved, and checks what the manager answers when it
 * walks them. One helper hangs IFDs below pointer tags, and a fixture uses it to lay out the
 * nested tree that most tests start from. Each test then overwrites or adds single tags in that
 * tree and asks the manager again, so the answers for absent, mistyped and usable tags can be told
 * apart. The tree must have its root before an IFD can be added, and the last test destroys the
 * tree to show that a clone stands alone.
 */
#include "imaging/XpTiffTagManager.h"

#include <gtest/gtest.h>

#include <memory>

namespace xp_tiff_tag_manager_test {

namespace {

// Answers a new empty IFD below the pointer tag of `parent`, creating the pointer when it is
// absent or is not a sub-IFD tag. A second call with the same tag adds another IFD to the same
// pointer: this is how 0xD001 gets its two versions.
XpTiffTagIFD* attach(XpTiffTagIFD& parent, uint16_t tag)
{
    XpTiffTagDataBase* existing = parent.FindTag(tag);
    auto* sub = existing && existing->IsSubIfd() ? static_cast<XpTiffTagDataIFD*>(existing) : nullptr;
    if (!sub) {
        sub = new XpTiffTagDataIFD(tag, 0);
        parent.SetTag(sub);
    }
    auto* child = new XpTiffTagIFD;
    sub->AddIfd(child);
    return child;
}

// IFD0 with EXIF (maker note with its nested IFD), GPS, a RAW data IFD and
// the maker's private data holding two settings versions.
struct Structure {
    // The manager holds the tree; the pointers below are plain views into it and are valid only as
    // long as their IFD stays in the tree.
    XpTiffTagManager tags;
    XpTiffTagIFD* ifd0;
    XpTiffTagIFD* exif;
    XpTiffTagIFD* makerNote;
    XpTiffTagIFD* raw;
    XpTiffTagIFD* privateIfd;

    Structure()
    {
        // Root() is null until Create(), so this has to come before the AddIfd below.
        tags.Create();
        ifd0 = new XpTiffTagIFD;
        tags.Root()->AddIfd(ifd0);
        exif = attach(*ifd0, 34665);
        makerNote = attach(*exif, 37500);
        makerNote->SetMakerNote(true);
        attach(*makerNote, 0xB028)->SetShort(1, 1);
        attach(*ifd0, 34853)->SetAscii(1, "N");
        raw = attach(*ifd0, 330);
        XpTiffTagIFD* privateData = attach(*ifd0, 50740);
        attach(*privateData, 29248);
        privateIfd = attach(*privateData, 29249);
        // The value of 0xD000 is what GetCurrentVersionIndex() answers: 1, the version whose tag 1
        // holds 200.
        privateIfd->SetLong(0xD000, 1);
        attach(*privateIfd, 0xD001)->SetLong(1, 100);
        attach(*privateIfd, 0xD001)->SetLong(1, 200);
        // Called once both versions hang below 0xD001, so that the pointer is prepared for two
        // IFDs and not one.
        static_cast<XpTiffTagDataIFD*>(privateIfd->FindTag(0xD001))->PrepareOffsets();
    }
};

TEST(XpTiffTagManager, EmptyManager)
{
    XpTiffTagManager tags;
    EXPECT_EQ(tags.Root(), nullptr);
    EXPECT_EQ(tags.IfdCount(), 0u);
    EXPECT_EQ(tags.IfdAt(0), nullptr);
    EXPECT_FALSE(tags.HasIfds());
    EXPECT_FALSE(tags.IsBigEndian());
    EXPECT_EQ(tags.FindTag(274, true), nullptr);
    EXPECT_EQ(tags.ExifIfd(), nullptr);
    EXPECT_EQ(tags.MakerNoteSubIfd(), nullptr);
    EXPECT_EQ(tags.PrivateEntryIfd(0), nullptr);
    EXPECT_EQ(tags.PrivateEntryCount(), 0u);
    EXPECT_EQ(tags.GetRawFileType(), 0);
    EXPECT_FALSE(tags.IsColorSpaceUncalibrated());
    EXPECT_EQ(tags.GetMakerNoteTag2000(), -1);
    // An absent tag answers all ones here and -1 for 0x2000 above, which keeps it apart from a tag
    // that is present with the value 0.
    EXPECT_EQ(tags.GetMakerNoteTagB029(), 0xFFFFFFFFu);
    EXPECT_FALSE(tags.IsBurstGrid());
    uint64_t high = 1, low = 2;
    // Without an EXIF IFD the result is "tag missing"; with an EXIF IFD that lacks the text it is
    // "layout unsupported", as the ImageUniqueId test shows.
    EXPECT_EQ(tags.GetImageUniqueId(&high, &low), XP_E_TAG_MISSING);

    EXPECT_TRUE(tags.Create());
    EXPECT_NE(tags.Root(), nullptr);
    EXPECT_EQ(tags.Root()->GetTag(), 0);
    EXPECT_FALSE(tags.HasIfds());
    tags.Clear();
    EXPECT_EQ(tags.Root(), nullptr);

    tags.SetByteOrder(1);
    EXPECT_TRUE(tags.IsBigEndian());
    tags.SetByteOrder(2);
    EXPECT_FALSE(tags.IsBigEndian());
    tags.SetByteOrder(3);
    EXPECT_FALSE(tags.IsBigEndian());
}

TEST(XpTiffTagManager, Navigation)
{
    Structure s;
    EXPECT_EQ(s.tags.IfdAt(0), s.ifd0);
    EXPECT_EQ(s.tags.ExifIfd(), s.exif);
    EXPECT_EQ(s.tags.MakerNoteIfd(), s.makerNote);
    ASSERT_NE(s.tags.MakerNoteSubIfd(), nullptr);
    EXPECT_EQ(s.tags.MakerNoteSubIfd()->FindShort(1), 1);
    ASSERT_NE(s.tags.GpsIfd(), nullptr);
    EXPECT_EQ(s.tags.GpsIfd()->FindAscii(1), "N");
    EXPECT_EQ(s.tags.SubIfd(), s.raw);
    EXPECT_NE(s.tags.PrivateDataIfd(), nullptr);
    EXPECT_NE(s.tags.PrivateIfd29248(), nullptr);
    EXPECT_EQ(s.tags.PrivateIfd(), s.privateIfd);
    EXPECT_EQ(s.tags.PrivateEntryCount(), 2u);
    ASSERT_NE(s.tags.PrivateEntryIfd(1), nullptr);
    EXPECT_EQ(s.tags.PrivateEntryIfd(1)->FindLong(1), 200u);
    EXPECT_EQ(s.tags.PrivateEntryIfd(2), nullptr);
    EXPECT_EQ(s.tags.GetCurrentVersionIndex(), 1u);

    // A step that is not a sub-IFD tag is missing.
    s.ifd0->SetLong(34665, 8);
    EXPECT_EQ(s.tags.ExifIfd(), nullptr);
    EXPECT_EQ(s.tags.MakerNoteIfd(), nullptr);
    // The manager's lookup walks the chain with the IFD rules.
    EXPECT_NE(s.tags.FindTag(0xD000, true), nullptr);
    // 0xD000 lies two levels below IFD0, under 50740 and then 29249, so a search that does not
    // descend misses it.
    EXPECT_EQ(s.tags.FindTag(0xD000, false), nullptr);
}

TEST(XpTiffTagManager, MakerNoteAccessors)
{
    Structure s;
    EXPECT_EQ(s.tags.GetMakerNoteTag2000(), -1);
    EXPECT_EQ(s.tags.GetMakerNoteTagB029(), 0xFFFFFFFFu);
    EXPECT_FALSE(s.tags.IsBurstGrid());

    const uint8_t two[] = {2, 9};
    // The value has two bytes, 2 and 9, and the accessor answers the first. For 0x1000 the same
    // array is stored with a count of 1, and its nonzero byte makes IsBurstGrid() true.
    s.makerNote->SetUndefined(0x2000, two, 2);
    s.makerNote->SetLong(0xB029, 77);
    s.makerNote->SetUndefined(0x1000, two, 1);
    EXPECT_EQ(s.tags.GetMakerNoteTag2000(), 2);
    EXPECT_EQ(s.tags.GetMakerNoteTagB029(), 77u);
    EXPECT_TRUE(s.tags.IsBurstGrid());

    // Present with another type.
    s.makerNote->SetShort(0x2000, 5);
    s.makerNote->SetShort(0xB029, 5);
    const uint8_t zero[] = {0};
    s.makerNote->SetUndefined(0x1000, zero, 1);
    // A tag of the wrong type answers 0: neither the stored 5 nor the -1 that stands for an absent
    // tag.
    EXPECT_EQ(s.tags.GetMakerNoteTag2000(), 0);
    EXPECT_EQ(s.tags.GetMakerNoteTagB029(), 0u);
    EXPECT_FALSE(s.tags.IsBurstGrid());
}

TEST(XpTiffTagManager, RawFileTypeAndColorSpace)
{
    struct Case {
        int compression;  // -1: absent
        int type;         // -1: absent
        uint16_t expected;
    };
    // The 0x7000 value counts unless compression is present as 1: {6, 3} gives 3, {1, 3} gives 0,
    // and with compression absent {-1, 2} still gives 2.
    const Case cases[] = {
        {1, 3, 0},    // uncompressed, whatever 0x7000 says
        {6, 1, 0},
        {6, 3, 3},
        {-1, 2, 2},
        {6, -1, 0},
    };
    for (const Case& c : cases) {
        // A fresh tree for each case, since a tag set by the case before would otherwise still be
        // there when this one wants it absent.
        Structure s;
        if (c.compression >= 0)
            s.raw->SetShort(259, uint16_t(c.compression));
        if (c.type >= 0)
            s.raw->SetShort(0x7000, uint16_t(c.type));
        EXPECT_EQ(s.tags.GetRawFileType(), c.expected) << c.compression << " " << c.type;
    }

    Structure s;
    EXPECT_FALSE(s.tags.IsColorSpaceUncalibrated());
    s.exif->SetShort(40961, 0xFFFF);
    EXPECT_TRUE(s.tags.IsColorSpaceUncalibrated());
    s.exif->SetShort(40961, 1);
    EXPECT_FALSE(s.tags.IsColorSpaceUncalibrated());
}

TEST(XpTiffTagManager, ImageUniqueId)
{
    Structure s;
    uint64_t high = 0, low = 0;
    EXPECT_EQ(s.tags.GetImageUniqueId(&high, &low), XP_E_LAYOUT_UNSUPPORTED);  // no text

    s.exif->SetAscii(42016, "0123456789abcdefFEDCBA9876543210");
    ASSERT_EQ(s.tags.GetImageUniqueId(&high, &low), XP_OK);
    EXPECT_EQ(high, 0x0123456789ABCDEFull);
    EXPECT_EQ(low, 0xFEDCBA9876543210ull);

    // In order: 31 digits, 33 digits, 32 characters ending in a non-digit, and 32 characters
    // starting with a space, which a parser in the style of strtoull would skip.
    for (const char* bad : {"0123456789abcdefFEDCBA987654321", "0123456789abcdefFEDCBA98765432100",
                            "0123456789abcdefFEDCBA987654321g", " 123456789abcdefFEDCBA9876543210"}) {
        s.exif->SetAscii(42016, bad);
        // 7 is a marker: `high` must still hold it after the call, so a failed parse does not
        // leave half a result.
        high = low = 7;
        EXPECT_EQ(s.tags.GetImageUniqueId(&high, &low), XP_E_LAYOUT_UNSUPPORTED) << bad;
        EXPECT_EQ(high, 7u);
    }
}

TEST(XpTiffTagManager, CloneIsDeep)
{
    auto s = std::make_unique<Structure>();
    s->tags.SetByteOrder(1);
    std::unique_ptr<XpTiffTagManager> copy(s->tags.Clone());
    // The original tree is destroyed before the copy is looked at, so a clone that shared any of
    // the IFDs read below would be reading freed memory.
    s.reset();
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->IsBigEndian());
    EXPECT_EQ(copy->IfdCount(), 1u);
    ASSERT_NE(copy->PrivateEntryIfd(1), nullptr);
    EXPECT_EQ(copy->PrivateEntryIfd(1)->FindLong(1), 200u);
    EXPECT_TRUE(copy->MakerNoteIfd()->IsMakerNote());

    XpTiffTagManager empty;
    std::unique_ptr<XpTiffTagManager> emptyCopy(empty.Clone());
    ASSERT_NE(emptyCopy, nullptr);
    EXPECT_EQ(emptyCopy->Root(), nullptr);
}

}  // namespace

} // namespace xp_tiff_tag_manager_test
