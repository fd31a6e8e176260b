/*
 * Checks the bytes that Store and WriteRelativeIfd produce, and that loading them gives back the
 * same structure. Tests build a tree of IFDs by hand or load a sample, write it with store, then
 * either compute offsets into the bytes or pass them to load and compare both trees with
 * expectSame. Byte checks pin the layout, while round trips cover nesting, maker notes and
 * relative offsets in both byte orders. The last test limits the room in the target file and
 * expects an error with a size of zero.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/XpMemoryFile.h"
#include "fixtures/TiffBuilder.h"
#include "fixtures/TiffSamples.h"
#include "imaging/XpTiffTagManager.h"

namespace xp_tiff_tag_writer_test {

using xpfixtures::MakerNoteSample;
using xpfixtures::PrivateDataSample;
using xpfixtures::TiffBuilder;

namespace {

using Bytes = std::vector<uint8_t>;

// Does no bounds check: at + 1 must lie inside the vector.
uint16_t get16(const Bytes& b, size_t at, bool bigEndian = false)
{
    return bigEndian ? uint16_t(b[at] << 8 | b[at + 1]) : uint16_t(b[at + 1] << 8 | b[at]);
}

// The high half is cast to uint32_t before the shift; as a uint16_t it would be promoted to int,
// and a value from 0x8000 up would be shifted into the sign bit.
uint32_t get32(const Bytes& b, size_t at, bool bigEndian = false)
{
    return bigEndian ? uint32_t(get16(b, at, true)) << 16 | get16(b, at + 2, true)
                     : uint32_t(get16(b, at + 2)) << 16 | get16(b, at);
}

// What Store writes, with its answer and result.
struct Stored {
    Bytes bytes;
    int32_t size = 0;
    // Starts at -1 so that a Store that leaves the result untouched does not pass for a success.
    XpResult result = -1;
};

Stored store(XpTiffTagManager& tags)
{
    XpMemoryFile file;
    Stored s;
    s.size = tags.Store(file, &s.result);
    const auto* data = static_cast<const uint8_t*>(file.GetBuffer());
    // The buffer can be null when nothing was written; the bytes then stay empty. They are copied
    // because the file ends with this function.
    if (data)
        s.bytes.assign(data, data + file.GetSize());
    return s;
}

// The bytes are taken by value because the memory file works directly on a writable block. Both
// are gone when this returns, so the manager has to hold all it needs by the end of Load. The
// structure's header is expected at base, not at the start of the block.
std::unique_ptr<XpTiffTagManager> load(Bytes bytes, int mode = XP_TIFF_READ_MAKER_NOTE_IF_HEADER, uint64_t base = 0)
{
    XpMemoryFile file(bytes.data(), bytes.size(), false);
    file.Seek(int64_t(base), XP_SEEK_BEGIN);
    auto tags = std::make_unique<XpTiffTagManager>();
    EXPECT_TRUE(tags->Load(file, mode));
    return tags;
}

// A manager with an empty IFD0 in the byte order.
std::unique_ptr<XpTiffTagManager> newTags(bool bigEndian = false)
{
    auto tags = std::make_unique<XpTiffTagManager>();
    // Create comes first, since Root is used right after it. For the byte order, 1 means
    // big-endian and 2 little-endian.
    tags->Create();
    tags->SetByteOrder(bigEndian ? 1 : 2);
    tags->Root()->AddIfd(new XpTiffTagIFD);
    return tags;
}

// A new sub-IFD tag holding the IFDs.
XpTiffTagDataIFD* nested(uint16_t tag, std::vector<XpTiffTagIFD*> ifds)
{
    auto* value = new XpTiffTagDataIFD(tag);
    for (XpTiffTagIFD* ifd : ifds)
        value->AddIfd(ifd);
    return value;
}

// The two structures hold the same IFDs with the same flags and the same
// values of the same types; offsets are not compared.
void expectSameIfd(const XpTiffTagIFD& a, const XpTiffTagIFD& b, const std::string& where)
{
    // Walks both trees in step and recurses into sub-IFDs, extending the path in where so that a
    // failure names its place, such as IFD0/34665[0]/36867. An ASSERT here leaves only the current
    // call, so the callers go on with the next sibling.
    EXPECT_EQ(a.IsMakerNote(), b.IsMakerNote()) << where;
    EXPECT_EQ(a.HasRelativeOffsets(), b.HasRelativeOffsets()) << where;
    ASSERT_EQ(a.TagCount(), b.TagCount()) << where;
    for (uint32_t i = 0; i < a.TagCount(); ++i) {
        const XpTiffTagDataBase& x = *a.TagAt(i);
        const XpTiffTagDataBase& y = *b.TagAt(i);
        const std::string at = where + "/" + std::to_string(x.GetTag());
        ASSERT_EQ(x.GetTag(), y.GetTag()) << at;
        ASSERT_EQ(x.GetType(), y.GetType()) << at;
        // Equal type and count mean equal byte sizes, which the memcmp below relies on, as it
        // takes the length from x alone.
        ASSERT_EQ(x.GetCount(), y.GetCount()) << at;
        if (!x.IsSubIfd()) {
            EXPECT_EQ(memcmp(x.GetData(), y.GetData(), x.GetByteSize()), 0) << at;
            continue;
        }
        const auto& nx = static_cast<const XpTiffTagDataIFD&>(x);
        const auto& ny = static_cast<const XpTiffTagDataIFD&>(y);
        ASSERT_EQ(nx.IfdCount(), ny.IfdCount()) << at;
        for (uint32_t k = 0; k < nx.IfdCount(); ++k)
            expectSameIfd(*nx.IfdAt(k), *ny.IfdAt(k), at + "[" + std::to_string(k) + "]");
    }
}

// The IFD counts must agree before the loop, which indexes both managers with the same j.
void expectSame(const XpTiffTagManager& a, const XpTiffTagManager& b)
{
    EXPECT_EQ(a.IsBigEndian(), b.IsBigEndian());
    ASSERT_EQ(a.IfdCount(), b.IfdCount());
    for (uint32_t j = 0; j < a.IfdCount(); ++j)
        expectSameIfd(*a.IfdAt(j), *b.IfdAt(j), "IFD" + std::to_string(j));
}

}  // namespace

TEST(XpTiffTagWriter, SmallestFile)
{
    auto tags = newTags();
    tags->IfdAt(0)->SetShort(274, 1);
    const Stored s = store(*tags);
    EXPECT_EQ(s.result, XP_OK);
    // 8 bytes of header, 2 for the entry count, 12 for the entry and 4 for the next-IFD offset
    // make 26.
    EXPECT_EQ(s.size, 26);
    const Bytes expected = {'I', 'I', 42, 0, 8, 0, 0, 0,   // header
                            1,   0,                        // one entry
                            0x12, 1, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0,  // 274 SHORT 1 = 1
                            0,   0, 0, 0};                 // no next IFD
    EXPECT_EQ(s.bytes, expected);

    auto big = newTags(true);
    big->IfdAt(0)->SetShort(274, 6);
    const Stored b = store(*big);
    // A big-endian SHORT sits in the first two of the four value bytes, so 6 is stored as 0, 6, 0,
    // 0 and not as 0, 0, 0, 6.
    EXPECT_EQ(b.bytes, Bytes({'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 1, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0}));
}

TEST(XpTiffTagWriter, ValuesAndNestedLayout)
{
    auto tags = newTags();
    XpTiffTagIFD& ifd0 = *tags->IfdAt(0);
    auto* exif = new XpTiffTagIFD;
    exif->SetAscii(36867, "2024:05:06 07:08:09");
    // Set before the lower tags on purpose of the check below: the entries must come out sorted by
    // tag, whatever the order of the calls.
    ifd0.SetTag(nested(34665, {exif}));
    ifd0.SetAscii(271, "Vize!");  // count 6, 6 bytes of data
    ifd0.SetAscii(272, "QX-1");   // count 5: written as 6 bytes
    ifd0.SetRational(282, 300, 1);
    const Stored s = store(*tags);
    ASSERT_EQ(s.result, XP_OK);
    ASSERT_EQ(size_t(s.size), s.bytes.size());

    // Sorted: 271, 272, 282, 34665.
    const size_t entries = 10;
    // Entry k starts at 10 + 12 * k, behind the 8-byte header and the 2-byte count. Within an
    // entry the type is at +2, the count at +4 and the value or its offset at +8.
    EXPECT_EQ(get16(s.bytes, 8), 4);
    EXPECT_EQ(get16(s.bytes, entries + 12), 272);
    EXPECT_EQ(get32(s.bytes, entries + 12 + 4), 5u);  // the count stays 5
    // 8 + 48 + 6 = 62, where the 6 are the entry count and the next-IFD offset. The values then
    // lie at 62, 68 and 74: the 5 bytes of "QX-1" are padded to 6 so that the next value starts at
    // an even offset.
    const uint32_t dataStart = 8 + 12 * 4 + 6;
    EXPECT_EQ(get32(s.bytes, entries + 8), dataStart);
    EXPECT_EQ(get32(s.bytes, entries + 12 + 8), dataStart + 6);
    EXPECT_EQ(get32(s.bytes, entries + 24 + 8), dataStart + 12);
    EXPECT_EQ(memcmp(&s.bytes[dataStart + 6], "QX-1\0\0", 6), 0);
    // The EXIF IFD follows IFD0's padded data: 6 + 6 + 8 bytes.
    EXPECT_EQ(get16(s.bytes, entries + 36), 34665);
    EXPECT_EQ(get16(s.bytes, entries + 36 + 2), 4);  // LONG
    // 62 + 20 = 82, where the one-entry EXIF IFD begins.
    EXPECT_EQ(get32(s.bytes, entries + 36 + 8), dataStart + 20);
    EXPECT_EQ(get16(s.bytes, dataStart + 20), 1);

    auto back = load(s.bytes);
    expectSame(*tags, *back);
}

TEST(XpTiffTagWriter, SubIfdsMakerNoteAndChain)
{
    auto tags = newTags();
    XpTiffTagIFD& ifd0 = *tags->IfdAt(0);
    auto* raw1 = new XpTiffTagIFD;
    raw1->SetShort(259, 6);
    auto* raw2 = new XpTiffTagIFD;
    raw2->SetAscii(305, "second image");
    ifd0.SetTag(nested(330, {raw1, raw2}));
    auto* makerNote = new XpTiffTagIFD;
    makerNote->SetMakerNote(true);
    makerNote->SetLong(0x2002, 4);
    makerNote->SetAscii(0x2003, "maker text");
    auto* exif = new XpTiffTagIFD;
    exif->SetTag(nested(37500, {makerNote}));
    ifd0.SetTag(nested(34665, {exif}));
    auto* ifd1 = new XpTiffTagIFD;
    ifd1->SetLong(513, 0);
    tags->Root()->AddIfd(ifd1);

    const Stored s = store(*tags);
    ASSERT_EQ(s.result, XP_OK);
    // IFD0 entries: 330 then 34665. SubIFDs: count 2, pointing to an 8-byte
    // array with both offsets.
    EXPECT_EQ(get16(s.bytes, 10), 330);
    EXPECT_EQ(get32(s.bytes, 10 + 4), 2u);
    // Two offsets need 8 bytes and do not fit in the entry's 4-byte value field, so the field
    // holds the position of an array: 8 + 24 + 6 = 38.
    const uint32_t array = get32(s.bytes, 10 + 8);
    EXPECT_EQ(array, 8u + 2 * 12 + 6);
    const uint32_t first = get32(s.bytes, array);
    const uint32_t second = get32(s.bytes, array + 4);
    // The first sub-IFD follows the array at 46. Its SHORT fits in the entry, so it takes 2 + 12 +
    // 4 = 18 bytes and the second one starts at 64.
    EXPECT_EQ(first, array + 8);
    EXPECT_EQ(second, first + 12 + 6);
    EXPECT_EQ(get16(s.bytes, second + 2), 305);

    // The maker note: UNDEFINED, its whole size, starting with its header;
    // its value offsets count from the base.
    const uint32_t exifAt = get32(s.bytes, 10 + 12 + 8);
    EXPECT_EQ(get16(s.bytes, exifAt + 2), 37500);
    EXPECT_EQ(get16(s.bytes, exifAt + 2 + 2), 7);
    // The 18 are the 12-byte header, the entry count and the next-IFD offset; two entries add 24.
    // "maker text" has 11 bytes with its terminator and is padded to 12, which gives 54 in total.
    EXPECT_EQ(get32(s.bytes, exifAt + 2 + 4), 18u + 2 * 12 + 12);
    const uint32_t note = get32(s.bytes, exifAt + 2 + 8);
    EXPECT_EQ(memcmp(&s.bytes[note], "VIZE QRX \0\0\0", 12), 0);
    // Skips the note's header, its count and its first entry to reach the value field of 0x2003.
    // The expected offset includes note because this kind of maker note counts from the start of
    // the whole structure.
    EXPECT_EQ(get32(s.bytes, note + 12 + 2 + 12 + 8), note + 12 + 2 + 24 + 4);  // "maker text" right behind

    // IFD0 points past everything nested below it; IFD1 ends the chain.
    const uint32_t next = get32(s.bytes, 8 + 2 + 2 * 12);
    // GetStoredSize(true) includes the nested IFDs and their data, so adding the 8-byte header
    // gives the place of IFD1.
    EXPECT_EQ(next, 8 + tags->IfdAt(0)->GetStoredSize(true));
    EXPECT_EQ(get16(s.bytes, next + 2), 513);
    EXPECT_EQ(get32(s.bytes, next + 2 + 12), 0u);
    // IFD1 has one LONG held in its entry, so it adds 2 + 12 + 4 = 18 bytes and ends the output.
    EXPECT_EQ(size_t(s.size), size_t(next) + 18);

    auto back = load(s.bytes);
    expectSame(*tags, *back);
    EXPECT_EQ(back->MakerNoteIfd()->FindLong(0x2002), 4u);
}

TEST(XpTiffTagWriter, MakerNoteOfItsOwnFrame)
{
    // From header type 2 on a maker note counts its offsets from its first
    // byte.
    auto tags = newTags();
    auto* makerNote = new XpTiffTagIFD;
    makerNote->SetMakerNote(true);
    // Must be set before storing: it is written into byte 10 of the note's header and decides the
    // frame of the offsets.
    makerNote->SetHeaderType(2);
    makerNote->SetAscii(0x2003, "maker text");
    auto* exif = new XpTiffTagIFD;
    exif->SetTag(nested(37500, {makerNote}));
    tags->IfdAt(0)->SetTag(nested(34665, {exif}));
    const Stored s = store(*tags);
    ASSERT_EQ(s.result, XP_OK);
    const uint32_t exifAt = get32(s.bytes, 10 + 8);
    const uint32_t note = get32(s.bytes, exifAt + 2 + 8);
    EXPECT_EQ(s.bytes[note + 10], 2);
    // 12 + 2 + 12 + 4 = 30, without note added, unlike the first kind of maker note. The text is
    // therefore found at note + 30.
    EXPECT_EQ(get32(s.bytes, note + 12 + 2 + 8), 12u + 2 + 12 + 4);
    EXPECT_EQ(memcmp(&s.bytes[note + 30], "maker text", 10), 0);
}

// The parameter is the byte order of the samples: true for big-endian.
class XpTiffTagWriterOrder : public ::testing::TestWithParam<bool> {};

// What is written reads back as it was, and writing that again gives the
// same bytes.
TEST_P(XpTiffTagWriterOrder, RoundTrips)
{
    struct Case {
        const char* what;
        Bytes bytes;
        int mode;
    };
    std::vector<Case> cases;
    cases.push_back({"maker note", MakerNoteSample(true, false, GetParam()).b.Bytes(), 0});
    cases.push_back({"private data", PrivateDataSample(GetParam()).b.Bytes(), XP_TIFF_READ_MAKER_NOTE_ALWAYS});
    {
        TiffBuilder b(GetParam());
        b.Header();
        // Ifd returns the offset of what it wrote, so the GPS IFD and IFD1 are built before the
        // IFD0 that points at them.
        const uint32_t gps = b.Ifd({b.Ascii(1, "N"), b.Rational(2, {{35, 1}, {3950, 100}, {0, 1}})});
        const uint32_t ifd1 = b.Ifd({b.Long(513, {0}), b.Long(514, {0})});
        b.SetIfd0(b.Ifd({b.Byte(1, {1, 2, 3, 4, 5}), b.Short(258, {8, 8, 8}), b.SShort(8, {-2, 3, 4}),
                         b.SLong(9, {-70000, 5}), b.Rational(37380, {{uint32_t(-1), 3}}, 10), b.Float(11, {1.5f}),
                         b.Double(12, {-2.25}), b.Undefined(36864, {'0', '2', '3'}), b.Long(34853, {gps})},
                        ifd1));
        cases.push_back({"every type", b.Bytes(), 0});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto original = load(c.bytes, c.mode);
        // The first output is compared with the second and not with the sample's bytes, because
        // the writer may lay things out differently: it sorts entries, and the "every type" sample
        // lists its tags out of order.
        const Stored first = store(*original);
        ASSERT_EQ(first.result, XP_OK);
        Bytes written = first.bytes;
        auto back = load(written, c.mode);
        expectSame(*original, *back);
        const Stored second = store(*back);
        EXPECT_EQ(second.bytes, first.bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, XpTiffTagWriterOrder, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "BigEndian" : "LittleEndian"; });

// Written behind a prefix of any length (an EXIF block, a read at an
// offset), the private IFD and the settings versions read back whole.
TEST(XpTiffTagWriter, PrivateIfdsKeepTheirRelativeOffsets)
{
    Bytes bytes = PrivateDataSample(false).b.Bytes();
    auto original = load(bytes, XP_TIFF_READ_MAKER_NOTE_ALWAYS);
    ASSERT_NE(original->PrivateEntryIfd(1), nullptr);
    // The reference output, written at offset 0; each prefixed write below must repeat it byte for
    // byte.
    const Bytes stored = store(*original).bytes;
    for (size_t prefix : {0, 12, 100}) {
        SCOPED_TRACE(prefix);
        XpMemoryFile file;
        const Bytes lead(prefix, 0x5A);
        // Leaves the file position at the end of the prefix, which is where Store starts. Its
        // answer counts only its own bytes, and its offsets count from that start, so the prefix
        // must not show in them.
        file.Write(lead.data(), lead.size(), nullptr);
        XpResult result = -1;
        ASSERT_EQ(original->Store(file, &result), int32_t(stored.size()));
        ASSERT_EQ(result, XP_OK);
        const auto* data = static_cast<const uint8_t*>(file.GetBuffer());
        const Bytes written(data, data + file.GetSize());
        EXPECT_TRUE(std::equal(stored.begin(), stored.end(), written.begin() + ptrdiff_t(prefix)));

        // The base must equal the prefix, or the loader would look for the header in the 0x5A
        // filler.
        auto back = load(written, XP_TIFF_READ_MAKER_NOTE_ALWAYS, prefix);
        ASSERT_NE(back->PrivateEntryIfd(1), nullptr);
        EXPECT_EQ(back->PrivateIfd()->FindAscii(3), "private text");
        EXPECT_EQ(back->PrivateEntryIfd(0)->FindAscii(2), "version zero settings");
        EXPECT_EQ(back->PrivateEntryIfd(1)->FindAscii(2), "version one settings");
        EXPECT_EQ(back->GetCurrentVersionIndex(), 1u);
        expectSame(*original, *back);
    }
}

// Found by fuzzing: settings versions and private IFDs count from the IFD
// that lists them, which inside a maker note stands behind its header.
TEST(XpTiffTagWriter, RelativeIfdsInsideAMakerNote)
{
    auto tags = newTags();
    auto* version0 = new XpTiffTagIFD;
    // Loading has to set this flag on such IFDs by itself; expectSame compares it, so the
    // hand-built ones carry it too.
    version0->SetRelativeOffsets(true);
    version0->SetAscii(2, "version zero settings");
    // Has no tags at all, so an empty IFD is covered as well.
    auto* version1 = new XpTiffTagIFD;
    version1->SetRelativeOffsets(true);
    auto* priv = new XpTiffTagIFD;
    priv->SetRelativeOffsets(true);
    priv->SetAscii(3, "private text");
    auto* makerNote = new XpTiffTagIFD;
    makerNote->SetMakerNote(true);
    makerNote->SetAscii(0x2003, "maker text");
    makerNote->SetTag(nested(0xD001, {version0, version1}));
    makerNote->SetTag(nested(29249, {priv}));
    auto* exif = new XpTiffTagIFD;
    exif->SetTag(nested(37500, {makerNote}));
    tags->IfdAt(0)->SetTag(nested(34665, {exif}));

    const Stored s = store(*tags);
    ASSERT_EQ(s.result, XP_OK);
    auto back = load(s.bytes);
    expectSame(*tags, *back);
    // Writing the loaded tree again must give identical bytes, which would differ if an offset had
    // been read in the wrong frame and lost its data.
    EXPECT_EQ(store(*back).bytes, s.bytes);
}

TEST(XpTiffTagWriter, RelativeTree)
{
    // The programs' private IFD with two settings versions and an embedded
    // JPEG kept as bytes, written behind an existing structure.
    TiffBuilder b;
    b.Header();
    // The 0 is a placeholder: the place of the private IFD is known only once IFD0 has been built,
    // and Patch32 then fills it in.
    const uint32_t privateData = b.Ifd({b.Long(29249, {0})});
    b.SetIfd0(b.Ifd({b.Long(50740, {privateData})}));
    const uint32_t position = b.Here() + 2;
    b.Patch32(TiffBuilder::ValueField(privateData, 0), position);

    auto tags = newTags();
    auto* version0 = new XpTiffTagIFD;
    version0->SetAscii(2, "version zero settings");
    auto* version1 = new XpTiffTagIFD;
    version1->SetAscii(2, "version one settings");
    version1->SetRelativeOffsets(true);
    version0->SetRelativeOffsets(true);
    // Lives on the stack because it is only passed to WriteRelativeIfd and not added to the
    // manager's tree. The two versions hang below it, so it has to stay alive until they are
    // compared at the end.
    XpTiffTagIFD priv;
    priv.SetLong(0xD000, 1);
    const uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xD9, 0x00, 0x11};
    priv.SetUndefined(513, jpeg, sizeof jpeg);
    priv.SetTag(nested(0xD001, {version0, version1}));

    XpMemoryFile file;
    file.Write(b.Bytes().data(), b.Bytes().size(), nullptr);
    XpResult result = -1;
    const uint64_t written = tags->WriteRelativeIfd(file, position, &priv, &result);
    ASSERT_EQ(result, XP_OK);
    // The answer covers the IFD with everything nested in it, and the file must end exactly there.
    EXPECT_EQ(written, priv.GetStoredSize(true));
    EXPECT_EQ(uint64_t(file.GetSize()), position + written);

    Bytes bytes(static_cast<uint8_t*>(file.GetBuffer()), static_cast<uint8_t*>(file.GetBuffer()) + file.GetSize());
    // 513 became a LONG pointing, from the IFD, at the bytes.
    EXPECT_EQ(get16(bytes, position + 2), 513);
    // The type changes from UNDEFINED to LONG and the count from 6 to 1. The value is relative, so
    // position has to be added to find the six bytes.
    EXPECT_EQ(get16(bytes, position + 4), 4);
    EXPECT_EQ(get32(bytes, position + 6), 1u);
    EXPECT_EQ(memcmp(&bytes[position + get32(bytes, position + 10)], jpeg, sizeof jpeg), 0);

    // Reads the complete file from its header, reaching the new IFD through 50740 and the patched
    // 29249.
    auto back = load(bytes);
    ASSERT_NE(back->PrivateIfd(), nullptr);
    EXPECT_EQ(back->GetCurrentVersionIndex(), 1u);
    EXPECT_EQ(back->PrivateEntryCount(), 2u);
    expectSameIfd(*version0, *back->PrivateEntryIfd(0), "version 0");
    expectSameIfd(*version1, *back->PrivateEntryIfd(1), "version 1");
}

// A failed write is never reported as success: the first failure is the
// result and nothing more is written.
TEST(XpTiffTagWriter, WriteFailures)
{
    auto tags = newTags();
    tags->IfdAt(0)->SetAscii(271, "a maker name that needs the data area");
    auto* exif = new XpTiffTagIFD;
    exif->SetAscii(36867, "2024:05:06 07:08:09");
    tags->IfdAt(0)->SetTag(nested(34665, {exif}));
    // The size of an unhindered write, so that full - 1 is short by a single byte.
    const size_t full = size_t(store(*tags).size);

    // The room ends before the header, inside it, right behind it, and at 40, two bytes into the
    // data area that starts at 8 + 2 + 24 + 4 = 38. The last case fails only at the very end.
    for (size_t room : {size_t(0), size_t(4), size_t(8), size_t(40), full - 1}) {
        // One byte more than the room keeps data() pointing at a real block when room is 0.
        std::vector<uint8_t> block(room + 1);
        XpMemoryFile file(block.data(), room, false);  // a borrowed block cannot grow
        // Starts as success, so the error below must have been set by Store.
        XpResult result = XP_OK;
        EXPECT_EQ(tags->Store(file, &result), 0) << room;
        EXPECT_EQ(result, XP_E_FILE_DISK_FULL) << room;
    }

    XpTiffTagIFD priv;
    priv.SetAscii(2, "private settings text");
    // An IFD with one entry takes 18 bytes, so 16 are too few even without its text.
    std::vector<uint8_t> block(16);
    XpMemoryFile small(block.data(), block.size(), false);
    XpResult result = XP_OK;
    EXPECT_EQ(tags->WriteRelativeIfd(small, 0, &priv, &result), 0u);
    EXPECT_EQ(result, XP_E_FILE_DISK_FULL);

    // Create is not called, so there is no IFD to write: the result is a missing tag, and not even
    // a header reaches the file.
    XpTiffTagManager empty;
    XpMemoryFile file;
    EXPECT_EQ(empty.Store(file, &result), 0);
    EXPECT_EQ(result, XP_E_TAG_MISSING);
    EXPECT_EQ(file.GetSize(), 0);
}

} // namespace xp_tiff_tag_writer_test
