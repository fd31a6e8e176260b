#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/XpDateTime.h"
#include "base/XpMemoryFile.h"
#include "fixtures/TiffBuilder.h"
#include "fixtures/TiffSamples.h"
#include "imaging/XpTiffInPlace.h"
#include "imaging/XpTiffTagManager.h"

namespace xp_tiff_in_place_test {

using xpfixtures::MakerNoteSample;
using xpfixtures::PrivateDataSample;
using xpfixtures::TiffBuilder;
using xpfixtures::TiffEntry;

namespace {

using Bytes = std::vector<uint8_t>;

// A stream over the bytes that changes them in place.
struct InPlace {
    explicit InPlace(Bytes& bytes) : file(bytes.data(), bytes.size(), false) {}
    XpMemoryFile file;
};

// A stream whose writes all fail.
class ReadOnlyStream : public XpMemoryFile {
public:
    using XpMemoryFile::XpMemoryFile;
    XpResult Write(const void*, uint64_t, uint64_t* written) override
    {
        if (written)
            *written = 0;
        return XP_E_FILE_ACCESS;
    }
};

std::unique_ptr<XpTiffTagManager> load(Bytes bytes, int mode = XP_TIFF_READ_MAKER_NOTE_IF_HEADER, uint64_t base = 0)
{
    XpMemoryFile file(bytes.data(), bytes.size(), false);
    file.Seek(int64_t(base), XP_SEEK_BEGIN);
    auto tags = std::make_unique<XpTiffTagManager>();
    EXPECT_TRUE(tags->Load(file, mode));
    return tags;
}

// IFD0 and IFD1 with the entries given, behind an optional prefix.
Bytes twoIfds(bool bigEndian, const std::vector<TiffEntry>& ifd0, const std::vector<TiffEntry>& ifd1,
              Bytes prefix = {})
{
    TiffBuilder b(bigEndian, std::move(prefix));
    b.Header();
    const uint32_t second = b.Ifd(ifd1);
    b.SetIfd0(b.Ifd(ifd0, second));
    return b.Bytes();
}

const XpDateTime kDate(2023, 12, 31, 23, 59, 58);

}  // namespace

class XpTiffInPlaceOrder : public ::testing::TestWithParam<bool> {};

TEST_P(XpTiffInPlaceOrder, Orientation)
{
    struct Case {
        uint16_t start;
        int32_t turns;
        bool absolute;
        uint16_t expected;
    };
    const std::vector<Case> cases = {
        {6, 1, false, 1},  {1, -1, false, 6}, {5, 1, false, 4},   {1, 1, false, 8}, {8, 1, false, 3},
        {3, 5, false, 6},  {8, -6, false, 6}, {6, 2, true, 3},    {3, 0, true, 1},  {1, -1, true, 6},
        {2, 4, false, 2},  {6, INT32_MAX, false, 3},
        // A mirror image stays one as it turns; an absolute turn is of an
        // unmirrored picture.
        {2, 1, false, 5},  {7, 1, false, 2},  {4, -1, false, 5},  {7, 2, true, 3},
    };
    const TiffBuilder e(GetParam());
    for (const Case& c : cases) {
        Bytes bytes = twoIfds(GetParam(), {e.Short(274, {c.start})}, {e.Ascii(305, "x"), e.Short(274, {c.start})});
        InPlace s(bytes);
        EXPECT_EQ(xpWriteOrientationInPlace(s.file, 0, c.turns, c.absolute), XP_OK);
        auto tags = load(bytes);
        EXPECT_EQ(tags->IfdAt(0)->FindShort(274), c.expected) << c.start << " " << c.turns;
        EXPECT_EQ(tags->IfdAt(1)->FindShort(274), c.expected) << c.start << " " << c.turns;
    }

    // No 274 in IFD0: nothing changes, not even IFD1.
    Bytes none = twoIfds(GetParam(), {e.Short(275, {6})}, {e.Short(274, {6})});
    const Bytes before = none;
    InPlace s(none);
    EXPECT_EQ(xpWriteOrientationInPlace(s.file, 0, 1, false), XP_E_TAG_MISSING);
    EXPECT_EQ(none, before);

    // None in IFD1: IFD0's result stands.
    Bytes first = twoIfds(GetParam(), {e.Short(274, {6})}, {e.Short(275, {6})});
    InPlace t(first);
    EXPECT_EQ(xpWriteOrientationInPlace(t.file, 0, 1, false), XP_OK);
    EXPECT_EQ(load(first)->IfdAt(0)->FindShort(274), 1);

    // An entry of another type or count is not the orientation.
    Bytes wrong = twoIfds(GetParam(), {e.Long(274, {6})}, {});
    InPlace u(wrong);
    EXPECT_EQ(xpWriteOrientationInPlace(u.file, 0, 1, false), XP_E_TAG_MISSING);
}

TEST_P(XpTiffInPlaceOrder, DateTime)
{
    const TiffBuilder e(GetParam());
    const char* old = "2001:02:03 04:05:06";
    // JPEG files: the TIFF header sits behind the APP1 prefix.
    const Bytes prefix = {0xFF, 0xD8, 0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    Bytes bytes = twoIfds(GetParam(), {e.Ascii(306, old)}, {e.Ascii(306, old)}, prefix);
    InPlace s(bytes);
    EXPECT_EQ(xpWriteDateTimeInPlace(s.file, prefix.size(), kDate, true), XP_OK);
    auto tags = load(bytes, 0, prefix.size());
    EXPECT_EQ(tags->IfdAt(0)->FindAscii(306), "2023:12:31 23:59:58");
    EXPECT_EQ(tags->IfdAt(1)->FindAscii(306), "2023:12:31 23:59:58");

    // A DateTime of 19 bytes (no NUL) is not accepted.
    Bytes short19 = twoIfds(GetParam(), {e.Ascii(306, old, false)}, {});
    const Bytes before = short19;
    InPlace t(short19);
    EXPECT_EQ(xpWriteDateTimeInPlace(t.file, 0, kDate, false), XP_E_TAG_MISSING);
    EXPECT_EQ(short19, before);

    // A value that starts inside the file but runs past its end is not
    // written: the file would grow.
    TiffBuilder b(GetParam());
    b.Header();
    const uint32_t ifd0 = b.Ifd({TiffBuilder::Field(306, 2, 20, 0)});
    b.Put(Bytes(12, 'x'));
    b.Patch32(TiffBuilder::ValueField(ifd0, 0), b.Here() - 10);
    const Bytes cut = b.Bytes();
    void* owned = malloc(cut.size());
    memcpy(owned, cut.data(), cut.size());
    XpMemoryFile growable(owned, cut.size(), true);
    EXPECT_EQ(xpWriteDateTimeInPlace(growable, 0, kDate, false), XP_E_NOT_THIS_FORMAT);
    EXPECT_EQ(growable.GetSize(), int64_t(cut.size()));
    EXPECT_EQ(memcmp(growable.GetBuffer(), cut.data(), cut.size()), 0);
}

TEST_P(XpTiffInPlaceOrder, ExifDatesAndColorSpace)
{
    MakerNoteSample sample(true, false, GetParam());
    Bytes bytes = sample.b.Bytes();
    InPlace s(bytes);
    EXPECT_EQ(xpSetDateTimeOriginal(s.file, 0, kDate), XP_OK);
    EXPECT_EQ(xpWriteColorSpaceInPlace(s.file, 0, 0xFFFF), XP_OK);
    auto tags = load(bytes);
    EXPECT_EQ(tags->ExifIfd()->FindAscii(36867), "2023:12:31 23:59:58");
    EXPECT_TRUE(tags->IsColorSpaceUncalibrated());

    // Missing tags and a missing EXIF IFD change nothing and are no failure.
    const Bytes before = bytes;
    EXPECT_EQ(xpSetDateTimeDigitized(s.file, 0, kDate), XP_OK);
    EXPECT_EQ(bytes, before);
    const TiffBuilder e(GetParam());
    Bytes noExif = twoIfds(GetParam(), {e.Ascii(306, "2001:02:03 04:05:06")}, {});
    const Bytes noExifBefore = noExif;
    InPlace t(noExif);
    EXPECT_EQ(xpSetDateTimeOriginal(t.file, 0, kDate), XP_OK);
    EXPECT_EQ(xpWriteColorSpaceInPlace(t.file, 0, 1), XP_OK);
    EXPECT_EQ(noExif, noExifBefore);
}

TEST_P(XpTiffInPlaceOrder, Rating)
{
    MakerNoteSample sample(true, false, GetParam());
    Bytes bytes = sample.b.Bytes();
    InPlace s(bytes);
    uint32_t rating = 99;
    EXPECT_EQ(xpReadWriteMakerNoteRating(s.file, 0, false, &rating), XP_OK);
    EXPECT_EQ(rating, 3u);  // in the file's byte order
    // Rating 0 is a rating like any other.
    for (uint32_t value : {0u, 5u}) {
        rating = value;
        EXPECT_EQ(xpReadWriteMakerNoteRating(s.file, 0, true, &rating), XP_OK);
        rating = 99;
        EXPECT_EQ(xpReadWriteMakerNoteRating(s.file, 0, false, &rating), XP_OK);
        EXPECT_EQ(rating, value);
        EXPECT_EQ(load(bytes)->MakerNoteIfd()->FindLong(0x2002), value);
    }

    // Without the header the maker note is the IFD itself.
    MakerNoteSample plain(false, false, GetParam());
    InPlace t(plain.b.Bytes());
    rating = 99;
    EXPECT_EQ(xpReadWriteMakerNoteRating(t.file, 0, false, &rating), XP_OK);
    EXPECT_EQ(rating, 3u);

    // A header of a positive header type: left alone.
    MakerNoteSample typed(true, false, GetParam());
    typed.b.Bytes()[typed.b.Base() + typed.makerNote + 10] = 1;
    const Bytes before = typed.b.Bytes();
    InPlace u(typed.b.Bytes());
    rating = 99;
    EXPECT_EQ(xpReadWriteMakerNoteRating(u.file, 0, false, &rating), XP_OK);
    EXPECT_EQ(rating, 99u);
    rating = 4;
    EXPECT_EQ(xpReadWriteMakerNoteRating(u.file, 0, true, &rating), XP_OK);
    EXPECT_EQ(typed.b.Bytes(), before);

    // No maker note at all.
    const TiffBuilder e(GetParam());
    Bytes none = twoIfds(GetParam(), {e.Short(274, {1})}, {});
    InPlace v(none);
    EXPECT_EQ(xpReadWriteMakerNoteRating(v.file, 0, false, &rating), XP_E_TAG_MISSING);
}

TEST_P(XpTiffInPlaceOrder, CurrentVersion)
{
    PrivateDataSample sample(GetParam());
    Bytes bytes = sample.b.Bytes();
    InPlace s(bytes);
    uint32_t version = 99;
    EXPECT_EQ(xpReadWriteCurrentVersion(s.file, 0, false, &version), XP_OK);
    EXPECT_EQ(version, 1u);
    version = 0;
    EXPECT_EQ(xpReadWriteCurrentVersion(s.file, 0, true, &version), XP_OK);
    version = 99;
    EXPECT_EQ(xpReadWriteCurrentVersion(s.file, 0, false, &version), XP_OK);
    EXPECT_EQ(version, 0u);
    EXPECT_EQ(load(bytes, XP_TIFF_READ_MAKER_NOTE_ALWAYS)->GetCurrentVersionIndex(), 0u);

    // The private data pointer stored as LONG is not the one looked for.
    TiffBuilder b(GetParam());
    b.Header();
    const uint32_t priv = b.Ifd({b.Long(0xD000, {1})}, 0, true);
    const uint32_t privateData = b.Ifd({b.Long(29249, {priv})});
    b.SetIfd0(b.Ifd({b.Long(50740, {privateData})}));
    InPlace t(b.Bytes());
    EXPECT_EQ(xpReadWriteCurrentVersion(t.file, 0, false, &version), XP_E_TAG_MISSING);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, XpTiffInPlaceOrder, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "BigEndian" : "LittleEndian"; });

TEST(XpTiffInPlace, BadHeaders)
{
    const std::vector<Bytes> cases = {
        {'I', 'I', 43, 0, 8, 0, 0, 0, 0, 0, 0, 0},  // not TIFF
        {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0},       // IFD0 within 2 bytes of the end
        {'I', 'I', 42, 0},                         // cut header
    };
    for (Bytes bytes : cases) {
        InPlace s(bytes);
        uint32_t value = 0;
        EXPECT_EQ(xpWriteOrientationInPlace(s.file, 0, 1, false), XP_E_NOT_THIS_FORMAT);
        EXPECT_EQ(xpWriteDateTimeInPlace(s.file, 0, kDate, false), XP_E_NOT_THIS_FORMAT);
        EXPECT_EQ(xpSetDateTimeOriginal(s.file, 0, kDate), XP_E_NOT_THIS_FORMAT);
        EXPECT_EQ(xpReadWriteMakerNoteRating(s.file, 0, false, &value), XP_E_NOT_THIS_FORMAT);
        EXPECT_EQ(xpReadWriteCurrentVersion(s.file, 0, false, &value), XP_E_NOT_THIS_FORMAT);
        EXPECT_EQ(xpSetPreviewLocation(s.file, 0, 1, 2), XP_E_NOT_THIS_FORMAT);
        EXPECT_EQ(xpRemoveGpsPointer(s.file, 0), XP_E_NOT_THIS_FORMAT);
    }
}

TEST(XpTiffInPlace, Previews)
{
    TiffBuilder b;
    b.Header();
    const uint32_t note = b.MakerNote({b.Long(0x2002, {3}), b.Undefined(0x2001, {1, 2, 3, 4, 5, 6, 7, 8})});
    const uint32_t exif = b.Ifd({TiffBuilder::Field(37500, 7, b.Here() - note, note)});
    b.SetIfd0(b.Ifd({b.Long(513, {100}), b.Short(514, {7}), b.Long(514, {200}), b.Long(34665, {exif})}));
    Bytes bytes = b.Bytes();

    InPlace s(bytes);
    EXPECT_EQ(xpSetPreviewLocation(s.file, 0, 0x1234, 0x5678), XP_OK);
    auto tags = load(bytes);
    EXPECT_EQ(tags->IfdAt(0)->FindLong(513), 0x1234u);
    // The SHORT 514 came first and was left; a repeated number keeps the
    // later value in the model, which is the LONG one.
    EXPECT_EQ(tags->IfdAt(0)->FindLong(514), 0x5678u);

    EXPECT_EQ(xpSetMakerNotePreview(s.file, 0, 8, 0x10), XP_OK);
    tags = load(bytes);
    const XpTiffTagDataBase* preview = tags->MakerNoteIfd()->FindTag(0x2001);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->GetCount(), 0x10u);
    EXPECT_EQ(bytes[TiffBuilder::ValueField(note + 12, 1)], 8);

    // A write that fails is reported (and IFD0's entries were all found
    // before the first write).
    Bytes copy = b.Bytes();
    ReadOnlyStream readOnly(copy.data(), copy.size(), false);
    EXPECT_EQ(xpSetPreviewLocation(readOnly, 0, 1, 2), XP_E_FILE_ACCESS);
    EXPECT_EQ(xpSetMakerNotePreview(readOnly, 0, 1, 2), XP_E_FILE_ACCESS);
    uint32_t rating = 1;
    EXPECT_EQ(xpReadWriteMakerNoteRating(readOnly, 0, true, &rating), XP_E_FILE_ACCESS);
    EXPECT_EQ(copy, b.Bytes());

    // The maker-note preview needs the maker note's header.
    MakerNoteSample plain(false);
    const Bytes before = plain.b.Bytes();
    InPlace t(plain.b.Bytes());
    EXPECT_EQ(xpSetMakerNotePreview(t.file, 0, 1, 2), XP_OK);
    EXPECT_EQ(plain.b.Bytes(), before);
}

TEST(XpTiffInPlace, RemoveGpsPointer)
{
    TiffBuilder b;
    b.Header();
    const uint32_t gps = b.Ifd({b.Ascii(1, "N")});
    const uint32_t ifd1 = b.Ifd({b.Long(513, {0})});
    b.SetIfd0(b.Ifd({b.Short(274, {6}), b.Long(34853, {gps}), b.Ascii(305, "software"), b.Long(34853, {gps})},
                    ifd1));
    Bytes bytes = b.Bytes();
    InPlace s(bytes);
    EXPECT_NE(load(bytes)->GpsIfd(), nullptr);
    EXPECT_EQ(xpRemoveGpsPointer(s.file, 0), XP_OK);
    auto tags = load(bytes);
    EXPECT_EQ(tags->GpsIfd(), nullptr);
    EXPECT_EQ(tags->IfdAt(0)->TagCount(), 2u);
    EXPECT_EQ(tags->IfdAt(0)->FindAscii(305), "software");
    ASSERT_EQ(tags->IfdCount(), 2u);  // the next-IFD offset moved with the entries
    EXPECT_EQ(tags->IfdAt(1)->FindLong(513), 0u);

    // Nothing to remove: nothing written.
    const Bytes before = bytes;
    EXPECT_EQ(xpRemoveGpsPointer(s.file, 0), XP_OK);
    EXPECT_EQ(bytes, before);

    // More than 1000 entries.
    Bytes many = {'I', 'I', 42, 0, 8, 0, 0, 0, 0xE9, 0x03};
    many.resize(many.size() + 1001 * 12 + 4);
    InPlace t(many);
    EXPECT_EQ(xpRemoveGpsPointer(t.file, 0), XP_E_NOT_THIS_FORMAT);
}

} // namespace xp_tiff_in_place_test
