/*
 * Exercises what the XpImageIo interface does by itself: turning pixmaps, reporting sizes, editing
 * tags in place, fetching ICC data and converting Adobe RGB colours. The file tests write small
 * hand-built TIFFs to a temporary directory, run an operation through TiffLikeIo and then read the
 * tags again from disk, so they see what was really stored. The other tests work on tiny pixmaps
 * whose pixels encode their position, or call the free helper functions directly. Steps within a
 * test often build on each other, because an edit stays in the file and the last error stays in
 * the reader until the next call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/XpDateTime.h"
#include "base/XpMemoryFile.h"
#include "fixtures/TiffBuilder.h"
#include "fixtures/TiffSamples.h"
#include "fixtures/XpTempDir.h"
#include "imaging/XpImageIo.h"
#include "imaging/XpTiffTagManager.h"

namespace xp_image_io_test {

namespace fs = std::filesystem;
using xpfixtures::MakerNoteSample;
using xpfixtures::TiffBuilder;

namespace {

using Bytes = std::vector<uint8_t>;

// A reader of bare TIFF structures, enough to drive the operations that the
// interface itself implements: the signature is a TIFF header, the size
// comes from ImageWidth and ImageLength.
class TiffLikeIo : public XpImageIo {
public:
    // Compares the four bytes at the offset with the little-endian and the big-endian TIFF header.
    // On success the position goes back to the offset, so that the caller can parse the header
    // again from there.
    XpResult CheckSignature(XpAbstractFile& stream, int64_t offset) override
    {
        if (XpResult r = stream.Seek(offset, XP_SEEK_BEGIN))
            return r;
        uint8_t header[4] = {};
        // The count decides, not the result of Read: a stream with fewer than four bytes left is
        // reported as a wrong format.
        uint64_t got = 0;
        stream.Read(header, 4, &got);
        // Both headers contain a zero byte, so a string comparison would stop early; memcmp looks
        // at all four bytes.
        if (got != 4 || (std::memcmp(header, "II*\0", 4) != 0 && std::memcmp(header, "MM\0*", 4) != 0))
            return XP_E_NOT_THIS_FORMAT;
        return stream.Seek(offset, XP_SEEK_BEGIN);
    }

    // Takes width and height from IFD0 and exchanges them for the orientations that lay the
    // picture on its side. The size is assigned after both tags were found, so a failed call
    // leaves the caller's value as it was.
    XpResult GetStoredSize(XpAbstractFile& stream, int64_t offset, XpSize& size, bool ignoreOrientation) override
    {
        XpSharedPtr<XpTiffTagManager> tags = ReadTagManagerFromStream(stream, offset);
        // A null manager carries no reason of its own; the code has to be fetched from the last
        // error.
        if (!tags)
            return GetLastError();
        const XpTiffTagIFD* ifd0 = tags->IfdAt(0);
        uint32_t width = 0;
        uint32_t height = 0;
        // TIFF allows both SHORT and LONG for the dimensions, and tiffWithOrientation stores one
        // of each, so the getter has to accept either type.
        if (XpResult r = xpGetShortOrLongTag(ifd0, 256, width, false))
            return r;
        if (XpResult r = xpGetShortOrLongTag(ifd0, 257, height, false))
            return r;
        size = XpSize(int32_t(width), int32_t(height));
        const uint16_t orientation = ifd0->FindShort(274);
        // Values 5 to 8 include a quarter turn: 3000 x 2000 stored with orientation 6 is shown as
        // 2000 x 3000. Values 1 to 4 keep the sides.
        if (!ignoreOrientation && orientation >= 5 && orientation <= 8)
            std::swap(size.x, size.y);
        return XP_OK;
    }
};

// 3000 x 2000 with the orientation in IFD0 and IFD1, and a DateTime.
Bytes tiffWithOrientation(uint16_t orientation, bool withIcc = false)
{
    TiffBuilder b;
    b.Header();
    // IFD1 is written before IFD0, because IFD0 needs its offset for the link to the next
    // directory.
    const uint32_t ifd1 = b.Ifd({b.Short(274, {orientation})});
    // The entries stand in ascending tag order, as TIFF demands; the profile's tag 34675 is the
    // highest, so it can simply be appended. The old DateTime gives the edit tests a value that a
    // new stamp will differ from.
    std::vector<xpfixtures::TiffEntry> entries = {b.Short(256, {3000}), b.Long(257, {2000}),
                                                  b.Short(274, {orientation}),
                                                  b.Ascii(306, "2000:01:01 00:00:00")};
    if (withIcc)
        entries.push_back(b.Undefined(34675, {'p', 'r', 'o', 'f', 'i', 'l', 'e'}));
    b.SetIfd0(b.Ifd(entries, ifd1));
    return b.Bytes();
}

// Fixture for the tests that need real files. googletest builds a new object for each test, so
// neither the last error of m_io nor a file name carries over from one test to another.
class ImageIoFileTest : public xpfixtures::XpTempDirTest {
protected:
    XpString Write(const std::string& name, const Bytes& bytes) const { return WriteBytes(name, bytes); }
    // Orientation of IFD0 and IFD1 as the file has them now.
    std::pair<uint16_t, uint16_t> Orientations(const XpString& path)
    {
        XpSharedPtr<XpTiffTagManager> tags = m_io.ReadTagManager(path);
        // A pair of zeros equals none of the orientations the tests expect, so a file that cannot
        // be read or has lost its IFD1 fails the comparison instead of dereferencing null.
        if (!tags || tags->IfdCount() < 2)
            return {0, 0};
        return {tags->IfdAt(0)->FindShort(274), tags->IfdAt(1)->FindShort(274)};
    }

    TiffLikeIo m_io;
};

// Assigns the channels by name, which keeps the tests independent of the order in which the pixel
// type declares them.
XpPixelBGRA<uint8_t> bgra(uint8_t blue, uint8_t green, uint8_t red, uint8_t alpha)
{
    XpPixelBGRA<uint8_t> p;
    p.blue = blue;
    p.green = green;
    p.red = red;
    p.alpha = alpha;
    return p;
}

// A pixmap whose every pixel tells its position: blue x, green y.
std::unique_ptr<XpPixmapBgra> positions(int32_t width, int32_t height)
{
    auto pixmap = std::make_unique<XpPixmapBgra>();
    // EXPECT and not ASSERT, since ASSERT returns without a value and does not compile in a
    // function that returns one.
    EXPECT_EQ(pixmap->Allocate(width, height), XP_OK);
    // The coordinates are cut to a byte, so positions are unique up to 256 pixels a side, far more
    // than the 3 x 2 used here.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            pixmap->GetPixelRow(y)[x] = bgra(uint8_t(x), uint8_t(y), 7, 255);
    return pixmap;
}

} // namespace

// --- Orientation --------------------------------------------------------------------

TEST(ImageIoOrientationTest, TurnsByTheDestinationFormulas)
{
    // The sides differ so that an exchange of width and height shows. As both are constants known
    // at compile time, the lambdas can use them without a capture and so still convert to plain
    // function pointers.
    const int32_t w = 3;
    const int32_t h = 2;
    struct Case {
        uint32_t orientation;
        int32_t width, height;
        // Tells where the stored pixel (x, y) has to land. For orientation 6, the pixel (0, 0) of
        // the 3 x 2 picture goes to (2 - 1 - 0, 0) = (1, 0), the top right corner of a 2 x 3
        // result.
        XpPoint (*destination)(int32_t x, int32_t y);
    } cases[] = {
        {2, w, h, [](int32_t x, int32_t y) { return XpPoint(w - 1 - x, y); }},
        {3, w, h, [](int32_t x, int32_t y) { return XpPoint(w - 1 - x, h - 1 - y); }},
        {4, w, h, [](int32_t x, int32_t y) { return XpPoint(x, h - 1 - y); }},
        {5, h, w, [](int32_t x, int32_t y) { return XpPoint(y, x); }},
        {6, h, w, [](int32_t x, int32_t y) { return XpPoint(h - 1 - y, x); }},
        {7, h, w, [](int32_t x, int32_t y) { return XpPoint(h - 1 - y, w - 1 - x); }},
        {8, h, w, [](int32_t x, int32_t y) { return XpPoint(y, w - 1 - x); }},
    };
    for (const Case& c : cases) {
        XpImageIo io;
        std::unique_ptr<XpPixmapBgra> turned = io.ApplyOrientation(positions(w, h), c.orientation);
        ASSERT_TRUE(turned);
        ASSERT_EQ(turned->GetWidth(), c.width) << c.orientation;
        ASSERT_EQ(turned->GetHeight(), c.height) << c.orientation;
        // The loop walks the source. Each formula sends different pixels to different places and
        // both areas are equal, so the whole result is covered too.
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const XpPoint d = c.destination(x, y);
                const XpPixelBGRA<uint8_t>& p = turned->GetPixelRow(d.y)[d.x];
                EXPECT_EQ(p.blue, x) << c.orientation;
                EXPECT_EQ(p.green, y) << c.orientation;
                EXPECT_EQ(p.red, 7);
                EXPECT_EQ(p.alpha, 255);
            }
        }
    }
}

// Comparing addresses proves that the same object comes back, without a copy. The raw pointer is
// taken before the move, as the unique_ptr is empty afterwards.
TEST(ImageIoOrientationTest, OtherOrientationsLeaveThePixmapAsItIs)
{
    XpImageIo io;
    for (uint32_t orientation : {0u, 1u, 9u, 0xFFFFu}) {
        std::unique_ptr<XpPixmapBgra> pixmap = positions(3, 2);
        const XpPixmapBgra* before = pixmap.get();
        std::unique_ptr<XpPixmapBgra> after = io.ApplyOrientation(std::move(pixmap), orientation);
        EXPECT_EQ(after.get(), before) << orientation;
    }
    // A null pixmap is answered with null and the out-of-memory code, even for an orientation that
    // would turn it.
    EXPECT_EQ(io.ApplyOrientation(nullptr, 6), nullptr);
    EXPECT_EQ(io.GetLastError(), XP_E_OUT_OF_MEMORY);
}

// Rotations count quarter turns counter-clockwise and wrap at four: 5 counts as 1 and gives
// orientation 8, -1 counts as 3 and gives 6.
TEST(ImageIoOrientationTest, RotationsAndOrientationValuesMapBothWays)
{
    EXPECT_EQ(xpOrientationFromRotation(0), 1);
    EXPECT_EQ(xpOrientationFromRotation(1), 8);
    EXPECT_EQ(xpOrientationFromRotation(2), 3);
    EXPECT_EQ(xpOrientationFromRotation(3), 6);
    EXPECT_EQ(xpOrientationFromRotation(5), 8);
    EXPECT_EQ(xpOrientationFromRotation(-1), 6);
    for (int32_t r = 0; r < 4; ++r)
        EXPECT_EQ(xpRotationFromOrientation(xpOrientationFromRotation(r)), r);
    // Mirrored orientations are no pure turn, and 0 is no orientation; they are read as no
    // rotation.
    for (uint32_t mirrored : {2u, 4u, 5u, 7u, 0u})
        EXPECT_EQ(xpRotationFromOrientation(mirrored), 0);
    // A mirror image flipped left to right is turned as its unmirrored twin.
    constexpr int32_t kTurnsAfterFlip[10] = {0, 0, 0, 2, 2, 1, 3, 3, 1, 0};
    // The index into the table is the orientation itself; 0 and 9 lie just outside the valid range
    // and count as neither turned nor mirrored. Orientation 5 needs one turn like its twin 8, and
    // 7 needs three like 6.
    for (uint32_t orientation = 0; orientation <= 9; ++orientation) {
        EXPECT_EQ(xpRotationAfterFlip(orientation), kTurnsAfterFlip[orientation]) << orientation;
        EXPECT_EQ(xpIsMirroredOrientation(orientation),
                  orientation == 2 || orientation == 4 || orientation == 5 || orientation == 7);
    }
    // And back: every value 1 to 8 from its turn and its flip.
    for (uint32_t orientation = 1; orientation <= 8; ++orientation)
        EXPECT_EQ(xpOrientationFromTurnAndFlip(xpRotationAfterFlip(orientation), xpIsMirroredOrientation(orientation)),
                  orientation);
    // The turns wrap here as well: -1 is three turns, which with the flip is 7, and 5 is one turn,
    // which without it is 8.
    EXPECT_EQ(xpOrientationFromTurnAndFlip(-1, true), 7);
    EXPECT_EQ(xpOrientationFromTurnAndFlip(5, false), 8);
}

// The plain size calls answer for the picture as shown, GetStoredImageSize for the tags as
// written, so the same file gives 2000 x 3000 and 3000 x 2000.
TEST_F(ImageIoFileTest, SizeAsDisplayedAndAsStored)
{
    const XpString turned = Write("six.tif", tiffWithOrientation(6));
    XpSize size;
    ASSERT_EQ(m_io.GetImageSize(turned, size), XP_OK);
    EXPECT_EQ(size, XpSize(2000, 3000));
    ASSERT_EQ(m_io.GetImageSizeByName(turned, size), XP_OK);
    EXPECT_EQ(size, XpSize(2000, 3000));
    ASSERT_EQ(m_io.GetStoredImageSize(turned, size), XP_OK);
    EXPECT_EQ(size, XpSize(3000, 2000));

    // The mirrored values 5 and 7 exchange the sides too, although xpRotationFromOrientation gives
    // 0 for them; that function is therefore no way to decide about the exchange.
    for (uint16_t mirrored : {5, 7}) {
        ASSERT_EQ(m_io.GetImageSize(Write("m.tif", tiffWithOrientation(mirrored)), size), XP_OK);
        EXPECT_EQ(size, XpSize(2000, 3000)) << mirrored;
    }
    ASSERT_EQ(m_io.GetImageSize(Write("one.tif", tiffWithOrientation(1)), size), XP_OK);
    EXPECT_EQ(size, XpSize(3000, 2000));
    EXPECT_EQ(m_io.GetImageSize(Path("missing.tif"), size), XP_E_FILE_NOT_FOUND);
}

// --- In-place edits -------------------------------------------------------------------

TEST_F(ImageIoFileTest, SetOrientationTurnsTheStoredValue)
{
    // Each call adds one quarter turn to what the file holds by then, so the expected values form
    // the chain 1, 8, 3, 6 and back to 1, and their order matters.
    const XpString path = Write("turn.tif", tiffWithOrientation(1));
    for (uint16_t expected : {8, 3, 6, 1}) {
        ASSERT_EQ(m_io.SetOrientation(path, 1), XP_OK);
        // IFD0 and IFD1 must change together, or a thumbnail described by IFD1 would be turned
        // differently from its picture.
        EXPECT_EQ(Orientations(path), std::make_pair(expected, expected));
    }
    // Four turns have brought the file back to 1, from where three turns lead to 6.
    ASSERT_EQ(m_io.SetOrientation(path, 3), XP_OK);
    EXPECT_EQ(Orientations(path).first, 6);

    // A mirror image turned stays a mirror image: the picture it shows is
    // turned, not unmirrored.
    const XpString mirrored = Write("five.tif", tiffWithOrientation(5));
    // Orientation 5 is the flip with one turn. Further turns give the flip with two (4), three
    // (7), none (2) and one again (5).
    for (uint16_t expected : {4, 7, 2, 5}) {
        ASSERT_EQ(m_io.SetOrientation(mirrored, 1), XP_OK);
        EXPECT_EQ(Orientations(mirrored), std::make_pair(expected, expected));
    }
    // One turn back from 5 leaves the flip with no turn, which is 2.
    ASSERT_EQ(m_io.SetOrientation(mirrored, -1), XP_OK);
    EXPECT_EQ(Orientations(mirrored).first, 2);

    // The edit stamps the modification date.
    XpSharedPtr<XpTiffTagManager> tags = m_io.ReadTagManager(path);
    ASSERT_TRUE(tags);
    // The test cannot know the new time, so it checks for a difference from the date in the
    // fixture.
    EXPECT_NE(tags->IfdAt(0)->FindAscii(306), XpStringA("2000:01:01 00:00:00"));
}

// Opening for an edit must not create the file as a side effect, so its absence is checked after
// all four edits have failed.
TEST_F(ImageIoFileTest, EditsOfAMissingFileCreateNothing)
{
    const XpString path = Path("missing.tif");
    EXPECT_EQ(m_io.SetOrientation(path, 1), XP_E_FILE_NOT_FOUND);
    EXPECT_EQ(m_io.SetDateTime(path, XpDateTime::Now(), false), XP_E_FILE_NOT_FOUND);
    EXPECT_EQ(m_io.SetDateTimeOriginal(path, XpDateTime::Now()), XP_E_FILE_NOT_FOUND);
    EXPECT_EQ(m_io.WriteRating(path, 4), XP_E_FILE_NOT_FOUND);
    EXPECT_FALSE(fs::exists(m_dir / "missing.tif"));

    // A file that is not of the format stays as it was.
    const Bytes text = {'h', 'e', 'l', 'l', 'o'};
    const XpString other = Write("other.tif", text);
    EXPECT_EQ(m_io.SetOrientation(other, 1), XP_E_NOT_THIS_FORMAT);
    EXPECT_EQ(fs::file_size(m_dir / "other.tif"), text.size());
}

// The sample comes with rating 3, so the 5 read back afterwards must stem from the write.
TEST_F(ImageIoFileTest, RatingAndOriginalDateInPlace)
{
    MakerNoteSample sample(true);
    const XpString path = Write("rated.tif", sample.b.Bytes());
    uint32_t rating = 0;
    ASSERT_EQ(m_io.ReadRating(path, rating), XP_OK);
    EXPECT_EQ(rating, 3u);
    ASSERT_EQ(m_io.WriteRating(path, 5), XP_OK);
    ASSERT_EQ(m_io.ReadRating(path, rating), XP_OK);
    EXPECT_EQ(rating, 5u);

    XpDateTime date;
    ASSERT_TRUE(date.SetDateTime(2021, 6, 7, 8, 9, 10));
    ASSERT_EQ(m_io.SetDateTimeOriginal(path, date), XP_OK);
    // The tags are loaded from the file again, so the check covers what reached the disk. EXIF
    // dates use colons in the date part too and pad each field with zeros.
    XpSharedPtr<XpTiffTagManager> tags = m_io.ReadTagManager(path);
    ASSERT_TRUE(tags && tags->ExifIfd());
    EXPECT_EQ(tags->ExifIfd()->FindAscii(36867), XpStringA("2021:06:07 08:09:10"));
}

// --- Tags and profiles -------------------------------------------------------------------

TEST_F(ImageIoFileTest, IccProfileDataFromTag34675)
{
    // The bytes come back as stored, without a check that they form a profile; seven letters are
    // enough here.
    std::unique_ptr<XpMemoryFile> data = m_io.ReadIccProfileData(Write("icc.tif", tiffWithOrientation(1, true)));
    ASSERT_TRUE(data);
    EXPECT_EQ(m_io.GetLastError(), XP_OK);
    ASSERT_EQ(data->GetSize(), 7);
    EXPECT_EQ(std::memcmp(data->GetBuffer(), "profile", 7), 0);

    // Null has three different reasons here: no profile tag, no TIFF and no file. The last error
    // alone tells them apart, so it is asked after each call.
    EXPECT_FALSE(m_io.ReadIccProfileData(Write("plain.tif", tiffWithOrientation(1))));
    EXPECT_EQ(m_io.GetLastError(), XP_E_TAG_MISSING);
    EXPECT_FALSE(m_io.ReadIccProfileData(Write("text.tif", {'n', 'o', 't', ' ', 't', 'i', 'f', 'f'})));
    EXPECT_EQ(m_io.GetLastError(), XP_E_NOT_THIS_FORMAT);
    EXPECT_FALSE(m_io.ReadIccProfileData(Path("missing.tif")));
    EXPECT_EQ(m_io.GetLastError(), XP_E_FILE_NOT_FOUND);
    // The profile bytes are no profile: the parser's code.
    EXPECT_FALSE(m_io.ReadIccProfile(Path("icc.tif")));
    // Which code the parser picks is left open; what counts is that parsing fails although the tag
    // itself was found. The file is the one written at the start of this test.
    EXPECT_NE(m_io.GetLastError(), XP_OK);
}

// Uses the base class itself on an empty stream. Reading and sizing answer that the format is
// unsupported, while the signature check answers that the data is not of this format.
TEST(ImageIoBaseTest, FormatOperationsAreNotSupportedByTheBase)
{
    XpImageIo io;
    XpMemoryFile stream;
    EXPECT_FALSE(io.ReadImageReduced(stream, 0, 1, nullptr, true, true));
    EXPECT_EQ(io.GetLastError(), XP_E_FORMAT_UNSUPPORTED);
    EXPECT_FALSE(io.ReadThumbnailFromStream(stream, 0));
    EXPECT_EQ(io.GetLastError(), XP_E_FORMAT_UNSUPPORTED);
    XpSize size;
    EXPECT_EQ(io.GetStoredSize(stream, 0, size, true), XP_E_FORMAT_UNSUPPORTED);
    EXPECT_EQ(io.CheckSignature(stream, 0), XP_E_NOT_THIS_FORMAT);
    EXPECT_EQ(io.GetTagReadMode(), 0);
    // A target of no size is refused before anything is read.
    EXPECT_FALSE(io.ReadImageScaledFromStream(stream, 0, 0, 120, nullptr, true, true));
    // The code differs from that of the reads above, which shows that the zero width is caught
    // before the missing format support is noticed.
    EXPECT_EQ(io.GetLastError(), XP_E_INVALID_ARG);
}

// The values are picked for their ranges: 0xFFFE would turn negative if handled as a signed 16-bit
// number, and 70000 does not fit into 16 bits.
TEST(ImageIoTagHelperTest, TypedGettersCheckTheType)
{
    XpTiffTagIFD ifd;
    ifd.SetShort(1, 0xFFFE);
    ifd.SetLong(2, 70000);
    ifd.SetAscii(3, "text");
    // The arguments are the tag number 4 and the count of three elements.
    auto* array = new XpTiffTagData<XpTiffTagTypeShort>(4, 3);
    (*array)[0] = 1;
    (*array)[1] = 2;
    (*array)[2] = 60000;
    ifd.SetTag(array);

    uint16_t s = 0;
    uint32_t l = 0;
    EXPECT_EQ(xpGetShortTag(&ifd, 1, s, false), XP_OK);
    EXPECT_EQ(s, 0xFFFE);
    // The strict getters do not convert. A LONG asked for as SHORT counts as missing, and so does
    // a SHORT asked for as LONG, although it would fit.
    EXPECT_EQ(xpGetShortTag(&ifd, 2, s, false), XP_E_TAG_MISSING);
    EXPECT_EQ(xpGetLongTag(&ifd, 1, l, false), XP_E_TAG_MISSING);
    EXPECT_EQ(xpGetShortOrLongTag(&ifd, 1, l, false), XP_OK);
    EXPECT_EQ(l, 0xFFFEu);
    EXPECT_EQ(xpGetShortOrLongTag(&ifd, 2, l, false), XP_OK);
    EXPECT_EQ(l, 70000u);
    EXPECT_EQ(xpGetShortOrLongTag(&ifd, 3, l, false), XP_E_TAG_MISSING);
    // A null directory is treated like a missing tag, so the result of a failed lookup can be
    // passed straight in.
    EXPECT_EQ(xpGetShortTag(nullptr, 1, s, false), XP_E_TAG_MISSING);

    std::vector<uint32_t> values = {9};
    EXPECT_EQ(xpGetShortOrLongArray(&ifd, 4, values, false), XP_OK);
    // The array getter appends: the 9 that was there stays in front. A caller that reuses a vector
    // has to clear it first.
    EXPECT_EQ(values, (std::vector<uint32_t>{9, 1, 2, 60000}));
    EXPECT_EQ(xpGetShortOrLongArray(&ifd, 3, values, false), XP_E_TAG_MISSING);
}

// --- Adobe RGB to sRGB ---------------------------------------------------------------------

TEST(AdobeRgbTest, TablesUseTheAdobeGammaAndTheLinearSegment)
{
    const uint16_t* decode = xpAdobeRgbDecodingTable();
    const uint16_t* encode = xpSrgbEncodingTable();
    EXPECT_EQ(decode[0], 0);
    EXPECT_EQ(decode[32768], 14271); // 563/256; 2.2 would give 14263
    EXPECT_EQ(decode[65535], 65535);
    EXPECT_EQ(encode[205], 2649);    // 12.92 x 205, the last linear entry
    // The linear segment of sRGB ends at 0.0031308 of full scale, about 205.2 here. Prolonged to
    // 206 it would give 12.92 x 206 = 2661.5 and round to 2662, so this entry tells the two
    // branches apart.
    EXPECT_EQ(encode[206], 2661);    // the curve takes over
    EXPECT_EQ(encode[65535], 65535);
}

TEST(AdobeRgbTest, ConvertsPixelsInPlace)
{
    XpPixmapBgra pixmap;
    ASSERT_EQ(pixmap.Allocate(3, 1), XP_OK);
    // The row pointer is taken before the conversion and read after it, which relies on the pixels
    // staying where they are.
    XpPixelBGRA<uint8_t>* p = pixmap.GetPixelRow(0);
    p[0] = bgra(255, 255, 255, 10);
    p[1] = bgra(0, 0, 0, 20);
    p[2] = bgra(0, 255, 0, 30); // saturated Adobe RGB green
    // White and black map to themselves. Full Adobe RGB green lies outside sRGB: its red and blue
    // come out negative and are clamped to 0. The three different alpha values must pass through
    // untouched.
    xpConvertBgraColorsInPlace(pixmap);
    EXPECT_EQ(p[0].red, 255);
    EXPECT_EQ(p[0].green, 255);
    EXPECT_EQ(p[0].blue, 255);
    EXPECT_EQ(p[1].red, 0);
    EXPECT_EQ(p[1].green, 0);
    EXPECT_EQ(p[1].blue, 0);
    EXPECT_EQ(p[2].red, 0);
    EXPECT_EQ(p[2].green, 255);
    EXPECT_EQ(p[2].blue, 0);
    EXPECT_EQ(p[0].alpha, 10);
    EXPECT_EQ(p[1].alpha, 20);
    EXPECT_EQ(p[2].alpha, 30);
}

} // namespace xp_image_io_test
