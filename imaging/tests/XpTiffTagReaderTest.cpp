/*
 * Loads TIFF structures built byte by byte in memory and checks the tag tree that comes out, for
 * well-formed input as well as for damaged, looping and oversized input. Builders write nested
 * IFDs before the IFDs that point at them, or patch offsets in afterwards, and the bytes then go
 * through one load helper into a fresh manager. Tests inspect the result only after the stream is
 * gone. The recurring rule is that damage ends an IFD and its chain but keeps the entries read
 * before it, so a load can succeed with a shortened tree. Maker notes and private data also depend
 * on the read mode.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/XpMemoryFile.h"
#include "fixtures/TiffBuilder.h"
#include "fixtures/TiffSamples.h"
#include "imaging/XpTiffTagManager.h"

namespace xp_tiff_tag_reader_test {

using xpfixtures::MakerNoteSample;
using xpfixtures::PrivateDataSample;
using xpfixtures::TiffBuilder;

namespace {

// The result of the load is kept beside the manager because a failed load is inspected too, for
// its empty tree and its byte order. The unique_ptr lets the pair be returned by value without
// moving the manager itself.
struct Loaded {
    std::unique_ptr<XpTiffTagManager> tags = std::make_unique<XpTiffTagManager>();
    bool ok = false;
};

// Loads the structure whose header lies at `base` in the bytes.
Loaded load(std::vector<uint8_t>& bytes, int mode = XP_TIFF_READ_MAKER_NOTE_IF_HEADER, uint64_t base = 0)
{
    // The stream ends with this function, so whatever the tests look up later has to be held by
    // the tree already.
    XpMemoryFile file(bytes.data(), bytes.size(), false);
    // Load() starts at the current position of the stream, and the offsets inside the structure
    // count from there, not from the start of the stream.
    file.Seek(int64_t(base), XP_SEEK_BEGIN);
    Loaded loaded;
    loaded.ok = loaded.tags->Load(file, mode);
    return loaded;
}

Loaded load(TiffBuilder& b, int mode = XP_TIFF_READ_MAKER_NOTE_IF_HEADER)
{
    return load(b.Bytes(), mode, b.Base());
}

TEST(XpTiffTagReader, BadHeaders)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Each case fails before an IFD is read and leaves no root. The bytes 0, 42 read little-endian
    // give 0x2A00, not 42. In the "IFD0 at the end" case the offset 10 equals the size of 10
    // bytes, so the first position past the data is already refused.
    const std::vector<Case> cases = {
        {"7 bytes", {'I', 'I', 42, 0, 8, 0, 0}},
        {"no byte-order mark", {'I', 'M', 42, 0, 8, 0, 0, 0, 0, 0}},
        {"magic 43", {'I', 'I', 43, 0, 8, 0, 0, 0, 0, 0}},
        {"big-endian magic read little-endian", {'I', 'I', 0, 42, 8, 0, 0, 0, 0, 0}},
        {"IFD0 at the end", {'M', 'M', 0, 42, 0, 0, 0, 10, 0, 0}},
        {"IFD0 offset far out", {'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        // load() takes a reference it may write through, and the cases are const, hence the copy.
        std::vector<uint8_t> bytes = c.bytes;
        Loaded loaded = load(bytes);
        EXPECT_FALSE(loaded.ok) << c.what;
        EXPECT_EQ(loaded.tags->IfdCount(), 0u) << c.what;
        EXPECT_EQ(loaded.tags->Root(), nullptr) << c.what;
    }

    // The byte order stays as read even when a later check fails.
    std::vector<uint8_t> bigEndian = {'M', 'M', 0, 43, 0, 0, 0, 8, 0, 0};
    EXPECT_TRUE(load(bigEndian).tags->IsBigEndian());
}

// The parameter is true for big-endian; the same values must come out of both byte orders.
class XpTiffTagReaderOrder : public ::testing::TestWithParam<bool> {};

TEST_P(XpTiffTagReaderOrder, ValuesOfEveryType)
{
    TiffBuilder b(GetParam());
    b.Header();
    // The nested EXIF IFD and the second IFD are written first, because IFD0 needs their offsets
    // for its pointer and its chain link.
    const uint32_t exif = b.Ifd({b.Ascii(36867, "2024:01:02 03:04:05"), b.Short(40961, {0xFFFF})});
    const uint32_t ifd1 = b.Ifd({b.Long(513, {1234})});
    const uint32_t ifd0Offset = b.Ifd(
        {
            b.Short(274, {6}),
            b.Short(258, {8, 16, 32}),
            b.Long(256, {4000}),
            b.Long(273, {10, 20}),
            b.Rational(282, {{300, 1}}),
            b.Rational(37380, {{uint32_t(-5), 3}}, 10),
            b.Ascii(271, "Vize"),
            b.Ascii(272, "QX"),
            b.Byte(1, {1, 2, 3, 4, 5}),
            b.SByte(2, {-1}),
            b.Undefined(36864, {'0', '2', '3', '0'}),
            b.SShort(3, {-2, 3}),
            b.SLong(4, {-70000}),
            b.Float(5, {1.5f}),
            b.Double(6, {-2.25}),
            b.Long(34665, {exif}),
        },
        ifd1);
    b.SetIfd0(ifd0Offset);

    Loaded loaded = load(b);
    ASSERT_TRUE(loaded.ok);
    const XpTiffTagManager& tags = *loaded.tags;
    EXPECT_EQ(tags.IsBigEndian(), GetParam());
    ASSERT_EQ(tags.IfdCount(), 2u);
    const XpTiffTagIFD& ifd0 = *tags.IfdAt(0);
    EXPECT_EQ(ifd0.TagCount(), 16u);
    // The offsets that IFDs report are positions in the stream. For the nested and chained IFDs
    // below, the base is added to the offset the builder gave.
    EXPECT_EQ(ifd0.GetOffset(), ifd0Offset);
    EXPECT_EQ(ifd0.FindShort(274), 6);
    EXPECT_EQ(ifd0.FindShort(258, false, 2), 32);
    EXPECT_EQ(ifd0.FindLong(256), 4000u);
    EXPECT_EQ(ifd0.FindLong(273, false, 1), 20u);
    const auto* resolution = ifd0.FindTagOf<XpTiffTagTypeRational>(282);
    ASSERT_NE(resolution, nullptr);
    EXPECT_EQ((*resolution)[0].numerator, 300u);  // each half swapped alone
    EXPECT_EQ((*resolution)[0].denominator, 1u);
    // Type 10 is the signed rational, so the numerator bits 0xFFFFFFFB mean -5. Taken as unsigned
    // they would give about 1431655763.7 instead of -1.67.
    EXPECT_NEAR(ifd0.FindSRational(37380), -5.0 / 3.0, 1e-12);
    EXPECT_EQ(ifd0.FindAscii(271), "Vize");
    EXPECT_EQ(ifd0.FindAscii(272), "QX");
    // Five bytes do not fit the four-byte value field, so this value lies outside its entry. The
    // four bytes of 36864 below just fill the field and stay inside.
    EXPECT_EQ(ifd0.FindByte(1, false, 4), 5);
    // The stored byte is 0xFF and has to come out signed, as -1 and not 255.
    EXPECT_EQ(ifd0.FindTagOf<XpTiffTagTypeSByte>(2)->GetElementText(0), u"-1");
    EXPECT_EQ(ifd0.FindUndefined(36864, false, 3), '0');
    EXPECT_EQ(ifd0.FindTagOf<XpTiffTagTypeSShort>(3)->GetElementText(0), u"-2");
    EXPECT_EQ(ifd0.FindSLong(4), -70000);
    EXPECT_DOUBLE_EQ(ifd0.FindFloat(5), 1.5);
    EXPECT_DOUBLE_EQ(ifd0.FindDouble(6), -2.25);

    ASSERT_NE(tags.ExifIfd(), nullptr);
    EXPECT_EQ(tags.ExifIfd()->GetOffset(), b.Base() + uint64_t(exif));
    EXPECT_EQ(tags.ExifIfd()->FindAscii(36867), "2024:01:02 03:04:05");
    EXPECT_TRUE(tags.IsColorSpaceUncalibrated());
    // 36867 lies in the EXIF IFD, so this succeeds only when the search descends from IFD0.
    EXPECT_NE(tags.FindTag(36867, true), nullptr);
    EXPECT_EQ(tags.IfdAt(1)->FindLong(513), 1234u);
    EXPECT_EQ(tags.IfdAt(1)->GetOffset(), b.Base() + uint64_t(ifd1));
}

// The generator names the two runs by byte order, so a failure says which one broke.
INSTANTIATE_TEST_SUITE_P(ByteOrders, XpTiffTagReaderOrder, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "BigEndian" : "LittleEndian"; });

TEST(XpTiffTagReader, BigEndianBytesAsStored)
{
    TiffBuilder b(true);
    b.Header();
    const uint32_t ifd0 = b.Ifd({b.Short(274, {6}), b.Rational(282, {{300, 1}})});
    b.SetIfd0(ifd0);
    const std::vector<uint8_t>& bytes = b.Bytes();
    // 274 = 6 sits in the value field as 00 06; 300/1 as two big-endian halves.
    const uint32_t field = TiffBuilder::ValueField(ifd0, 0);
    // A SHORT stands at the front of its four-byte field in either byte order. Reading the whole
    // field as one big-endian 32-bit number would give 0x00060000, or 393216, instead of 6.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + field, bytes.begin() + field + 4),
              (std::vector<uint8_t>{0, 6, 0, 0}));
    // Values that do not fit their entry begin straight after the four-byte link to the next IFD.
    // 300 is 0x012C, stored as 0, 0, 1, 0x2C.
    const uint32_t data = TiffBuilder::NextField(ifd0, 2) + 4;
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + data, bytes.begin() + data + 8),
              (std::vector<uint8_t>{0, 0, 1, 0x2C, 0, 0, 0, 1}));

    Loaded loaded = load(b);
    EXPECT_EQ(loaded.tags->IfdAt(0)->FindShort(274), 6);
    EXPECT_DOUBLE_EQ(loaded.tags->IfdAt(0)->FindRational(282), 300.0);
}

TEST(XpTiffTagReader, ChainEndsAtAnIfdOutsideTheStream)
{
    // The distances count from the end of the bytes. Even -2, where exactly two bytes are left for
    // the entry count, is treated as outside, so the chain ends there without failing the load.
    for (int64_t past : {-2, -1, 0, 100, 0x7FFFFFFF}) {
        TiffBuilder b;
        b.Header();
        const uint32_t ifd0 = b.Ifd({b.Short(274, {1})});
        b.SetIfd0(ifd0);
        // The sum is made in 64 bits so that the negative distances work, and narrowed to the
        // 32-bit link only at the end.
        b.Patch32(TiffBuilder::NextField(ifd0, 1), uint32_t(int64_t(b.Here()) + past));
        Loaded loaded = load(b);
        EXPECT_TRUE(loaded.ok) << past;
        EXPECT_EQ(loaded.tags->IfdCount(), 1u) << past;
    }
}

TEST(XpTiffTagReader, BadEntryTypeEndsTheIfdAndTheChain)
{
    for (uint16_t badType : {0, 14, 0xFFFF}) {
        TiffBuilder b;
        b.Header();
        const uint32_t exif = b.Ifd({b.Short(40961, {1})});
        const uint32_t ifd1 = b.Ifd({b.Long(513, {1})});
        b.SetIfd0(b.Ifd({b.Long(34665, {exif}), b.Short(274, {3}), TiffBuilder::Field(300, badType, 1, 0),
                         b.Short(301, {4})},
                        ifd1));
        Loaded loaded = load(b);
        ASSERT_TRUE(loaded.ok);
        // The second IFD is intact and linked, but the bad entry type in IFD0 stops the chain
        // before it.
        ASSERT_EQ(loaded.tags->IfdCount(), 1u) << badType;
        const XpTiffTagIFD& ifd0 = *loaded.tags->IfdAt(0);
        // Tags 34665 and 274 come before the bad entry and stay; 301 comes after it and is lost,
        // although its own entry is sound.
        EXPECT_EQ(ifd0.TagCount(), 2u);
        EXPECT_EQ(ifd0.FindShort(274), 3);
        EXPECT_FALSE(ifd0.HasTag(301));
        // The EXIF pointer was read, but no nested IFD of a damaged IFD.
        EXPECT_TRUE(ifd0.HasTag(34665));
        EXPECT_EQ(loaded.tags->ExifIfd(), nullptr);
    }
}

TEST(XpTiffTagReader, DuplicateTagKeepsTheLaterValueAtTheEarlierPosition)
{
    // Short and long IFDs (the reader keeps track of tag numbers differently).
    for (uint16_t others : {1, 60}) {
        TiffBuilder b;
        b.Header();
        std::vector<xpfixtures::TiffEntry> entries = {b.Short(274, {1})};
        for (uint16_t i = 0; i < others; ++i)
            entries.push_back(b.Short(1000 + i, {i}));
        entries.push_back(b.Long(274, {8}));
        entries.push_back(b.Short(1000, {77}));
        b.SetIfd0(b.Ifd(entries));
        Loaded loaded = load(b);
        const XpTiffTagIFD& ifd0 = *loaded.tags->IfdAt(0);
        // With one other tag, four entries (274, 1000, 274, 1000) leave two tags; with sixty
        // others, 63 entries leave 61.
        ASSERT_EQ(ifd0.TagCount(), 1u + others) << others;
        EXPECT_EQ(ifd0.TagAt(0)->GetTag(), 274);
        // The type goes with the later value: the SHORT 1 becomes a LONG 8, still in first place.
        EXPECT_EQ(ifd0.TagAt(0)->GetType(), XP_TIFF_TYPE_LONG);
        EXPECT_EQ(ifd0.FindLong(274), 8u);
        EXPECT_EQ(ifd0.TagAt(1)->GetTag(), 1000);
        EXPECT_EQ(ifd0.FindShort(1000), 77);
    }
}

TEST(XpTiffTagReader, ValuesOutsideTheStreamEndTheIfd)
{
    struct Case {
        const char* what;
        uint16_t type;
        uint32_t count;
        int64_t field;  // the value offset, from the end of the bytes unless absolute
        bool absolute = false;
    };
    const Case cases[] = {
        {"data runs past the end", 2, 10, -5},
        {"data starts past the end", 7, 8, 1},
        {"offset near 4 GiB", 7, 8, 0xFFFFFFF0LL, true},
        {"count beyond the stream", 4, 0xFFFFFFFF, -100},
        {"rationals beyond the stream", 5, 0x20000000, -100},
    };
    for (const Case& c : cases) {
        TiffBuilder b;
        b.Header();
        // A sound second IFD, linked from IFD0. The count of one IFD below shows that the bad
        // value ended the chain and not just the entry.
        const uint32_t ifd1 = b.Ifd({b.Short(1, {1})});
        const uint32_t ifd0 = b.Ifd({b.Short(274, {1}), TiffBuilder::Field(270, c.type, c.count, 0)}, ifd1);
        b.SetIfd0(ifd0);
        b.Put(std::vector<uint8_t>(16, 'x'));
        // The offset is patched in last because it depends on the final size. In the first case
        // ten bytes starting five before the end leave five missing, and tag 270 is dropped, not
        // shortened.
        b.Patch32(TiffBuilder::ValueField(ifd0, 1), uint32_t(c.absolute ? c.field : int64_t(b.Here()) + c.field));
        Loaded loaded = load(b);
        ASSERT_TRUE(loaded.ok) << c.what;
        ASSERT_EQ(loaded.tags->IfdCount(), 1u) << c.what;
        EXPECT_EQ(loaded.tags->IfdAt(0)->TagCount(), 1u) << c.what;
    }
}

TEST(XpTiffTagReader, IfdWithinTwoBytesOfTheEnd)
{
    TiffBuilder b;
    b.Header();
    const uint32_t ifd0 = b.Ifd({b.Short(274, {1})});
    b.SetIfd0(ifd0);
    // Here() is where the next bytes go, so the link must be patched before the Put that writes
    // the cut IFD there.
    b.Patch32(TiffBuilder::NextField(ifd0, 1), b.Here());
    b.Put({1, 0, 0});  // an entry count and a byte of an entry

    Loaded loaded = load(b);
    EXPECT_EQ(loaded.tags->IfdCount(), 2u);  // begins inside: read, found incomplete
    // Three bytes are left at that position, one more than the limit of two, so the IFD enters the
    // chain, but its only entry is incomplete and gives no tag.
    EXPECT_EQ(loaded.tags->IfdAt(1)->TagCount(), 0u);

    XpTiffTagManager tags;
    XpMemoryFile file(b.Bytes().data(), b.Bytes().size(), false);
    XpTiffTagIFD ifd;
    // The position goes in as the offset to read and comes out as the next one. With one byte left
    // not even the entry count can be read: the call fails and answers 0, yet the IFD has already
    // recorded its offset.
    uint64_t position = b.Here() - 1;
    EXPECT_FALSE(tags.ReadIfd(file, 0, &ifd, &position, 0));
    EXPECT_EQ(position, 0u);
    EXPECT_EQ(ifd.GetOffset(), uint64_t(b.Here() - 1));
}

TEST(XpTiffTagReader, LongIfdCutAnywhereKeepsTheEntriesBeforeTheCut)
{
    // 150 entries (more than one read's worth) with values of two and four
    // bytes in their fields, then a second IFD.
    constexpr uint32_t kEntries = 150;
    TiffBuilder b;
    b.Header();
    // The second IFD lies before IFD0 in the bytes, so it survives each of the cuts below. If it
    // were still reached, the chain would have two IFDs; that it is not shows the damage in IFD0
    // ending the chain.
    const uint32_t ifd1 = b.Ifd({b.Short(1, {1})});
    std::vector<xpfixtures::TiffEntry> entries;
    // Every third entry holds two SHORTs and fills its value field, such as {2, 4} for i = 2; the
    // others use only the first two bytes of it.
    for (uint32_t i = 0; i < kEntries; ++i)
        entries.push_back(i % 3 == 2 ? b.Short(uint16_t(1000 + i), {uint16_t(i), uint16_t(i + 2)})
                                     : b.Short(uint16_t(1000 + i), {uint16_t(i)}));
    const uint32_t ifd0 = b.Ifd(entries, ifd1);
    b.SetIfd0(ifd0);

    Loaded whole = load(b);
    ASSERT_TRUE(whole.ok);
    ASSERT_EQ(whole.tags->IfdCount(), 2u);
    const XpTiffTagIFD& read = *whole.tags->IfdAt(0);
    ASSERT_EQ(read.TagCount(), kEntries);
    for (uint32_t i = 0; i < kEntries; ++i) {
        EXPECT_EQ(read.FindShort(uint16_t(1000 + i)), i) << i;
        if (i % 3 == 2) {
            EXPECT_EQ(read.FindShort(uint16_t(1000 + i), false, 1), i + 2) << i;
        }
    }

    // Cut inside the entries: the entries whole before the cut stay, and
    // the one cut in its value field when its two bytes lie before the cut;
    // the chain ends there.
    for (const uint32_t entry : {0u, 1u, 63u, 64u, 65u, 127u, 128u, 149u}) {
        for (const uint32_t into : {0u, 4u, 8u, 9u, 10u, 11u}) {
            // Entries start two bytes into the IFD, after the count, and take twelve bytes each.
            // Eight bytes into an entry its value field begins, so at 10 a single SHORT is whole
            // and a pair is not.
            std::vector<uint8_t> cut(b.Bytes().begin(), b.Bytes().begin() + (ifd0 + 2 + 12 * entry + into));
            Loaded loaded = load(cut);
            ASSERT_TRUE(loaded.ok);
            // An IFD that starts within two bytes of the end is not read.
            ASSERT_EQ(loaded.tags->IfdCount(), entry == 0 && into == 0 ? 0u : 1u) << entry << '+' << into;
            if (loaded.tags->IfdCount() == 0)
                continue;
            // Example: a cut 10 bytes into entry 64 keeps 65 entries, since 64 % 3 is 1 and its
            // one SHORT is whole. The same cut into entry 65 also keeps 65, since that entry holds
            // two SHORTs and is dropped.
            const uint32_t kept = entry + (into >= 10 && entry % 3 != 2 ? 1 : 0);
            EXPECT_EQ(loaded.tags->IfdAt(0)->TagCount(), kept) << entry << '+' << into;
        }
    }
}

TEST(XpTiffTagReader, ReadIfdAnswersTheNextPosition)
{
    TiffBuilder b(true);
    b.Header();
    const uint32_t ifd1 = b.Ifd({b.Short(1, {1})});
    const uint32_t ifd0 = b.Ifd({b.Short(274, {1})}, ifd1);
    b.SetIfd0(ifd0);
    XpMemoryFile file(b.Bytes().data(), b.Bytes().size(), false);
    XpTiffTagManager tags;
    uint64_t position = 0;
    // ReadHeader() must come first: it answers where IFD0 starts and sets the byte order, which
    // ReadIfd() is not told in any other way and which is little-endian in a new manager.
    ASSERT_TRUE(tags.ReadHeader(file, &position));
    EXPECT_EQ(position, ifd0);
    XpTiffTagIFD ifd;
    ASSERT_TRUE(tags.ReadIfd(file, 0, &ifd, &position, 0));
    // The position has moved from IFD0 to its link. ReadIfd() reads one IFD and does not follow
    // the chain itself.
    EXPECT_EQ(position, ifd1);
    EXPECT_EQ(ifd.FindShort(274), 1);
}

// --- Links back to IFDs read before ---------------------------------------

TEST(XpTiffTagReader, SelfLinkedIfd0IsAChainOfOne)
{
    TiffBuilder b;
    b.Header();
    const uint32_t ifd0 = b.Ifd({b.Short(274, {1})});
    b.SetIfd0(ifd0);
    // The offset of an IFD is known only once it is written, so the link to itself has to be
    // patched in afterwards.
    b.Patch32(TiffBuilder::NextField(ifd0, 1), ifd0);
    Loaded loaded = load(b);
    EXPECT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.tags->IfdCount(), 1u);
}

TEST(XpTiffTagReader, ChainLoopEnds)
{
    TiffBuilder b;
    b.Header();
    const uint32_t ifd0 = b.Ifd({b.Short(274, {1})});
    const uint32_t ifd1 = b.Ifd({b.Short(274, {2})}, ifd0);
    const uint32_t ifd2 = b.Ifd({b.Short(274, {3})}, ifd1);
    b.SetIfd0(ifd0);
    // This closes the loop IFD0, ifd2, ifd1 and back to IFD0. The chain follows the links and not
    // the order in the bytes.
    b.Patch32(TiffBuilder::NextField(ifd0, 1), ifd2);
    Loaded loaded = load(b);
    EXPECT_TRUE(loaded.ok);
    ASSERT_EQ(loaded.tags->IfdCount(), 3u);
    // Third in the chain is ifd1, whose tag 274 holds 2. Its link back to IFD0 ends the chain
    // without making the load fail.
    EXPECT_EQ(loaded.tags->IfdAt(2)->FindShort(274), 2);
}

TEST(XpTiffTagReader, NestedLinksBackEnd)
{
    // IFD0 → EXIF → {EXIF pointer back to IFD0, interoperability pointer
    // back to EXIF, SubIFDs to itself and to IFD0}.
    TiffBuilder b;
    b.Header();
    // The zeros hold places for offsets that are not known yet, above all that of IFD0, which is
    // written later. They are patched below, before the load.
    const uint32_t exif = b.Ifd({b.Long(34665, {0}), b.Long(40965, {0}), b.Long(330, {0, 0}), b.Short(1, {1})});
    const uint32_t ifd0 = b.Ifd({b.Long(34665, {exif}), b.Long(330, {exif, exif})});
    b.SetIfd0(ifd0);
    b.Patch32(TiffBuilder::ValueField(exif, 0), ifd0);
    b.Patch32(TiffBuilder::ValueField(exif, 1), exif);
    // The single LONGs sit in their value fields, but the two SubIFDs offsets need eight bytes and
    // lie after the next-IFD link of the four entries.
    const uint32_t subIfds = TiffBuilder::NextField(exif, 4) + 4;
    b.Patch32(subIfds, exif);
    b.Patch32(subIfds + 4, ifd0);

    Loaded loaded = load(b);
    ASSERT_TRUE(loaded.ok);
    ASSERT_EQ(loaded.tags->IfdCount(), 1u);
    const XpTiffTagIFD* exifIfd = loaded.tags->ExifIfd();
    ASSERT_NE(exifIfd, nullptr);
    EXPECT_EQ(exifIfd->FindShort(1), 1);
    // Every IFD offset is read once: nothing hangs below the EXIF IFD, and
    // the second SubIFDs link to the EXIF IFD is not read again.
    for (uint16_t tag : {34665, 40965, 330})
        EXPECT_EQ(exifIfd->GetSubIfd(tag), nullptr) << tag;
    // Both SubIFDs offsets in IFD0 name the EXIF IFD, which was already read through 34665, so 330
    // ends up with no IFD at all.
    EXPECT_EQ(loaded.tags->SubIfd(), nullptr);
}

TEST(XpTiffTagReader, NestingDepthIsLimited)
{
    // Thirty IFDs, each the SubIFD of the one before.
    TiffBuilder b;
    b.Header();
    // The innermost IFD is written first, and the loop wraps one parent around it at a time, down
    // to level 1, which becomes IFD0.
    uint32_t inner = b.Ifd({b.Short(1, {30})});
    for (uint16_t level = 29; level >= 1; --level)
        inner = b.Ifd({b.Short(1, {level}), b.Long(330, {inner})});
    b.SetIfd0(inner);

    Loaded loaded = load(b);
    ASSERT_TRUE(loaded.ok);
    // Counts the steps below IFD0, not IFD0 itself. Thirty IFDs have 29 such steps, the most this
    // loop could find; it stops at the level whose 330 has no IFD.
    uint32_t depth = 0;
    for (const XpTiffTagIFD* ifd = loaded.tags->IfdAt(0); (ifd = ifd->GetSubIfd(330));)
        ++depth;
    EXPECT_EQ(depth, XP_TIFF_MAX_NESTING);
}

// --- Maker notes ----------------------------------------------------------

TEST(XpTiffTagReader, MakerNoteWithHeader)
{
    for (int mode : {0, 2}) {
        for (bool bigEndian : {false, true}) {
            MakerNoteSample f(true, false, bigEndian);
            Loaded loaded = load(f.b, mode);
            const XpTiffTagIFD* makerNote = loaded.tags->MakerNoteIfd();
            ASSERT_NE(makerNote, nullptr) << mode;
            EXPECT_TRUE(makerNote->IsMakerNote());
            EXPECT_FALSE(makerNote->HasRelativeOffsets());
            EXPECT_EQ(makerNote->GetHeaderType(), 0);
            // The note starts with a twelve-byte header, so its IFD begins 12 bytes after the
            // position the pointer holds.
            EXPECT_EQ(makerNote->GetOffset(), uint64_t(f.makerNote) + 12);
            EXPECT_EQ(makerNote->FindLong(0x2002), 3u);
            // The text is found by an offset that counts from the TIFF header, which is what the
            // false HasRelativeOffsets() above says. The private IFD further down reports true
            // instead.
            EXPECT_EQ(makerNote->FindAscii(0x2003), "maker text");
            ASSERT_NE(loaded.tags->MakerNoteSubIfd(), nullptr);
            EXPECT_EQ(loaded.tags->MakerNoteSubIfd()->FindLong(0xB001), 11u);
            // The pointer keeps the offset stored in the file.
            const auto* pointer = loaded.tags->ExifIfd()->FindTag(37500);
            ASSERT_TRUE(pointer->IsSubIfd());
            EXPECT_EQ(static_cast<const XpTiffTagDataIFD*>(pointer)->GetCount(), 1u);
            EXPECT_EQ((*static_cast<const XpTiffTagDataIFD*>(pointer))[0], f.makerNote);
            // Never found by a recursive search.
            EXPECT_EQ(loaded.tags->FindTag(0x2002, true), nullptr);
        }
    }
}

TEST(XpTiffTagReader, MakerNoteInModeOneStaysAValue)
{
    MakerNoteSample f(true);
    Loaded loaded = load(f.b, XP_TIFF_READ_MAKER_NOTE_AS_VALUE);
    EXPECT_EQ(loaded.tags->MakerNoteIfd(), nullptr);
    const auto* value = loaded.tags->ExifIfd()->FindTagOf<XpTiffTagTypeUndefined>(37500);
    ASSERT_NE(value, nullptr);
    // As a value the note is kept whole, its twelve header bytes included.
    EXPECT_EQ(value->GetCount(), f.size);
    EXPECT_EQ(memcmp(value->Elements(), "VIZE QRX \0\0\0", 12), 0);

    // Not even when the file stores the maker note as a LONG pointer.
    TiffBuilder b;
    b.Header();
    // Here the note is a bare IFD with no maker header, reached through a LONG instead of being
    // stored as UNDEFINED bytes.
    const uint32_t note = b.Ifd({b.Long(0x2002, {3})});
    const uint32_t exif = b.Ifd({b.Long(37500, {note})});
    b.SetIfd0(b.Ifd({b.Long(34665, {exif})}));
    Loaded asLong = load(b, XP_TIFF_READ_MAKER_NOTE_AS_VALUE);
    EXPECT_EQ(asLong.tags->MakerNoteIfd(), nullptr);
    EXPECT_EQ(asLong.tags->ExifIfd()->FindLong(37500), note);
    // The same bytes give a maker note IFD in the other mode: a LONG pointer is followed although
    // no header stands at its target, while UNDEFINED bytes without a header stay a value in mode
    // 0, as the next test shows.
    EXPECT_NE(load(b, XP_TIFF_READ_MAKER_NOTE_IF_HEADER).tags->MakerNoteIfd(), nullptr);
}

TEST(XpTiffTagReader, MakerNoteWithoutHeader)
{
    MakerNoteSample f(false);
    Loaded mode0 = load(f.b, 0);
    EXPECT_EQ(mode0.tags->MakerNoteIfd(), nullptr);
    EXPECT_NE(mode0.tags->ExifIfd()->FindTagOf<XpTiffTagTypeUndefined>(37500), nullptr);

    Loaded mode2 = load(f.b, 2);
    const XpTiffTagIFD* makerNote = mode2.tags->MakerNoteIfd();
    ASSERT_NE(makerNote, nullptr);
    // With no header to skip, the IFD begins exactly where the note does, not 12 bytes further on.
    EXPECT_EQ(makerNote->GetOffset(), f.makerNote);
    EXPECT_EQ(makerNote->FindLong(0x2002), 3u);
}

TEST(XpTiffTagReader, DamagedMakerNoteIsKeptExceptInModeTwo)
{
    MakerNoteSample f(true, true);
    Loaded mode0 = load(f.b, 0);
    const XpTiffTagIFD* makerNote = mode0.tags->MakerNoteIfd();
    ASSERT_NE(makerNote, nullptr);
    EXPECT_EQ(makerNote->FindLong(0x2002), 3u);  // the entries before the damage
    // As with any damaged IFD, the nested IFDs of the note are not read, even though the note
    // itself is kept.
    EXPECT_EQ(mode0.tags->MakerNoteSubIfd(), nullptr);

    Loaded mode2 = load(f.b, 2);
    EXPECT_EQ(mode2.tags->MakerNoteIfd(), nullptr);
    // Mode 2 gives up the IFD but not the tag: 37500 is still in the EXIF IFD, so the caller can
    // see that there was a maker note.
    EXPECT_NE(mode2.tags->ExifIfd()->FindTag(37500), nullptr);
}

TEST(XpTiffTagReader, ExifBlockOfAJpegFileCountsFromItsHeader)
{
    // APP1 payload: "Exif" 00 00, then the TIFF structure.
    std::vector<uint8_t> prefix = {0xFF, 0xD8, 0xFF, 0xE1, 0x01, 0x00, 'E', 'x', 'i', 'f', 0, 0};
    MakerNoteSample f(true, false, true, prefix);
    Loaded loaded = load(f.b, 0);
    ASSERT_TRUE(loaded.ok);
    const XpTiffTagIFD* makerNote = loaded.tags->MakerNoteIfd();
    ASSERT_NE(makerNote, nullptr);
    // Three parts add up: the 12 bytes before the TIFF header, the offset of the note counted from
    // that header, and the 12 bytes of the note's own header.
    EXPECT_EQ(makerNote->GetOffset(), prefix.size() + f.makerNote + 12);
    EXPECT_EQ(makerNote->FindAscii(0x2003), "maker text");
    EXPECT_EQ(loaded.tags->MakerNoteSubIfd()->FindLong(0xB001), 11u);
}

// --- The maker's private data --------------------------------------------

// The private IFD and the settings versions count from their own offsets in
// the structure, wherever the structure stands in its stream.
TEST(XpTiffTagReader, PrivateDataInModeTwo)
{
    // The prefix moves the whole structure in its stream. An offset taken from the wrong base
    // might still work at prefix 0, but not at 12 or 100.
    for (size_t prefix : {0, 12, 100}) {
        for (bool bigEndian : {false, true}) {
            SCOPED_TRACE(testing::Message() << "prefix " << prefix << ", big-endian " << bigEndian);
            PrivateDataSample f(bigEndian, 1, std::vector<uint8_t>(prefix, 0xA5));
            Loaded loaded = load(f.b, 2);
            const XpTiffTagManager& tags = *loaded.tags;
            ASSERT_NE(tags.PrivateDataIfd(), nullptr);
            ASSERT_NE(tags.PrivateIfd29248(), nullptr);
            EXPECT_EQ(tags.PrivateIfd29248()->FindShort(1), 29248);
            const XpTiffTagIFD* priv = tags.PrivateIfd();
            ASSERT_NE(priv, nullptr);
            EXPECT_TRUE(priv->HasRelativeOffsets());
            EXPECT_EQ(priv->FindAscii(3), "private text");
            EXPECT_EQ(tags.GetCurrentVersionIndex(), 1u);
            EXPECT_EQ(tags.PrivateEntryCount(), 2u);
            ASSERT_NE(tags.PrivateEntryIfd(1), nullptr);
            EXPECT_TRUE(tags.PrivateEntryIfd(0)->HasRelativeOffsets());
            // The two versions hold different texts, so reading both correctly shows that each one
            // was resolved against its own offset.
            EXPECT_EQ(tags.PrivateEntryIfd(0)->FindAscii(2), "version zero settings");
            EXPECT_EQ(tags.PrivateEntryIfd(1)->FindAscii(2), "version one settings");
            // The index one past the last version answers null, as it does for a tree built in
            // memory.
            EXPECT_EQ(tags.PrivateEntryIfd(2), nullptr);
        }
    }
}

TEST(XpTiffTagReader, PrivateDataAsBytesOutsideModeTwo)
{
    PrivateDataSample f(false);
    for (int mode : {0, 1}) {
        Loaded loaded = load(f.b, mode);
        EXPECT_EQ(loaded.tags->PrivateDataIfd(), nullptr);
        // Outside mode 2 the pointer tag keeps its BYTE type, so nothing below 50740 is parsed or
        // reachable as an IFD.
        EXPECT_EQ(loaded.tags->IfdAt(0)->FindTag(50740)->GetType(), XP_TIFF_TYPE_BYTE);
    }
}

TEST(XpTiffTagReader, PrivateIfdWithSeveralOffsetsIsSkipped)
{
    // The second argument gives the private IFD pointer 29249 two offsets instead of one.
    PrivateDataSample f(false, 2);
    Loaded loaded = load(f.b, 2);
    ASSERT_NE(loaded.tags->PrivateDataIfd(), nullptr);
    // The tag is dropped altogether, not kept as a plain value, and its neighbour 29248 is still
    // read.
    EXPECT_FALSE(loaded.tags->PrivateDataIfd()->HasTag(29249));
    EXPECT_NE(loaded.tags->PrivateIfd29248(), nullptr);
    EXPECT_EQ(loaded.tags->PrivateIfd(), nullptr);
}

TEST(XpTiffTagReader, ImageUniqueIdOfThirtyOneDigits)
{
    TiffBuilder b;
    b.Header();
    // TIFF text counts its closing NUL, so 31 digits stored that way make a count of 32. The
    // digits themselves have to be counted, not the stored bytes.
    const uint32_t exif = b.Ifd({b.Ascii(42016, "0123456789ABCDEF0123456789ABCDE")});
    b.SetIfd0(b.Ifd({b.Long(34665, {exif})}));
    Loaded loaded = load(b);
    uint64_t high = 0, low = 0;
    EXPECT_EQ(loaded.tags->GetImageUniqueId(&high, &low), XP_E_LAYOUT_UNSUPPORTED);
}

// --- Bounded work on hostile files ----------------------------------------

TEST(XpTiffTagReader, ValuesSharingOneBlockAreBoundedByTheStreamSize)
{
    // 200 entries all pointing at one 64 KiB block would read 12.8 MB.
    TiffBuilder b;
    b.Header();
    const uint32_t block = b.Put(std::vector<uint8_t>(65536, 'v'));
    std::vector<xpfixtures::TiffEntry> entries;
    for (uint16_t tag = 1000; tag < 1200; ++tag)
        entries.push_back(TiffBuilder::Field(tag, 7, 65536, block));
    b.SetIfd0(b.Ifd(entries));

    Loaded loaded = load(b);
    ASSERT_TRUE(loaded.ok);
    const uint32_t read = loaded.tags->IfdAt(0)->TagCount();
    // The load succeeds with the values read before the limit was reached, so some tags must be
    // there, but not all 200.
    EXPECT_GT(read, 2u);
    EXPECT_LT(read, 200u);
    // The limit is twice the stream size plus 1 MiB. The bytes come to about 67,950, which allows
    // roughly 1,184,500 bytes of values, or 18 blocks of 65,536.
    EXPECT_LE(uint64_t(read) * 65536, 2 * b.Bytes().size() + (1u << 20));
}

TEST(XpTiffTagReader, NumberOfIfdsIsBounded)
{
    // SubIFDs pointing at 5000 distinct empty IFDs.
    TiffBuilder b;
    b.Header();
    std::vector<uint32_t> offsets;
    for (int i = 0; i < 5000; ++i)
        offsets.push_back(b.Ifd({}));
    b.SetIfd0(b.Ifd({b.Long(330, offsets)}));
    Loaded loaded = load(b);
    ASSERT_TRUE(loaded.ok);
    const auto* subIfds = static_cast<const XpTiffTagDataIFD*>(loaded.tags->IfdAt(0)->FindTag(330));
    ASSERT_NE(subIfds, nullptr);
    // IFD0 counts towards the limit as well, which leaves one fewer for the SubIFDs. The offsets
    // beyond it are passed over and the load still succeeds.
    EXPECT_EQ(subIfds->IfdCount(), XP_TIFF_MAX_IFDS - 1);
}

}  // namespace

namespace {

// A memory stream that counts the reads made of it.
class CountingStream : public XpMemoryFile {
public:
    using XpMemoryFile::XpMemoryFile;
    // Counts the call before handing it on, so a read that fails or comes up short counts too.
    // Seeks are not counted.
    XpResult Read(void* buffer, uint64_t count, uint64_t* countRead) override
    {
        ++reads;
        return XpMemoryFile::Read(buffer, count, countRead);
    }
    int reads = 0;
};

} // namespace

// A directory of many tags with values outside their entries is read in a
// few reads of the stream, not one or two for each tag, and reads back whole.
TEST(XpTiffTagReader, ManyTagsCostAFewReadsOfTheStream)
{
    TiffBuilder b;
    b.Header();
    std::vector<xpfixtures::TiffEntry> entries;
    // Three LONGs take twelve bytes, three times what the value field holds, so each of the 300
    // values lies outside its entry.
    for (uint16_t tag = 1000; tag < 1300; ++tag)
        entries.push_back(b.Long(tag, {tag, uint32_t(tag) * 2u, uint32_t(tag) * 3u}));
    b.SetIfd0(b.Ifd(entries));

    // The manager is driven directly here because load() makes a plain memory stream of its own,
    // whose reads could not be counted.
    CountingStream stream(b.Bytes().data(), b.Bytes().size(), false);
    XpTiffTagManager tags;
    ASSERT_TRUE(tags.Load(stream, XP_TIFF_READ_MAKER_NOTE_IF_HEADER));
    // With a read for each tag there would be at least 300. Four is an upper bound, so the reader
    // has to take entries and values in large pieces.
    EXPECT_LE(stream.reads, 4);
    ASSERT_EQ(tags.IfdCount(), 1u);
    const XpTiffTagIFD& ifd0 = *tags.IfdAt(0);
    ASSERT_EQ(ifd0.TagCount(), 300u);
    // The third number of each value is checked, such as 3897 for tag 1299, so a value taken from
    // a neighbour's place in a shared piece would show.
    for (uint16_t tag = 1000; tag < 1300; ++tag)
        ASSERT_EQ(ifd0.FindLong(tag, false, 2), uint32_t(tag) * 3u) << tag;
}

} // namespace xp_tiff_tag_reader_test
