/*
 * Builds JPEG files in memory with known pixels, EXIF data and ICC segments, runs them through
 * XpImageIoJpeg and compares sizes, pixels, tags and result codes with values worked out by hand.
 * The helpers at the top form one path: a recipe or TIFF builder gives bytes, Stream turns them
 * into something readable, and write() and readTags() close the loop for the writer. Many tests
 * reuse one reader object, whose last error, orientation and Adobe RGB flag describe its latest
 * call, so those checks have to follow the call they belong to. The last test works on files in a
 * temporary directory instead of memory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/XpMemoryFile.h"
#include "fixtures/JpegMaker.h"
#include "fixtures/Orientations.h"
#include "fixtures/TiffBuilder.h"
#include "fixtures/TiffSamples.h"
#include "fixtures/XpTempDir.h"
#include "imaging/XpImageIoJpeg.h"
#include "imaging/XpTiffTagManager.h"

namespace xp_jpeg_test {

namespace fs = std::filesystem;
using xpfixtures::Flat;
using xpfixtures::JpegRecipe;
using xpfixtures::MakeJpeg;
using xpfixtures::TiffBuilder;
using xpfixtures::TiffEntry;

namespace {

using Bytes = std::vector<uint8_t>;
// The writer refuses to work without a software name, so the tests that write pass this one; it
// comes back in tags 272 and 305.
const XpString kSoftware = XpString::FromUtf8("Developer 1.0");

// A read-only view of bytes as a stream.
struct Stream {
    // The cast is needed because XpMemoryFile takes a mutable pointer. The vector has to outlive
    // the stream, so callers pass a named vector, an element of a table or an entry of the cache
    // in large(), not a temporary.
    explicit Stream(const Bytes& bytes) : file(const_cast<uint8_t*>(bytes.data()), bytes.size(), false) {}
    XpMemoryFile file;
};

// The data of an APP1 "Exif" segment: "Exif" 00 00 and a TIFF structure.
TiffBuilder exifBuilder()
{
    // TIFF offsets count from the byte after this six byte prefix. A test that derives an offset
    // from the size of the finished block therefore subtracts 6.
    return TiffBuilder(false, {'E', 'x', 'i', 'f', 0, 0});
}

// IFD0 with the orientation → EXIF IFD with the colour space.
Bytes exifData(uint16_t orientation, uint16_t colorSpace = 1)
{
    TiffBuilder b = exifBuilder();
    b.Header();
    // The EXIF IFD is laid down before IFD0, because IFD0 stores its offset in tag 34665 and that
    // offset is known only once the IFD has been placed.
    const uint32_t exif = b.Ifd({b.Short(40961, {colorSpace})});
    b.SetIfd0(b.Ifd({b.Short(274, {orientation}), b.Long(34665, {exif})}));
    return b.Bytes();
}

// Makes a JPEG from size, segments and pixel function, leaving the recipe's other settings at
// their defaults. The check is an EXPECT because an ASSERT cannot be used in a function that
// returns a value; after a failure the caller gets an empty vector.
Bytes jpeg(int width, int height, std::vector<xpfixtures::JpegSegment> segments = {},
           std::function<void(int, int, uint8_t[3])> pixel = {})
{
    JpegRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.segments = std::move(segments);
    recipe.pixel = std::move(pixel);
    Bytes bytes = MakeJpeg(recipe);
    EXPECT_FALSE(bytes.empty());
    return bytes;
}

// Large flat images are quick to make; made once.
const Bytes& large(int width, int height)
{
    // A std::map does not move its nodes, so a reference handed out earlier stays valid when
    // another size is added. Tests rely on this, as they keep streams open on the returned bytes.
    static std::map<std::pair<int, int>, Bytes> made;
    Bytes& bytes = made[{width, height}];
    // Looking up a new size inserts an empty vector, so empty means not made yet. If MakeJpeg
    // failed, the next call for that size tries again.
    if (bytes.empty()) {
        JpegRecipe recipe;
        recipe.width = width;
        recipe.height = height;
        recipe.gray = true;
        recipe.quality = 50;
        recipe.pixel = Flat(200, 200, 200);
        bytes = MakeJpeg(recipe);
    }
    return bytes;
}

// The EXIF data with IFD1 pointing at the thumbnail that follows the
// structure. offset and length replace the true values when not ~0.
Bytes exifWithThumbnail(const Bytes& thumbnail, uint16_t orientation = 1, uint32_t offset = ~0u,
                        uint32_t length = ~0u, bool withOffset = true)
{
    // Steps backwards through the links: IFD1 must exist before IFD0 can point to it, and the
    // thumbnail goes last, so its offset is patched in afterwards. The offset and length arguments
    // let a test state false values while the thumbnail itself stays in place.
    TiffBuilder b = exifBuilder();
    b.Header();
    // Entries are kept in rising tag order, as TIFF demands: 259 (compression, 6 for JPEG), 513
    // (thumbnail offset), 514 (thumbnail length). The patch below depends on 513 being the second
    // entry.
    std::vector<TiffEntry> entries = {b.Short(259, {6})};
    if (withOffset)
        entries.push_back(b.Long(513, {0}));
    entries.push_back(b.Long(514, {length != ~0u ? length : uint32_t(thumbnail.size())}));
    const uint32_t ifd1 = b.Ifd(entries);
    b.SetIfd0(b.Ifd({b.Short(274, {orientation})}, ifd1));
    const uint32_t at = b.Put(thumbnail);
    // Index 1 is tag 513 only if that entry was added. Without it index 1 would be the length in
    // tag 514, and the patch would overwrite that.
    if (withOffset)
        b.Patch32(TiffBuilder::ValueField(ifd1, 1), offset != ~0u ? offset : at);
    return b.Bytes();
}

// A 160 x 120 thumbnail made as the camera does for a 3:2 image: white
// picture on rows 7 to 112, black above and below.
Bytes letterboxedThumbnail()
{
    // A 3:2 picture 160 wide is 160 * 2 / 3 = 106 rows high, rounded down. Rows 7 to 112 are those
    // 106 rows, which leaves 7 black rows above and 7 below in the 120.
    return jpeg(160, 120, {}, [](int, int y, uint8_t rgb[3]) {
        const uint8_t v = y >= 7 && y <= 112 ? 255 : 0;
        rgb[0] = rgb[1] = rgb[2] = v;
    });
}

// Left half red, right half blue.
void halves(int x, int, uint8_t rgb[3])
{
    // The edge is fixed at column 32, so the halves are equal only in a picture 64 wide. In the
    // 203 wide picture red covers just the first 32 columns, which is 4 columns at one eighth.
    rgb[0] = x < 32 ? 255 : 0;
    rgb[1] = 0;
    rgb[2] = x < 32 ? 0 : 255;
}

// The limits 200 and 60 leave room for the loss of JPEG coding and for colour bleeding near an
// edge, yet still tell red from blue, green, white and grey.
bool isRed(const XpPixelBGRA<uint8_t>& p)
{
    return p.red > 200 && p.blue < 60 && p.green < 60;
}
bool isBlue(const XpPixelBGRA<uint8_t>& p)
{
    return p.blue > 200 && p.red < 60 && p.green < 60;
}

// An RGB pixmap: four flat quadrants (red, green / blue, white).
std::unique_ptr<XpPixmapRgb8> quadrants(int32_t width, int32_t height)
{
    auto pixmap = std::make_unique<XpPixmapRgb8>();
    EXPECT_EQ(pixmap->Allocate(width, height), XP_OK);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // Integer division puts the edge at width / 2 and height / 2: in a 100 x 80 pixmap the
            // right half starts at column 50 and the lower half at row 40. The crop test below
            // counts on these places.
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            XpPixelRGB<uint8_t>& p = pixmap->GetPixelRow(y)[x];
            p.red = !bottom ? (right ? 0 : 255) : (right ? 255 : 0);
            p.green = !bottom ? (right ? 255 : 0) : (right ? 255 : 0);
            p.blue = !bottom ? 0 : 255;
        }
    }
    return pixmap;
}

XpSharedPtr<XpTiffTagManager> loadTags(const Bytes& tiff)
{
    XpSharedPtr<XpTiffTagManager> tags(new XpTiffTagManager);
    XpMemoryFile file(const_cast<uint8_t*>(tiff.data()), tiff.size(), false);
    // A failed load is reported here, but the caller still receives the manager, so tests assert
    // on the IFD they need before using it.
    EXPECT_TRUE(tags->Load(file, XP_TIFF_READ_MAKER_NOTE_IF_HEADER));
    return tags;
}

// IFD0 and an EXIF IFD built in memory, shaped by the caller.
XpSharedPtr<XpTiffTagManager> makeTags(const std::function<void(XpTiffTagIFD& ifd0, XpTiffTagIFD& exif)>& shape)
{
    // The tree is built from the root down: Create() first, then IFD0 under the root, then the
    // EXIF IFD inside tag 34665. The shape function runs last, when both IFDs are in place, and
    // gets the EXIF IFD by looking it up through IFD0 as a reader would.
    XpSharedPtr<XpTiffTagManager> tags(new XpTiffTagManager);
    tags->Create();
    tags->Root()->AddIfd(new XpTiffTagIFD);
    XpTiffTagIFD& ifd0 = *tags->IfdAt(0);
    auto* holder = new XpTiffTagDataIFD(34665);
    holder->AddIfd(new XpTiffTagIFD);
    ifd0.SetTag(holder);
    shape(ifd0, *ifd0.GetSubIfd(34665));
    return tags;
}

// The JPEG written by WriteImage with the given arguments, and its result.
struct Written {
    XpResult result = XP_OK;
    Bytes bytes;
};

// Runs WriteImage into a memory file and copies out what was written. The default crop, all zeros,
// stands for the whole pixmap, and empty tags make the writer build its EXIF data from nothing.
// The result is returned rather than checked, since several tests expect a failure.
Written write(XpImageIoJpeg& io, const XpPixmapRgb8& pixmap, const XpSharedPtr<XpTiffTagManager>& tags = {},
              XpRect crop = {}, int32_t rotation = 0, XpAbstractFile* icc = nullptr,
              XpImageIoProgressCallback* progress = nullptr, bool removeDisplaySize = false)
{
    XpMemoryFile out;
    out.Open(XP_FILE_READ_WRITE, 0);
    Written w;
    w.result = io.WriteImage(pixmap, tags, out, progress, crop, rotation, icc, removeDisplaySize);
    const auto* data = static_cast<const uint8_t*>(out.GetBuffer());
    // Without a buffer there is nothing to copy and bytes stays empty. The copy also frees the
    // caller from the memory file, which ends with this function.
    if (data)
        w.bytes.assign(data, data + out.GetSize());
    return w;
}

// Reads with a default object, which has no software name: that name is required for writing, not
// for reading. The pointer is empty if the file has no EXIF block.
XpSharedPtr<XpTiffTagManager> readTags(const Bytes& file)
{
    Stream s(file);
    XpImageIoJpeg io;
    return io.ReadTagManagerFromStream(s.file, 0);
}

// Returns the first segment with this marker, or null. The pointer leads into the caller's vector,
// so the list has to be kept in a variable while the result is in use.
const xpfixtures::JpegSegmentView* findSegment(const std::vector<xpfixtures::JpegSegmentView>& segments,
                                                uint8_t marker)
{
    for (const auto& s : segments)
        if (s.marker == marker)
            return &s;
    return nullptr;
}

// Puts the value together byte by byte, so the address needs no alignment and the host's byte
// order does not matter. The casts come before the shifts because a byte of 128 or more shifted by
// 24 would overflow an int.
uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Watches the reductions asked of the decoder and what it answered.
class WatchedJpegIo : public XpImageIoJpeg {
public:
    // ReadImageScaledFromStream goes through this virtual method, which is how the test sees the
    // reduction it picked. The call is passed on unchanged and the answer recorded, with a size of
    // zero if the decode failed.
    std::unique_ptr<XpPixmapBgra> ReadImageReduced(XpAbstractFile& stream, int64_t offset, int32_t reduction,
                                                   XpImageIoProgressCallback* progress, bool convertColors,
                                                   bool applyOrientation) override
    {
        std::unique_ptr<XpPixmapBgra> pixmap =
            XpImageIoJpeg::ReadImageReduced(stream, offset, reduction, progress, convertColors, applyOrientation);
        reduction_ = reduction;
        decoded_ = pixmap.get();
        decodedSize_ = pixmap ? XpSize(pixmap->GetWidth(), pixmap->GetHeight()) : XpSize();
        return pixmap;
    }
    int32_t reduction_ = 0;
    // Kept for comparing addresses: if the scaled read returns this very pixmap, no resampling
    // took place. The caller owns the pixmap and may have released it, so the pointer must not be
    // followed.
    const XpPixmapBgra* decoded_ = nullptr;
    XpSize decodedSize_;
};

struct RecordingProgress : XpImageIoProgressCallback {
    // The call is counted before the limit is tested, so cancelAfter = 2 answers 0 to the first
    // call and 1 to the second and later ones. A result other than 0 asks for a stop; the default
    // limit is too high to be reached.
    int32_t Progress(int32_t percent) override
    {
        calls.push_back(percent);
        return calls.size() >= cancelAfter ? 1 : 0;
    }
    std::vector<int32_t> calls;
    size_t cancelAfter = SIZE_MAX;
};

} // namespace

// --- Decoding ---------------------------------------------------------------------------

TEST(JpegReadTest, ReducedReadsUseTheDecodersScaling)
{
    XpImageIoJpeg io;
    // Sizes are rounded up: 4001 / 8 = 500.125 gives 501 and 3001 / 8 = 375.125 gives 376. The
    // even sizes show that nothing is added when the division comes out exact.
    const struct {
        int width, height, reduction;
        XpSize expected;
    } cases[] = {
        {4000, 3000, 8, {500, 375}}, {4001, 3001, 8, {501, 376}}, {4001, 3001, 2, {2001, 1501}},
        {4000, 3000, 4, {1000, 750}}, {37, 21, 1, {37, 21}},
    };
    for (const auto& c : cases) {
        Stream s(large(c.width, c.height));
        std::unique_ptr<XpPixmapBgra> image = io.ReadImageReduced(s.file, 0, c.reduction, nullptr, false, false);
        ASSERT_TRUE(image) << c.width << " " << c.reduction;
        EXPECT_EQ(XpSize(image->GetWidth(), image->GetHeight()), c.expected);
        EXPECT_EQ(io.GetLastError(), XP_OK);
        // The last pixel of the last row is the one that goes wrong first if the partly filled
        // blocks at the right and bottom edges are handled badly.
        const XpPixelBGRA<uint8_t>& p = image->GetPixelRow(image->GetHeight() - 1)[image->GetWidth() - 1];
        EXPECT_NEAR(p.red, 200, 2);
        EXPECT_EQ(p.red, p.blue);
        EXPECT_EQ(p.alpha, 255);
    }
    Stream s(large(37, 21));
    // Accepted reductions are 1, 2, 4 and 8. The 3 lies between valid values and is still refused,
    // so a mere range test would not be enough.
    for (int32_t bad : {0, 3, 16, -1}) {
        EXPECT_FALSE(io.ReadImageReduced(s.file, 0, bad, nullptr, false, false));
        EXPECT_EQ(io.GetLastError(), XP_E_INVALID_ARG);
    }
}

// Eighths of the frame: the smallest size that covers what is shown, the
// largest within a pixel budget, and decodes at any of them.
TEST(JpegReadTest, EighthsCoverTheShownSizeAndKeepWithinABudget)
{
    // Both sides have to reach the cover. For 6000 x 4000 and a cover of 2560 x 2560, 5/8 gives
    // 3750 x 2500, still 60 rows short, so the answer is 6. In the last row rounding down would
    // give 500 x 375 at 1/8 and force 2/8.
    const struct {
        XpSize image, cover;
        int32_t eighths;
    } covering[] = {
        {{16000, 16000}, {1920, 1080}, 1},  // 2000 x 2000 covers it
        {{16000, 12000}, {2560, 1600}, 2},  // 4000 x 3000; 1/8 gives 2000 wide
        {{6000, 4000}, {2560, 2560}, 6},    // the height decides: 4/8 gives 2000, 6/8 3000
        {{4000, 3000}, {4000, 3000}, 8},    // the full size only
        {{4000, 3000}, {9000, 9000}, 8},    // nothing covers: the full size
        {{4000, 3000}, {0, 0}, 8},          // no cover: the full size
        {{4001, 3001}, {501, 376}, 1},      // rounded up, as the decoder does
    };
    for (const auto& c : covering) {
        const int32_t eighths = xpJpegCoveringEighths(c.image, c.cover);
        const XpSize decoded = xpJpegScaledSize(c.image, eighths);
        // At 8 the picture may be smaller than the cover, or there may be no cover, so these two
        // checks apply below 8. They test the definition itself: this size covers, the next
        // smaller one does not.
        if (c.cover.x > 0 && eighths < 8) {
            EXPECT_GE(decoded.x, c.cover.x);
            EXPECT_GE(decoded.y, c.cover.y);
            const XpSize smaller = xpJpegScaledSize(c.image, eighths - 1);
            // With eighths at 1 no smaller scale exists; the size computed from 0 is then ignored
            // because the first condition already holds.
            EXPECT_TRUE(eighths == 1 || smaller.x < c.cover.x || smaller.y < c.cover.y);
        }
        EXPECT_EQ(eighths, c.eighths) << c.image.x << " " << c.cover.x;
    }
    // The budget is 48 million pixels. 3/8 of 16000 is 6000, or 36 million, while 4/8 gives 64
    // million. For 20000, 2/8 gives 25 million and 3/8 already 56.25 million. A 6000 x 4000
    // picture has 24 million and stays whole.
    EXPECT_EQ(xpJpegEighthsWithin({16000, 16000}, 48'000'000), 3);  // 6000 x 6000
    EXPECT_EQ(xpJpegEighthsWithin({20000, 20000}, 48'000'000), 2);  // 5000 x 5000
    EXPECT_EQ(xpJpegEighthsWithin({6000, 4000}, 48'000'000), 8);
    EXPECT_EQ(xpJpegEighthsWithin({100000, 100000}, 1000), 1);      // never below an eighth

    // Every eighth decodes at the size it promises, the picture's colours
    // kept; the BGRA read and the row sink agree.
    XpImageIoJpeg io;
    // Neither side divides by 8, so most scales involve rounding: at 1/8 the picture is 26 x 15,
    // from 25.375 and 14.625.
    const Bytes picture = jpeg(203, 117, {}, halves);
    // A row sink that rebuilds the picture and checks the order of delivery on the way. Begin
    // states the size and has to come first, as it sizes the buffer; Rows then has to bring the
    // rows from top to bottom without gaps or repeats.
    class Collected final : public XpJpegRowSink {
    public:
        XpResult Begin(int32_t w, int32_t h) override
        {
            width = w;
            height = h;
            pixels.assign(size_t(w) * size_t(h) * 3, 0);
            return XP_OK;
        }
        XpResult Rows(int32_t first, int32_t count, const uint8_t* rows, size_t stride) override
        {
            // The next field holds the first row not yet delivered. A batch that skips or repeats
            // rows, is empty, or has a stride too short for a row of RGB is answered with an
            // error, which makes the ReadRgbRows check fail.
            if (first != next || count <= 0 || stride < size_t(width) * 3)
                return XP_E_FAIL;
            // Rows are copied one at a time because the stride may be larger than width * 3; the
            // buffer here has no padding.
            for (int32_t i = 0; i < count; ++i)
                std::copy(rows + size_t(i) * stride, rows + size_t(i) * stride + size_t(width) * 3,
                          pixels.begin() + ptrdiff_t(size_t(first + i) * size_t(width) * 3));
            next = first + count;
            // The count rises before the comparison, so failAt = 2 refuses the second batch. The
            // default of -1 is not reached by a count that starts at 0 and goes up.
            return ++calls == failAt ? XP_E_FILE_CANCELLED : XP_OK;
        }
        int32_t width = 0, height = 0, next = 0, calls = 0, failAt = -1;
        std::vector<uint8_t> pixels;
    };
    for (int32_t eighths = 1; eighths <= 8; ++eighths) {
        SCOPED_TRACE(eighths);
        const XpSize expected = xpJpegScaledSize({203, 117}, eighths);
        Stream a(picture);
        std::unique_ptr<XpPixmapBgra> image = io.ReadImageEighths(a.file, 0, eighths, nullptr);
        ASSERT_TRUE(image);
        EXPECT_EQ(XpSize(image->GetWidth(), image->GetHeight()), expected);
        Stream b(picture);
        Collected rows;
        ASSERT_EQ(io.ReadRgbRows(b.file, 0, nullptr, eighths, rows), XP_OK);
        ASSERT_EQ(XpSize(rows.width, rows.height), expected);
        // After the last batch next equals the height, which proves that no rows are missing at
        // the bottom; the size from Begin alone would not show that.
        EXPECT_EQ(rows.next, expected.y);
        for (int32_t y = 0; y < expected.y; y += 7) {
            for (int32_t x = 0; x < expected.x; x += 5) {
                const XpPixelBGRA<uint8_t>& p = image->GetPixelRow(y)[x];
                // The collected rows are packed RGB, three bytes a pixel. At 1/8 the width is 26,
                // so pixel (5, 7) starts at (7 * 26 + 5) * 3 = 561. Testing each 5th column and
                // 7th row keeps the number of checks small.
                const uint8_t* q = &rows.pixels[(size_t(y) * size_t(expected.x) + size_t(x)) * 3];
                EXPECT_EQ(p.red, q[0]);
                EXPECT_EQ(p.green, q[1]);
                EXPECT_EQ(p.blue, q[2]);
            }
        }
        // Far from the edge between the halves: red on the left, blue on the right.
        EXPECT_TRUE(isRed(image->GetPixelRow(expected.y / 2)[0]));
        EXPECT_TRUE(isBlue(image->GetPixelRow(expected.y / 2)[expected.x - 1]));
    }
    // A sink's refusal ends the decode with its answer; bad eighths are refused.
    Stream c(large(640, 480));
    Collected refusing;
    refusing.failAt = 2;
    EXPECT_EQ(io.ReadRgbRows(c.file, 0, nullptr, 8, refusing), XP_E_FILE_CANCELLED);
    // Exactly two calls: the decoder delivers nothing more after the refusal, and it passes on the
    // sink's own code instead of replacing it.
    EXPECT_EQ(refusing.calls, 2);
    for (int32_t bad : {0, 9, -8}) {
        Collected unused;
        EXPECT_EQ(io.ReadRgbRows(c.file, 0, nullptr, bad, unused), XP_E_INVALID_ARG);
        EXPECT_FALSE(io.ReadImageEighths(c.file, 0, bad, nullptr));
    }
    // Not a JPEG: no row reaches the sink.
    const Bytes notJpeg = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 0};
    Stream d(notJpeg);
    Collected none;
    EXPECT_EQ(io.ReadRgbRows(d.file, 0, nullptr, 4, none), XP_E_NOT_THIS_FORMAT);
    // The width would be set by Begin, so 0 shows that not even the size is announced before the
    // data has been recognised.
    EXPECT_EQ(none.width, 0);
}

TEST(JpegReadTest, ScaledReadDecodesAtAPowerOfTwoFirst)
{
    Stream s(large(4000, 3000));
    WatchedJpegIo io;
    // Both ratios are 25 (4000 / 160 and 3000 / 120), above the largest reduction, so the decoder
    // works at 1/8. The resulting 500 x 375 is then resampled to 160 x 120.
    std::unique_ptr<XpPixmapBgra> thumb = io.ReadImageScaledFromStream(s.file, 0, 160, 120, nullptr, true, true);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(io.reduction_, 8);
    EXPECT_EQ(io.decodedSize_, XpSize(500, 375));
    EXPECT_EQ(XpSize(thumb->GetWidth(), thumb->GetHeight()), XpSize(160, 120));

    // Ratios 4 and 3: decoded at 1/4, which fits already and is not resampled.
    std::unique_ptr<XpPixmapBgra> fitted = io.ReadImageScaledFromStream(s.file, 0, 1000, 1000, nullptr, true, true);
    ASSERT_TRUE(fitted);
    EXPECT_EQ(io.reduction_, 4);
    EXPECT_EQ(fitted.get(), io.decoded_);
    EXPECT_EQ(XpSize(fitted->GetWidth(), fitted->GetHeight()), XpSize(1000, 750));

    EXPECT_FALSE(io.ReadImageScaledFromStream(s.file, 0, 160, 0, nullptr, true, true));
    EXPECT_EQ(io.GetLastError(), XP_E_INVALID_ARG);
}

// A region read gives the same pixels as the whole picture at that scale,
// for colour and progressive files, and refuses what lies outside.
TEST(JpegReadTest, RegionsMatchTheWholeDecode)
{
    XpImageIoJpeg io;
    // Strong changes from pixel to pixel and a checker of 9 x 5 cells make a shift by a single row
    // or column visible, which a flat or smooth picture would hide.
    auto busy = [](int x, int y, uint8_t rgb[3]) {
        rgb[0] = uint8_t(x * 7 + y);
        rgb[1] = uint8_t(y * 5);
        rgb[2] = ((x / 9 + y / 5) & 1) ? 220 : 30;
    };
    // Asked for upright: a turned file gives the part of its upright
    // picture, read from wherever the file stores it.
    struct Case {
        bool progressive;
        uint16_t orientation;
    };
    const Case cases[] = {{false, 1}, {true, 1}, {false, 2}, {false, 3}, {false, 4},
                          {false, 5}, {false, 6}, {true, 6},  {false, 7}, {false, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "progressive " << c.progressive << ", orientation " << c.orientation);
        JpegRecipe recipe;
        recipe.width = 203;
        recipe.height = 131;
        recipe.progressive = c.progressive;
        recipe.pixel = busy;
        // The upright files carry no EXIF segment at all. That is why the reader reports
        // orientation 0 for them further down, not 1.
        if (c.orientation != 1)
            recipe.segments = {{0xE1, exifData(c.orientation)}};
        const Bytes file = MakeJpeg(recipe);
        Stream s(file);
        const std::unique_ptr<XpPixmapBgra> whole = io.ReadImageEighths(s.file, 0, 8, nullptr);
        ASSERT_TRUE(whole);
        const int32_t width = whole->GetWidth(), height = whole->GetHeight();
        // Orientations 5 to 8 swap the sides, so the upright picture is 131 wide instead of 203.
        // The regions are given in this upright picture and must be built from its size.
        ASSERT_EQ(width, c.orientation >= 5 ? 131 : 203);
        // Left, top, right, bottom, the last two exclusive. The first region starts inside a block
        // in both directions, the second is the whole picture, the third ends in the lower right
        // corner. The last runs 197 columns past the right edge and is cut to 13 x 4.
        const XpRect regions[] = {{37, 21, 120, 77},
                                  {0, 0, width, height},
                                  {width - 53, height - 31, width, height},
                                  {width - 13, 5, width + 197, 9}};
        for (const XpRect& r : regions) {
            SCOPED_TRACE(r.left);
            const std::unique_ptr<XpPixmapBgra> part = io.ReadRegion(s.file, 0, r, 8);
            ASSERT_TRUE(part);
            EXPECT_EQ(io.GetOrientation(), c.orientation == 1 ? 0 : c.orientation);
            const int32_t w = std::min(r.right, width) - r.left;
            ASSERT_EQ(XpSize(part->GetWidth(), part->GetHeight()), XpSize(w, r.Height()));
            // The largest difference over all bytes is collected and checked once per region,
            // which avoids thousands of messages. It has to be 0: the region must equal the whole
            // decode exactly, not just look alike.
            int worst = 0;
            for (int32_t y = 0; y < part->GetHeight(); ++y) {
                const uint8_t* a = reinterpret_cast<const uint8_t*>(part->GetPixelRow(y));
                const uint8_t* b = reinterpret_cast<const uint8_t*>(&whole->GetPixelRow(r.top + y)[r.left]);
                for (int32_t i = 0; i < w * 4; ++i)
                    worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
            }
            EXPECT_LE(worst, 0);
        }
        // At a reduced scale the region lies in the reduced picture.
        const std::unique_ptr<XpPixmapBgra> half = io.ReadRegion(s.file, 0, XpRect(10, 10, 60, 40), 4);
        ASSERT_TRUE(half);
        EXPECT_EQ(XpSize(half->GetWidth(), half->GetHeight()), XpSize(50, 30));
    }
    const Bytes small = jpeg(64, 32);
    Stream s(small);
    // An empty width, a region starting exactly at the right edge and a negative left side. A
    // region that merely extends past the right edge is cut instead, as tested above, so the
    // starting corner is what matters here.
    for (const XpRect& bad : {XpRect(0, 0, 0, 10), XpRect(64, 0, 70, 10), XpRect(-1, 0, 10, 10)}) {
        EXPECT_FALSE(io.ReadRegion(s.file, 0, bad, 8));
        EXPECT_EQ(io.GetLastError(), XP_E_INVALID_ARG);
    }
    EXPECT_FALSE(io.ReadRegion(s.file, 0, XpRect(0, 0, 8, 8), 9));
    // A file cut short: refused early on, grey below the cut later.
    const Bytes& flat = large(512, 512);
    // Either outcome is accepted for a cut file, but it has to be consistent: a region that is
    // returned has the full 200 x 100, and a refusal leaves an error code behind.
    for (size_t keep : {size_t(300), flat.size() * 3 / 4}) {
        Bytes cut(flat.begin(), flat.begin() + std::ptrdiff_t(keep));
        Stream c(cut);
        const std::unique_ptr<XpPixmapBgra> part = io.ReadRegion(c.file, 0, XpRect(100, 400, 300, 500), 8);
        if (part)
            EXPECT_EQ(XpSize(part->GetWidth(), part->GetHeight()), XpSize(200, 100));
        else
            EXPECT_NE(io.GetLastError(), XP_OK);
    }
}

namespace {

// A stream that raises a flag once a given number of bytes were read from
// it, as a viewer that gives up on a decode half-way.
class CancellingStream : public XpMemoryFile {
public:
    // Keeps a reference to the flag, so the flag must be declared before the stream and live
    // longer. The byte vector must stay alive as well.
    CancellingStream(const Bytes& bytes, uint64_t after, std::atomic<bool>& flag)
        : XpMemoryFile(const_cast<uint8_t*>(bytes.data()), bytes.size(), false), m_after(after), m_flag(flag)
    {
    }
    XpResult Read(void* buffer, uint64_t count, uint64_t* countRead) override
    {
        const XpResult r = XpMemoryFile::Read(buffer, count, countRead);
        // Counts bytes delivered through Read, so a part read twice counts twice and a seek adds
        // nothing. A caller that passes no countRead is not counted.
        m_read += countRead ? *countRead : 0;
        // The flag goes up after the data has been handed over, so the decoder gets its bytes and
        // notices the request later. With a limit of 0 the very first read raises it.
        if (m_read >= m_after)
            m_flag = true;
        return r;
    }
    uint64_t bytesRead() const { return m_read; }

private:
    const uint64_t m_after;
    std::atomic<bool>& m_flag;
    uint64_t m_read = 0;
};

} // namespace

// A region's decode stops between batches of rows once told to: what was
// read so far is dropped and the rest of the file is never read.
TEST(JpegReadTest, RegionDecodeStopsWhenCancelled)
{
    JpegRecipe recipe;
    recipe.width = 1024;
    recipe.height = 1024;
    // Varied colours keep the file large for its size, so a third and two thirds of it fall well
    // inside the image data and leave enough unread for the check on bytesRead.
    recipe.pixel = [](int x, int y, uint8_t rgb[3]) {
        rgb[0] = uint8_t(x ^ y);
        rgb[1] = uint8_t(x * 3);
        rgb[2] = uint8_t(y * 5);
    };
    const Bytes bytes = MakeJpeg(recipe);
    ASSERT_FALSE(bytes.empty());
    XpImageIoJpeg io;
    for (uint64_t after : {uint64_t(0), uint64_t(bytes.size() / 3), uint64_t(bytes.size() * 2 / 3)}) {
        SCOPED_TRACE(after);
        std::atomic<bool> cancel{false};
        CancellingStream stream(bytes, after, cancel);
        EXPECT_FALSE(io.ReadRegion(stream, 0, XpRect(0, 0, 1024, 1024), 8, &cancel));
        EXPECT_EQ(io.GetLastError(), XP_E_IMAGE_CANCELLED);
        EXPECT_LT(stream.bytesRead(), bytes.size()) << "the decode went on to the end";
        // Below the rows read, in the part the decode skips to.
        std::atomic<bool> again{false};
        CancellingStream late(bytes, after, again);
        // The region starts at row 900, so the decoder first passes over the rows above it. The
        // flag has to be looked at during that stretch too, not just while rows are being kept.
        EXPECT_FALSE(io.ReadRegion(late, 0, XpRect(0, 900, 64, 1024), 8, &again));
        EXPECT_EQ(io.GetLastError(), XP_E_IMAGE_CANCELLED);
    }
    // Never raised: the whole region.
    std::atomic<bool> never{false};
    Stream plain(bytes);
    const std::unique_ptr<XpPixmapBgra> all = io.ReadRegion(plain.file, 0, XpRect(0, 0, 1024, 1024), 8, &never);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->GetHeight(), 1024);
}

TEST(JpegReadTest, ExifOrientationTurnsTheImageAlways)
{
    XpImageIoJpeg io;
    const Bytes turned = jpeg(64, 32, {{0xE1, exifData(6)}}, halves);
    Stream s(turned);
    // Both switches are off, including applyOrientation, and the picture still comes back turned.
    // Orientation 6 means a quarter turn clockwise for display, so 64 x 32 becomes 32 x 64.
    std::unique_ptr<XpPixmapBgra> image = io.ReadImageReduced(s.file, 0, 1, nullptr, false, false);
    ASSERT_TRUE(image);
    ASSERT_EQ(XpSize(image->GetWidth(), image->GetHeight()), XpSize(32, 64));
    // Turned clockwise: the left (red) half is on top.
    EXPECT_TRUE(isRed(image->GetPixelRow(4)[16]));
    EXPECT_TRUE(isBlue(image->GetPixelRow(60)[16]));
    EXPECT_EQ(io.GetOrientation(), 6);

    XpSize size;
    // The two size queries differ on purpose: the first gives the size as shown, matching what the
    // reader returns, the second the size in the frame header before turning.
    ASSERT_EQ(io.GetImageSizeFromStream(s.file, 0, size), XP_OK);
    EXPECT_EQ(size, XpSize(32, 64));
    ASSERT_EQ(io.GetStoredImageSizeFromStream(s.file, 0, size), XP_OK);
    EXPECT_EQ(size, XpSize(64, 32));

}

// One picture (red, blue / green, white quadrants, 64 x 32) stored in each
// of the eight orientations reads back upright, at the size GetImageSize
// reports.
TEST(JpegReadTest, EveryOrientationReadsBackUpright)
{
    // Gives the colour at a place in the upright picture. The index adds 2 for the lower half and
    // 1 for the right half, so (56, 24) is entry 3, white.
    const auto quadrant = [](int32_t x, int32_t y, uint8_t rgb[3]) {
        static constexpr uint8_t kColours[4][3] = {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {255, 255, 255}};
        std::memcpy(rgb, kColours[(y >= 16 ? 2 : 0) + (x >= 32 ? 1 : 0)], 3);
    };
    XpImageIoJpeg io;
    for (uint16_t orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        // For orientations 5 to 8 the file has to be stored as 32 x 64 so that it is shown as 64 x
        // 32.
        const bool swapped = orientation >= 5;
        const int32_t width = swapped ? 32 : 64;
        const int32_t height = swapped ? 64 : 32;
        const Bytes file = jpeg(width, height, {{0xE1, exifData(orientation)}}, [&](int x, int y, uint8_t rgb[3]) {
            // The stored picture is made by asking where each stored pixel will be shown and
            // taking the colour from there. If the reader turns it correctly, the result is the
            // same for all eight orientations.
            const xpfixtures::ShownPoint p = xpfixtures::StoredToShown(orientation, x, y, width, height);
            quadrant(p.x, p.y, rgb);
        });
        Stream s(file);
        XpSize size;
        ASSERT_EQ(io.GetImageSizeFromStream(s.file, 0, size), XP_OK);
        EXPECT_EQ(size, XpSize(64, 32));
        std::unique_ptr<XpPixmapBgra> image = io.ReadImageReduced(s.file, 0, 1, nullptr, true, true);
        ASSERT_TRUE(image);
        ASSERT_EQ(XpSize(image->GetWidth(), image->GetHeight()), size);
        // One point in each quadrant, at least 8 pixels away from the inner edges, where colour
        // bleeding could exceed the tolerance of 8.
        for (const auto& [x, y] : {std::pair{8, 8}, std::pair{56, 8}, std::pair{8, 24}, std::pair{56, 24}}) {
            uint8_t rgb[3];
            quadrant(x, y, rgb);
            const XpPixelBGRA<uint8_t>& p = image->GetPixelRow(y)[x];
            EXPECT_NEAR(p.red, rgb[0], 8) << x << "," << y;
            EXPECT_NEAR(p.green, rgb[1], 8) << x << "," << y;
            EXPECT_NEAR(p.blue, rgb[2], 8) << x << "," << y;
        }
    }
}

TEST(JpegReadTest, AdobeRgbFilesAreConvertedToSrgb)
{
    auto pixel = [](int x, int, uint8_t rgb[3]) {
        rgb[0] = uint8_t(x * 16);
        rgb[1] = 120;
        rgb[2] = uint8_t(255 - x * 16);
    };
    const Bytes srgb = jpeg(16, 8, {{0xE1, exifData(1, 1)}}, pixel);
    // The same pixels and an EXIF block that differs just in the colour space: 0xFFFF instead of
    // 1. This value alone makes the reader treat the file as Adobe RGB.
    const Bytes adobe = jpeg(16, 8, {{0xE1, exifData(1, 0xFFFF)}}, pixel);
    XpImageIoJpeg io;
    Stream a(srgb);
    Stream b(adobe);
    std::unique_ptr<XpPixmapBgra> plain = io.ReadImageReduced(a.file, 0, 1, nullptr, false, false);
    // The flag describes the latest read, so it is checked before the second file is decoded with
    // the same object.
    EXPECT_FALSE(io.IsAdobeRgbFile());
    std::unique_ptr<XpPixmapBgra> converted = io.ReadImageReduced(b.file, 0, 1, nullptr, false, false);
    EXPECT_TRUE(io.IsAdobeRgbFile());
    ASSERT_TRUE(plain && converted);
    // Both decodes start from identical samples, so converting the plain one by hand must give the
    // reader's output byte for byte. The conversion took place although convertColors was false.
    xpConvertBgraColorsInPlace(*plain);
    ASSERT_EQ(plain->GetSize(), converted->GetSize());
    EXPECT_EQ(std::memcmp(plain->GetData(), converted->GetData(), plain->GetSize()), 0);
}

TEST(JpegReadTest, RgbGreyAndProgressiveStreams)
{
    XpImageIoJpeg io;
    const Bytes colour = jpeg(64, 32, {}, halves);
    Stream c(colour);
    // The last argument is a reduction, not a number of eighths: 2 halves the picture to 32 x 16,
    // with the colour edge at column 16. A 5, which would be valid as eighths, is refused below.
    std::unique_ptr<XpPixmapRgb8> rgb = io.ReadRgbImageReduced(c.file, 0, nullptr, 2);
    ASSERT_TRUE(rgb);
    EXPECT_EQ(XpSize(rgb->GetWidth(), rgb->GetHeight()), XpSize(32, 16));
    EXPECT_GT(rgb->GetPixelRow(8)[2].red, 200);
    EXPECT_GT(rgb->GetPixelRow(8)[30].blue, 200);
    EXPECT_FALSE(io.ReadRgbImageReduced(c.file, 0, nullptr, 5));
    EXPECT_EQ(io.GetLastError(), XP_E_INVALID_ARG);

    JpegRecipe grey;
    grey.width = 24;
    grey.height = 8;
    grey.gray = true;
    grey.progressive = true;
    // The grey level expected is the first component, 90. If the fixture computed a luminance from
    // the three values, it would be about 27.
    grey.pixel = Flat(90, 0, 0);
    const Bytes greyFile = MakeJpeg(grey);
    Stream g(greyFile);
    std::unique_ptr<XpPixmapBgra> image = io.ReadImageReduced(g.file, 0, 1, nullptr, true, true);
    ASSERT_TRUE(image);
    const XpPixelBGRA<uint8_t>& p = image->GetPixelRow(3)[20];
    EXPECT_NEAR(p.red, 90, 2);
    EXPECT_EQ(p.red, p.green);
    EXPECT_EQ(p.red, p.blue);
    EXPECT_EQ(p.alpha, 255);
}

TEST(JpegReadTest, ProgressRisesInStepsOfFive)
{
    Stream s(large(37, 400));
    XpImageIoJpeg io;
    RecordingProgress progress;
    progress.cancelAfter = 1; // a reader ignores the answer
    ASSERT_TRUE(io.ReadImageReduced(s.file, 0, 1, &progress, true, true));
    // Steps of at least 5 that start from 0 and stay below 100 leave room for at most 19 calls.
    // Asking for at least 19 therefore fixes the number exactly, and shows that no step was left
    // out.
    ASSERT_GE(progress.calls.size(), 19u);
    int32_t last = 0;
    for (int32_t percent : progress.calls) {
        EXPECT_GE(percent, last + 5);
        EXPECT_LT(percent, 100);
        last = percent;
    }
}

TEST(JpegReadTest, BrokenStreamsGiveCodes)
{
    XpImageIoJpeg io;
    const Bytes good = jpeg(256, 256);

    // Cut inside the image data: what is there decodes, the rest is grey.
    Bytes cut(good.begin(), good.begin() + ptrdiff_t(good.size() / 2));
    Stream c(cut);
    std::unique_ptr<XpPixmapBgra> image = io.ReadImageReduced(c.file, 0, 1, nullptr, true, true);
    ASSERT_TRUE(image) << io.GetLastError();
    EXPECT_EQ(image->GetHeight(), 256);
    const XpPixelBGRA<uint8_t>& last = image->GetPixelRow(255)[255];
    // Data that is missing leaves the decoder with empty blocks, and an empty block is mid grey,
    // 128. The bottom right pixel is the last to be decoded and so certain to lie behind the cut.
    EXPECT_NEAR(last.red, 128, 2);
    EXPECT_EQ(last.red, last.blue);

    // A segment's length counts its own two bytes, so a length of 0 is impossible and means a
    // wrong format. The APP0 that announces 16 bytes and ends after two is a short file instead,
    // hence the end of file code. The empty file gets that code too.
    const struct {
        const char* what;
        Bytes bytes;
        XpResult expected;
    } cases[] = {
        {"no SOI", {0xFF, 0xD9, 0xFF, 0xDA}, XP_E_NOT_THIS_FORMAT},
        {"not a marker", {0xFF, 0xD8, 0x12, 0x34, 0, 0}, XP_E_NOT_THIS_FORMAT},
        {"zero length", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x00, 0xFF, 0xDA}, XP_E_NOT_THIS_FORMAT},
        {"ends in APP0", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 1, 2}, XP_E_FILE_EOF},
        {"no frame", {0xFF, 0xD8, 0xFF, 0xD9}, XP_E_NOT_THIS_FORMAT},
        {"empty", {}, XP_E_FILE_EOF},
    };
    for (const auto& k : cases) {
        Stream s(k.bytes);
        EXPECT_FALSE(io.ReadImageReduced(s.file, 0, 1, nullptr, true, true)) << k.what;
        EXPECT_EQ(io.GetLastError(), k.expected) << k.what;
        XpSize size;
        // The size query walks the same headers, so it has to fail with the same code as the
        // decode.
        EXPECT_EQ(io.GetStoredImageSizeFromStream(s.file, 0, size), k.expected) << k.what;
    }
}

// Noise: as many bytes as a photograph of its size.
void noise(int x, int y, uint8_t rgb[3])
{
    uint32_t v = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    rgb[0] = uint8_t(v);
    rgb[1] = uint8_t(v >> 8);
    rgb[2] = uint8_t(v >> 16);
}

// Where each scan's data starts (behind its SOS segment).
std::vector<size_t> scanStarts(const Bytes& file)
{
    std::vector<size_t> starts;
    // The search starts behind the SOI marker and stops while the two length bytes are still
    // inside the file. In scan data an 0xFF is followed by a zero or a restart marker, so FF DA
    // does not turn up there by chance.
    for (size_t p = 2; p + 4 <= file.size(); ++p) {
        if (file[p] == 0xFF && file[p + 1] == 0xDA)
            starts.push_back(p + 2 + (size_t(file[p + 2]) << 8 | file[p + 3]));
    }
    return starts;
}

// A small file must not cost gigabytes: the frame is bounded by the data
// behind its header and by a fixed limit before any pixel memory is taken.
TEST(JpegReadTest, FramesLargerThanTheirDataAreRefusedBeforeDecoding)
{
    const Bytes small = jpeg(8, 8);
    ASSERT_LT(small.size(), 1000u);
    // The header is changed to a huge frame while the data stays that of 8 x 8. The second file
    // has too little data as well, yet gets the other code, so the fixed limit is tested before
    // the comparison with the data.
    const struct {
        const char* what;
        Bytes file;
        XpResult expected;
    } cases[] = {
        {"16000 x 16000 in a few hundred bytes", xpfixtures::WithFrameSize(small, 16000, 16000), XP_E_FILE_DATA},
        {"65500 x 65500, beyond any camera", xpfixtures::WithFrameSize(small, 65500, 65500), XP_E_INVALID_ARG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        XpImageIoJpeg io;
        Stream s(c.file);
        EXPECT_FALSE(io.ReadImageReduced(s.file, 0, 1, nullptr, true, true));
        EXPECT_EQ(io.GetLastError(), c.expected);
        // Asking for 1/8 of the size does not help: the limits apply to the frame as stated, not
        // to the pixmap that would come out of it.
        EXPECT_FALSE(io.ReadRgbImageReduced(s.file, 0, nullptr, 8));
        EXPECT_EQ(io.GetLastError(), c.expected);
        EXPECT_FALSE(io.ReadImageScaledFromStream(s.file, 0, 160, 120, nullptr, true, true));
        EXPECT_EQ(io.GetLastError(), c.expected);
        // The size is still reported as the file states it.
        XpSize size;
        ASSERT_EQ(io.GetStoredImageSizeFromStream(s.file, 0, size), XP_OK);
        EXPECT_GE(size.x, 16000);
    }

    // The EXIF thumbnail, which a browser reads of every file, likewise.
    XpImageIoJpeg io;
    // The outer file is sound and only the embedded thumbnail has the false size, so the error
    // must come from the check on the thumbnail.
    const Bytes thumbnail = xpfixtures::WithFrameSize(jpeg(16, 16), 16000, 16000);
    const Bytes withThumbnail = jpeg(64, 48, {{0xE1, exifWithThumbnail(thumbnail)}});
    Stream t(withThumbnail);
    EXPECT_FALSE(io.ReadThumbnailFromStream(t.file, 0));
    EXPECT_EQ(io.GetLastError(), XP_E_FILE_DATA);

    // Flat pictures hold many pixels per byte and still decode.
    Stream flat(large(4000, 3000));
    EXPECT_TRUE(io.ReadImageReduced(flat.file, 0, 8, nullptr, true, true));
}

// Data that ends long before its frame stops the decode; a file merely cut
// short near its end decodes as far as it goes, the rest grey.
TEST(JpegReadTest, DataEndingLongBeforeTheFrameStopsTheDecode)
{
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        JpegRecipe recipe;
        recipe.width = 256;
        recipe.height = 256;
        recipe.progressive = progressive;
        recipe.pixel = noise;
        const Bytes whole = MakeJpeg(recipe);
        const std::vector<size_t> scans = scanStarts(whole);
        // Guards the calculation below: a progressive file needs a second scan, as scans[1] is
        // used, and a baseline file must have just one.
        ASSERT_EQ(scans.size() > 1, progressive);
        const auto cut = [&](size_t bytes) { return Bytes(whole.begin(), whole.begin() + ptrdiff_t(bytes)); };

        // Cut a tenth into the first scan.
        const size_t firstScanEnd = progressive ? scans[1] : whole.size();
        const Bytes early = cut(scans[0] + (firstScanEnd - scans[0]) / 10);
        XpImageIoJpeg io;
        Stream e(early);
        EXPECT_FALSE(io.ReadImageReduced(e.file, 0, 1, nullptr, true, true));
        EXPECT_EQ(io.GetLastError(), XP_E_FILE_DATA);
        // The refusal must not depend on the output: the RGB reader at 1/4 stops with the same
        // code.
        EXPECT_FALSE(io.ReadRgbImageReduced(e.file, 0, nullptr, 4));
        EXPECT_EQ(io.GetLastError(), XP_E_FILE_DATA);

        // Cut near the end: the picture is there.
        const Bytes late = cut(whole.size() * 9 / 10);
        Stream l(late);
        std::unique_ptr<XpPixmapBgra> image = io.ReadImageReduced(l.file, 0, 1, nullptr, true, true);
        ASSERT_TRUE(image) << io.GetLastError();
        EXPECT_EQ(XpSize(image->GetWidth(), image->GetHeight()), XpSize(256, 256));
    }
}

TEST(JpegReadTest, SignatureFindsTheExifHeaderBehindApplicationSegments)
{
    XpImageIoJpeg io;
    Bytes file = xpfixtures::InsertSegment(jpeg(8, 8, {{0xE1, exifData(3)}}), 0xE0, {'J', 'F', 'I', 'F', 0});
    Stream s(file);
    ASSERT_EQ(io.CheckSignature(s.file, 0), XP_OK);
    // The call leaves the stream at the start of the TIFF structure, where the tag reader takes
    // over. APP0 takes 9 bytes: marker 2, length 2, contents 5. The sum is 21.
    EXPECT_EQ(s.file.Tell(), 2 + 9 + 4 + 6); // SOI, APP0, APP1 marker and length, "Exif" 00 00

    // Without EXIF the walk meets the quantisation tables first.
    const Bytes plain = jpeg(8, 8);
    Stream p(plain);
    // A file without EXIF is still a JPEG, so the code is the one for a missing tag, not the one
    // for a wrong format.
    EXPECT_EQ(io.CheckSignature(p.file, 0), XP_E_TAG_MISSING);
    EXPECT_FALSE(io.ReadTagManagerFromStream(p.file, 0));
    EXPECT_EQ(io.GetLastError(), XP_E_TAG_MISSING);

    // At an offset inside a larger stream.
    Bytes inside = {1, 2, 3};
    inside.insert(inside.end(), file.begin(), file.end());
    Stream i(inside);
    // Positions found inside the JPEG have to be counted from the given offset. Three bytes in
    // front are enough to break any read that starts from the beginning of the stream.
    XpSharedPtr<XpTiffTagManager> tags = io.ReadTagManagerFromStream(i.file, 3);
    ASSERT_TRUE(tags);
    EXPECT_EQ(tags->IfdAt(0)->FindShort(274), 3);
    XpSize size;
    ASSERT_EQ(io.GetImageSizeFromStream(i.file, 3, size), XP_OK);
    EXPECT_EQ(size, XpSize(8, 8));
}

// --- Thumbnails -----------------------------------------------------------------------------

TEST(JpegThumbnailTest, CroppedToTheImagesShape)
{
    XpImageIoJpeg io;
    const Bytes thumbnail = letterboxedThumbnail();
    JpegRecipe recipe;
    recipe.width = 3000;
    recipe.height = 2000;
    recipe.gray = true;
    recipe.quality = 30;
    recipe.pixel = Flat(10, 0, 0);
    recipe.segments = {{0xE1, exifWithThumbnail(thumbnail)}};
    const Bytes wide = MakeJpeg(recipe);
    Stream s(wide);
    std::unique_ptr<XpPixmapBgra> image = io.ReadThumbnailFromStream(s.file, 0);
    ASSERT_TRUE(image);
    EXPECT_EQ(io.GetLastError(), XP_OK);
    // The height follows from the main image: 160 * 2000 / 3000 = 106, rounded down. The 14
    // surplus rows are split evenly, 7 at the top and 7 at the bottom.
    ASSERT_EQ(XpSize(image->GetWidth(), image->GetHeight()), XpSize(160, 106));
    // Rows 7 to 112 were kept: no black bar at either end.
    for (int32_t y : {0, 1, 104, 105}) {
        EXPECT_GT(image->GetPixelRow(y)[80].green, 200) << y;
        EXPECT_GT(image->GetPixelRow(y)[0].green, 200) << y;
    }
    // Reading the thumbnail also records the size of the main image, since its shape is needed for
    // the crop.
    EXPECT_EQ(io.GetMainWidth(), 3000);
    EXPECT_EQ(io.GetMainHeight(), 2000);

    // A 4:3 image keeps its thumbnail whole; an Orientation turns it.
    recipe.width = 400;
    recipe.height = 300;
    // 400 x 300 has the thumbnail's own shape, 160 * 3 / 4 = 120, so nothing is cut. Orientation 8
    // is a quarter turn and swaps the sides to 120 x 160.
    recipe.segments = {{0xE1, exifWithThumbnail(thumbnail, 8)}};
    const Bytes fourThree = MakeJpeg(recipe);
    Stream f(fourThree);
    image = io.ReadThumbnailFromStream(f.file, 0);
    ASSERT_TRUE(image);
    EXPECT_EQ(XpSize(image->GetWidth(), image->GetHeight()), XpSize(120, 160));
}

TEST(JpegThumbnailTest, OffsetsOutsideTheSegmentAreRefused)
{
    XpImageIoJpeg io;
    const Bytes thumbnail = jpeg(40, 30);
    // The last offset case takes the size of the finished block less the 6 byte prefix, which
    // points to the first byte behind the structure. A wrong offset is refused, while a length
    // that is too large is cut to what the segment holds.
    const struct {
        const char* what;
        Bytes exif;
        XpResult expected;
        bool found;
    } cases[] = {
        {"in place", exifWithThumbnail(thumbnail), XP_OK, true},
        {"no offset", exifWithThumbnail(thumbnail, 1, ~0u, ~0u, false), XP_E_TAG_MISSING, false},
        {"offset past the segment", exifWithThumbnail(thumbnail, 1, 0x7FFFFFF0), XP_E_NOT_THIS_FORMAT, false},
        {"offset at its end", exifWithThumbnail(thumbnail, 1, uint32_t(exifWithThumbnail(thumbnail).size() - 6)),
         XP_E_NOT_THIS_FORMAT, false},
        // A length beyond the segment reads what the segment has.
        {"length too long", exifWithThumbnail(thumbnail, 1, ~0u, 0x7FFFFFFF), XP_OK, true},
    };
    for (const auto& c : cases) {
        // The main image is 4:3 like the 40 x 30 thumbnail, so cropping does not interfere with
        // the size check.
        const Bytes file = jpeg(80, 60, {{0xE1, c.exif}});
        Stream s(file);
        std::unique_ptr<XpPixmapBgra> image = io.ReadThumbnailFromStream(s.file, 0);
        EXPECT_EQ(bool(image), c.found) << c.what;
        EXPECT_EQ(io.GetLastError(), c.expected) << c.what;
        if (image) {
            EXPECT_EQ(XpSize(image->GetWidth(), image->GetHeight()), XpSize(40, 30)) << c.what;
        }
    }

    // No EXIF block, or one without IFD1: no thumbnail, and no error.
    for (const Bytes& file : {jpeg(80, 60), jpeg(80, 60, {{0xE1, exifData(1)}})}) {
        Stream s(file);
        EXPECT_FALSE(io.ReadThumbnailFromStream(s.file, 0));
        // A missing thumbnail is a normal case here: the pointer is null and the error stays
        // XP_OK, so a caller has to test both to tell it from a failure.
        EXPECT_EQ(io.GetLastError(), XP_OK);
    }
}

// --- ICC profiles -----------------------------------------------------------------------------

TEST(JpegIccTest, ChunksAreJoinedByTheirNumbers)
{
    // Different lengths and fill bytes, so that joining the chunks in file order would give other
    // contents than joining them by number.
    const Bytes first(300, 0x11);
    const Bytes second(200, 0x22);
    XpImageIoJpeg io;

    // Stored in the order 2, 1.
    const Bytes swapped = jpeg(8, 8, {{0xE2, xpfixtures::IccChunk(2, 2, second)},
                                      {0xE2, xpfixtures::IccChunk(1, 2, first)}});
    Stream s(swapped);
    std::unique_ptr<XpMemoryFile> profile = io.ReadIccProfileDataFromStream(s.file, 0);
    ASSERT_TRUE(profile);
    EXPECT_EQ(io.GetLastError(), XP_OK);
    Bytes expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    ASSERT_EQ(profile->GetSize(), int64_t(expected.size()));
    EXPECT_EQ(std::memcmp(profile->GetBuffer(), expected.data(), expected.size()), 0);

    // Numbers start at 1, and each chunk repeats the total. A set with a gap, a repeat or two
    // different totals is refused as a whole rather than joined in part. An APP2 segment with
    // another name is not a profile, so that file counts as having none.
    const struct {
        const char* what;
        std::vector<xpfixtures::JpegSegment> segments;
        XpResult expected;
    } broken[] = {
        {"none", {{0xE2, {'O', 'T', 'H', 'E', 'R'}}}, XP_E_TAG_MISSING},
        {"one missing", {{0xE2, xpfixtures::IccChunk(1, 2, first)}}, XP_E_NOT_THIS_FORMAT},
        {"twice", {{0xE2, xpfixtures::IccChunk(1, 2, first)}, {0xE2, xpfixtures::IccChunk(1, 2, first)}},
         XP_E_NOT_THIS_FORMAT},
        {"counts differ", {{0xE2, xpfixtures::IccChunk(1, 2, first)}, {0xE2, xpfixtures::IccChunk(2, 3, second)}},
         XP_E_NOT_THIS_FORMAT},
        {"number 0", {{0xE2, xpfixtures::IccChunk(0, 1, first)}}, XP_E_NOT_THIS_FORMAT},
    };
    for (const auto& b : broken) {
        const Bytes file = jpeg(8, 8, b.segments);
        Stream bs(file);
        EXPECT_FALSE(io.ReadIccProfileDataFromStream(bs.file, 0)) << b.what;
        EXPECT_EQ(io.GetLastError(), b.expected) << b.what;
    }
}

// --- Writing -----------------------------------------------------------------------------------

TEST(JpegWriteTest, RebuildsTheExifBlock)
{
    // The arguments are the Adobe RGB switch, the quality and the software name; without source
    // tags the writer has to supply each value checked below itself.
    XpImageIoJpeg io(false, 90, kSoftware);
    const std::unique_ptr<XpPixmapRgb8> made = quadrants(300, 200);
    const XpPixmapRgb8& pixmap = *made;
    const Written w = write(io, pixmap, {}, {}, 1);
    ASSERT_EQ(w.result, XP_OK);

    // SOI, then APP1 right away.
    ASSERT_GT(w.bytes.size(), 12u);
    // Bytes 0 and 1 are SOI, 2 and 3 the APP1 marker, 4 and 5 its length, so the EXIF name starts
    // at 6.
    EXPECT_EQ(w.bytes[2], 0xFF);
    EXPECT_EQ(w.bytes[3], 0xE1);
    EXPECT_EQ(std::memcmp(&w.bytes[6], "Exif\0\0", 6), 0);

    XpSharedPtr<XpTiffTagManager> tags = readTags(w.bytes);
    ASSERT_TRUE(tags);
    EXPECT_FALSE(tags->IsBigEndian());
    const XpTiffTagIFD* ifd0 = tags->IfdAt(0);
    const XpTiffTagIFD* ifd1 = tags->IfdAt(1);
    const XpTiffTagIFD* exif = tags->ExifIfd();
    ASSERT_TRUE(ifd0 && ifd1 && exif);
    // A rotation of 1 becomes orientation 8. Both IFDs carry it, because main image and thumbnail
    // are stored unturned and have to be turned alike.
    EXPECT_EQ(ifd0->FindShort(274), 8);
    EXPECT_EQ(ifd1->FindShort(274), 8);
    EXPECT_EQ(ifd0->FindAscii(271), XpStringA("VIZE"));
    EXPECT_EQ(ifd0->FindAscii(272), XpStringA("Developer 1.0"));
    EXPECT_EQ(ifd0->FindAscii(305), XpStringA("Developer 1.0"));
    EXPECT_EQ(ifd0->FindAscii(270), XpStringA("                               "));
    // An EXIF date such as "YYYY:MM:DD HH:MM:SS" has 19 characters. The length is checked because
    // the value changes with the time of the run.
    EXPECT_EQ(ifd0->FindAscii(306).GetLength(), 19);
    EXPECT_EQ(ifd0->FindRational(282), 72.0);
    EXPECT_EQ(ifd0->FindShort(296), 2);
    EXPECT_EQ(ifd0->FindShort(531), 2);
    // White point (318) and gamma (42240, below) are written for Adobe RGB output, so they must be
    // absent here.
    EXPECT_FALSE(ifd0->HasTag(318));
    EXPECT_EQ(ifd1->FindShort(259), 6);
    EXPECT_EQ(exif->FindShort(40961), 1);
    // The size in the EXIF IFD is that of the stored pixels, 300 x 200, not the 200 x 300 that is
    // shown after turning.
    EXPECT_EQ(exif->FindLong(40962), 300u);
    EXPECT_EQ(exif->FindLong(40963), 200u);
    EXPECT_EQ(exif->FindAscii(36867).GetLength(), 19);
    EXPECT_FALSE(exif->HasTag(42240));
    const auto* version = exif->FindTagOf<XpTiffTagTypeUndefined>(0x9000);
    ASSERT_TRUE(version);
    EXPECT_EQ(std::memcmp(version->Elements(), "0221", 4), 0);
    const XpTiffTagIFD* interop = exif->GetSubIfd(40965);
    ASSERT_TRUE(interop);
    EXPECT_EQ(interop->FindAscii(1), XpStringA("R98"));

    // The pixels and the thumbnail, both turned by the orientation.
    Stream s(w.bytes);
    std::unique_ptr<XpPixmapBgra> image = io.ReadImageReduced(s.file, 0, 1, nullptr, true, true);
    ASSERT_TRUE(image);
    EXPECT_EQ(XpSize(image->GetWidth(), image->GetHeight()), XpSize(200, 300));
    std::unique_ptr<XpPixmapBgra> thumbnail = io.ReadThumbnailFromStream(s.file, 0);
    ASSERT_TRUE(thumbnail);
    // The thumbnail for 300 x 200 is 160 x 106 of picture, which the orientation turns to 106 x
    // 160.
    EXPECT_EQ(XpSize(thumbnail->GetWidth(), thumbnail->GetHeight()), XpSize(106, 160));
}

TEST(JpegWriteTest, AdobeRgbOutputIsMarked)
{
    XpImageIoJpeg io(true, 80, kSoftware);
    const Written w = write(io, *quadrants(64, 48));
    ASSERT_EQ(w.result, XP_OK);
    XpSharedPtr<XpTiffTagManager> tags = readTags(w.bytes);
    ASSERT_TRUE(tags && tags->ExifIfd());
    EXPECT_EQ(tags->ExifIfd()->FindShort(40961), 0xFFFF);
    EXPECT_DOUBLE_EQ(tags->ExifIfd()->FindRational(42240), 2.2);
    EXPECT_EQ(tags->ExifIfd()->GetSubIfd(40965)->FindAscii(1), XpStringA("R03"));
    // The third argument is the index within the tag. White point element 1 is its y value. The
    // primaries are stored as x and y for red, green and blue, so element 5 is the y of blue.
    EXPECT_DOUBLE_EQ(tags->IfdAt(0)->FindRational(318, false, 1), 0.329);
    EXPECT_DOUBLE_EQ(tags->IfdAt(0)->FindRational(319, false, 5), 0.06);
}

TEST(JpegWriteTest, CropAndArguments)
{
    const std::unique_ptr<XpPixmapRgb8> made = quadrants(100, 80);
    const XpPixmapRgb8& pixmap = *made;
    XpImageIoJpeg io(false, 90, kSoftware);
    // In order: no width, a negative left side, one column too many, one row too many, and right
    // and bottom before left and top. Unlike a region read, the writer does not cut a crop that is
    // too large but refuses it.
    for (const XpRect& bad : {XpRect(10, 10, 10, 20), XpRect(-1, 0, 10, 10), XpRect(0, 0, 101, 80),
                              XpRect(0, 0, 100, 81), XpRect(20, 20, 10, 30)})
        EXPECT_EQ(write(io, pixmap, {}, bad).result, XP_E_INVALID_ARG);

    XpImageIoJpeg nameless;
    EXPECT_EQ(write(nameless, pixmap).result, XP_E_NO_SOFTWARE_NAME);
    EXPECT_EQ(write(io, XpPixmapRgb8()).result, XP_E_INVALID_ARG);

    // The lower right 30 x 20 of the green and white quadrants.
    const Written part = write(io, pixmap, {}, XpRect(60, 30, 90, 50));
    ASSERT_EQ(part.result, XP_OK);
    Stream s(part.bytes);
    std::unique_ptr<XpPixmapBgra> image = io.ReadImageReduced(s.file, 0, 1, nullptr, true, true);
    ASSERT_TRUE(image);
    ASSERT_EQ(XpSize(image->GetWidth(), image->GetHeight()), XpSize(30, 20));
    EXPECT_GT(image->GetPixelRow(2)[15].green, 200);
    EXPECT_LT(image->GetPixelRow(2)[15].red, 60);
    EXPECT_GT(image->GetPixelRow(17)[15].red, 200);
    // The size tag follows the crop, not the pixmap it was taken from.
    EXPECT_EQ(readTags(part.bytes)->ExifIfd()->FindLong(40962), 30u);
}

TEST(JpegWriteTest, ProgressCanCancel)
{
    XpImageIoJpeg io(false, 90, kSoftware);
    RecordingProgress progress;
    EXPECT_EQ(write(io, *quadrants(64, 200), {}, {}, 0, nullptr, &progress).result, XP_OK);
    ASSERT_GE(progress.calls.size(), 10u);
    // RecordingProgress decides by the number of calls recorded, so the list has to be emptied
    // before the limit of 2 is used.
    progress.calls.clear();
    progress.cancelAfter = 2;
    EXPECT_EQ(write(io, *quadrants(64, 200), {}, {}, 0, nullptr, &progress).result, XP_E_IMAGE_CANCELLED);
    // Two calls and no more: the writer, unlike the reader, heeds the answer and stops at once.
    EXPECT_EQ(progress.calls.size(), 2u);
}

TEST(JpegWriteTest, LargeMakerNotesAreDropped)
{
    XpImageIoJpeg io(false, 90, kSoftware);
    // A note of 32768 bytes is still kept, one of 40000 is dropped. Both would fit into an APP1
    // segment, so it is not the segment size that decides.
    for (uint32_t bytes : {40000u, 32768u}) {
        XpSharedPtr<XpTiffTagManager> source = makeTags([bytes](XpTiffTagIFD& ifd0, XpTiffTagIFD& exif) {
            ifd0.SetAscii(271, "Maker");
            const Bytes note(bytes, 0x5A);
            exif.SetUndefined(37500, note.data(), bytes);
        });
        const Written w = write(io, *quadrants(64, 48), source);
        ASSERT_EQ(w.result, XP_OK);
        XpSharedPtr<XpTiffTagManager> tags = readTags(w.bytes);
        ASSERT_TRUE(tags && tags->ExifIfd());
        EXPECT_EQ(tags->IfdAt(0)->FindAscii(271), XpStringA("Maker"));
        const XpTiffTagDataBase* note = tags->ExifIfd()->FindTag(37500);
        if (bytes > 32768) {
            EXPECT_FALSE(note);
        } else {
            ASSERT_TRUE(note);
            EXPECT_EQ(note->GetCount(), bytes);
        }
        // The source is never changed.
        EXPECT_TRUE(source->ExifIfd()->HasTag(37500));
    }
}

// The development programs' private IFDs count from their own offsets, so
// inside the APP1 segment, behind the JPEG's own bytes, they read back whole.
TEST(JpegWriteTest, PrivateIfdsOfTheMakerNoteReadBackFromTheExifBlock)
{
    // Built from the inside out: two version IFDs go into tag 0xD001 of the private IFD, that one
    // into tag 29249 of the maker note, and the maker note into tag 37500 of the EXIF IFD. The two
    // levels below the maker note are marked as using relative offsets.
    XpSharedPtr<XpTiffTagManager> source = makeTags([](XpTiffTagIFD&, XpTiffTagIFD& exif) {
        auto* versions = new XpTiffTagDataIFD(0xD001);
        for (const char* text : {"version zero settings", "version one settings"}) {
            auto* version = new XpTiffTagIFD;
            version->SetRelativeOffsets(true);
            version->SetAscii(2, text);
            versions->AddIfd(version);
        }
        auto* priv = new XpTiffTagIFD;
        priv->SetRelativeOffsets(true);
        priv->SetLong(0xD000, 1);
        priv->SetAscii(3, "private text");
        priv->SetTag(versions);
        auto* privateTag = new XpTiffTagDataIFD(29249);
        privateTag->AddIfd(priv);
        auto* makerNote = new XpTiffTagIFD;
        makerNote->SetMakerNote(true);
        makerNote->SetTag(privateTag);
        auto* note = new XpTiffTagDataIFD(37500);
        note->AddIfd(makerNote);
        exif.SetTag(note);
    });
    XpImageIoJpeg io(false, 90, kSoftware);
    const Written w = write(io, *quadrants(64, 48), source);
    ASSERT_EQ(w.result, XP_OK);
    XpSharedPtr<XpTiffTagManager> tags = readTags(w.bytes);
    const XpTiffTagIFD* makerNote = tags ? tags->MakerNoteIfd() : nullptr;
    ASSERT_TRUE(makerNote);
    const XpTiffTagIFD* priv = makerNote->GetSubIfd(29249);
    ASSERT_TRUE(priv);
    EXPECT_EQ(priv->FindAscii(3), "private text");
    EXPECT_EQ(priv->FindLong(0xD000), 1u);
    // Asks for the second IFD, index 1, before both are used below. Two different texts show that
    // the entries were neither swapped nor read twice.
    ASSERT_TRUE(priv->GetSubIfd(0xD001, 1));
    EXPECT_EQ(priv->GetSubIfd(0xD001, 0)->FindAscii(2), "version zero settings");
    EXPECT_EQ(priv->GetSubIfd(0xD001, 1)->FindAscii(2), "version one settings");
}

TEST(JpegWriteTest, IccProfileInChunks)
{
    Bytes profile(140000);
    // The second term shifts the pattern slowly, so it does not simply repeat each 256 bytes and
    // chunks joined in the wrong order would be noticed.
    for (size_t i = 0; i < profile.size(); ++i)
        profile[i] = uint8_t(i * 7 + i / 251);
    XpMemoryFile icc(profile.data(), profile.size(), false);
    icc.Seek(1000, XP_SEEK_BEGIN); // read from the start whatever the position

    XpImageIoJpeg io(false, 90, kSoftware);
    const Written w = write(io, *quadrants(64, 48), {}, {}, 0, &icc);
    ASSERT_EQ(w.result, XP_OK);
    std::vector<size_t> chunks;
    for (const auto& segment : xpfixtures::ListSegments(w.bytes))
        if (segment.marker == 0xE2)
            chunks.push_back(segment.length - 14);
    EXPECT_EQ(chunks, (std::vector<size_t>{65519, 65519, 8962}));

    Stream s(w.bytes);
    std::unique_ptr<XpMemoryFile> read = io.ReadIccProfileDataFromStream(s.file, 0);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->GetSize(), int64_t(profile.size()));
    EXPECT_EQ(std::memcmp(read->GetBuffer(), profile.data(), profile.size()), 0);
    // With a profile the output is not marked sRGB.
    EXPECT_EQ(readTags(w.bytes)->ExifIfd()->FindShort(40961), 0xFFFF);
}

TEST(JpegWriteTest, LargePreviewFollowsTheImage)
{
    XpImageIoJpeg io(false, 90, kSoftware);
    // The shape decides whether there is a preview: 3:2 gives 1616 x 1080 and 16:9 gives 1920 x
    // 1080, while 2:1 gets none. The images are small, so the preview is larger than the picture
    // it follows.
    const struct {
        int32_t width, height;
        XpSize preview; // (0, 0): none
    } cases[] = {{300, 200, {1616, 1080}}, {320, 180, {1920, 1080}}, {400, 200, {0, 0}}};
    for (const auto& c : cases) {
        xpfixtures::MakerNoteSample sample(true);
        XpSharedPtr<XpTiffTagManager> source = loadTags(sample.b.Bytes());
        ASSERT_TRUE(source->MakerNoteIfd());
        const Written w = write(io, *quadrants(c.width, c.height), source);
        ASSERT_EQ(w.result, XP_OK) << c.width;
        XpSharedPtr<XpTiffTagManager> tags = readTags(w.bytes);
        ASSERT_TRUE(tags && tags->MakerNoteIfd()) << c.width;
        const auto* tag = tags->MakerNoteIfd()->FindTagOf<XpTiffTagTypeUndefined>(0x2001);
        // The maker note's own tags stay; what described the camera's image goes.
        EXPECT_EQ(tags->MakerNoteIfd()->FindLong(0x2002), 3u);
        EXPECT_FALSE(tags->MakerNoteIfd()->HasTag(0xB028));

        if (c.preview == XpSize()) {
            EXPECT_FALSE(tag) << c.width;
            // Without a preview the file must end with the EOI marker and nothing behind it.
            EXPECT_EQ(w.bytes[w.bytes.size() - 2], 0xFF);
            EXPECT_EQ(w.bytes.back(), 0xD9);
            continue;
        }
        ASSERT_TRUE(tag) << c.width;
        // The tag holds the record and the JPEG that end the file.
        const size_t bytes = tag->GetCount();
        ASSERT_GT(bytes, 32u);
        ASSERT_LT(bytes, w.bytes.size());
        // The tag's count is 32 bytes of record plus the preview JPEG, and both stand at the very
        // end of the file, so counting back from the end finds the record.
        const uint8_t* record = w.bytes.data() + w.bytes.size() - bytes;
        EXPECT_EQ(std::memcmp(tag->Elements(), record, bytes), 0);
        // The record is little-endian: the length of the JPEG, then width and height, two zeros,
        // width and height again, and a zero. The first field leaves out the record's own 32
        // bytes.
        EXPECT_EQ(le32(record), bytes - 32);
        EXPECT_EQ(le32(record + 4), uint32_t(c.preview.x));
        EXPECT_EQ(le32(record + 8), uint32_t(c.preview.y));
        EXPECT_EQ(le32(record + 12), 0u);
        EXPECT_EQ(le32(record + 16), 0u);
        EXPECT_EQ(le32(record + 20), uint32_t(c.preview.x));
        EXPECT_EQ(le32(record + 24), uint32_t(c.preview.y));
        EXPECT_EQ(le32(record + 28), 0u);
        const Bytes preview(record + 32, w.bytes.data() + w.bytes.size());
        Stream p(preview);
        XpSize size;
        ASSERT_EQ(io.GetStoredImageSizeFromStream(p.file, 0, size), XP_OK);
        EXPECT_EQ(size, c.preview);
    }
}

TEST(JpegWriteTest, ExifBlockTooLargeForItsSegmentIsLeftOut)
{
    XpImageIoJpeg io(false, 90, kSoftware);
    const std::unique_ptr<XpPixmapRgb8> made = quadrants(64, 48);
    const XpPixmapRgb8& pixmap = *made;
    // The EXIF data written for a description of that many characters; 0
    // when it was left out.
    auto exifBytes = [&](size_t characters) -> size_t {
        XpSharedPtr<XpTiffTagManager> source = makeTags([characters](XpTiffTagIFD& ifd0, XpTiffTagIFD&) {
            ifd0.SetAscii(270, std::string(characters, 'd').c_str());
        });
        const Written w = write(io, pixmap, source);
        EXPECT_EQ(w.result, XP_OK);
        const auto segments = xpfixtures::ListSegments(w.bytes);
        const auto* app1 = findSegment(segments, 0xE1);
        return app1 ? app1->length : 0;
    };
    const size_t base = exifBytes(1000);
    ASSERT_GT(base, 1000u);
    // The largest block that still fits...
    size_t characters = 1000 + (65533 - base);
    while (exifBytes(characters) == 0)
        --characters;
    while (exifBytes(characters + 1) != 0)
        ++characters;
    // TIFF values start at even offsets, so the size can rise by two for one more character. The
    // largest block that fits may therefore be 65532 instead of 65533.
    EXPECT_GE(exifBytes(characters), 65532u);
    // ...and the next size up, 65534 or 65535 bytes, which the library
    // would refuse: the image is written without it (and written).
    EXPECT_EQ(exifBytes(characters + 1), 0u);
}

TEST(JpegWriteTest, StreamFailuresAreReported)
{
    // Accepts nothing and says so in both ways, through the count and through the code. WriteImage
    // and xpEncodeJpeg have to pass on the stream's own code rather than a general encoder error.
    class FullStream : public XpMemoryFile {
    public:
        XpResult Write(const void*, uint64_t, uint64_t* written) override
        {
            if (written)
                *written = 0;
            return XP_E_FILE_DISK_FULL;
        }
    };
    FullStream full;
    XpImageIoJpeg io(false, 90, kSoftware);
    const std::unique_ptr<XpPixmapRgb8> big = quadrants(600, 400);
    EXPECT_EQ(io.WriteImage(*big, {}, full, nullptr, {}, 0, nullptr, false), XP_E_FILE_DISK_FULL);
    XpPixmapBgra bgra;
    ASSERT_EQ(bgra.Allocate(8, 8), XP_OK);
    EXPECT_EQ(xpEncodeJpeg(bgra, full, 90), XP_E_FILE_DISK_FULL);
}

TEST(JpegWriteTest, EncodesBgraPixmaps)
{
    XpPixmapBgra pixmap;
    ASSERT_EQ(pixmap.Allocate(40, 24), XP_OK);
    for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = 0; x < 40; ++x)
        {
            XpPixelBGRA<uint8_t>& p = pixmap.GetPixelRow(y)[x];
            p.blue = x < 20 ? 0 : 255;
            p.green = 0;
            p.red = x < 20 ? 255 : 0;
            // JPEG has no alpha channel. The source is fully transparent here, and the reader
            // fills in 255, which shows that the encoder ignores the value.
            p.alpha = 0;
        }
    XpMemoryFile out;
    ASSERT_EQ(xpEncodeJpeg(pixmap, out, 90), XP_OK);
    // After writing, the position is behind the data, so the file is rewound before it is read.
    out.Seek(0, XP_SEEK_BEGIN);
    XpImageIoJpeg io;
    std::unique_ptr<XpPixmapBgra> image = io.ReadImageReduced(out, 0, 1, nullptr, true, true);
    ASSERT_TRUE(image);
    // The edge at column 20 runs through a block, so the samples at 4 and 36 are taken 16 columns
    // away from it on either side.
    EXPECT_TRUE(isRed(image->GetPixelRow(12)[4]));
    EXPECT_TRUE(isBlue(image->GetPixelRow(12)[36]));
    EXPECT_EQ(image->GetPixelRow(12)[4].alpha, 255);
}

TEST(JpegWriteTest, DisplaySizes)
{
    // The height is fixed at 1080 and the width is rounded to the nearest multiple of 16: 3000 x
    // 2000 gives 1620, then 1616, and 1000 x 1080 gives 1000, then 1008. For 1 x 3000 the width
    // would round to 0, so 16 is the least.
    const struct {
        int32_t width, height;
        XpSize expected;
    } cases[] = {{3000, 2000, {1616, 1080}}, {1920, 1080, {1920, 1080}}, {4000, 3000, {1440, 1080}},
                 {1000, 1080, {1008, 1080}}, {4000, 2000, {2160, 1080}}, {1, 3000, {16, 1080}}};
    for (const auto& c : cases) {
        XpPixmapRgb8 pixmap;
        ASSERT_EQ(pixmap.Allocate(c.width, c.height), XP_OK);
        EXPECT_EQ(xpGetDisplaySize(pixmap, nullptr), c.expected) << c.width << "x" << c.height;
    }
    XpTiffTagIFD makerNote;
    // A size stored in the maker note takes precedence over the one computed from the pixmap. Its
    // two values are height, then width, so 900 and 1200 come back as 1200 x 900.
    auto* stored = new XpTiffTagData<XpTiffTagTypeLong>(0xB02C, 2);
    (*stored)[0] = 900;
    (*stored)[1] = 1200;
    makerNote.SetTag(stored);
    XpPixmapRgb8 pixmap;
    ASSERT_EQ(pixmap.Allocate(30, 20), XP_OK);
    EXPECT_EQ(xpGetDisplaySize(pixmap, &makerNote), XpSize(1200, 900));
}

// --- Files -----------------------------------------------------------------------------------------

class JpegFileTest : public xpfixtures::XpTempDirTest {
protected:
    XpString Write(const std::string& name, const Bytes& bytes) const { return WriteBytes(name, bytes); }
};

TEST_F(JpegFileTest, InPlaceEditsOfAJpegFile)
{
    // The sample is built with the EXIF prefix, so it can serve directly as an APP1 segment. It
    // brings the rating of 3 that is read first; the later reads show that the changes really
    // reached the file on disk.
    xpfixtures::MakerNoteSample sample(true, false, false, {'E', 'x', 'i', 'f', 0, 0});
    const XpString path = Write("photo.jpg", jpeg(48, 32, {{0xE1, sample.b.Bytes()}}, halves));
    XpImageIoJpeg io;
    uint32_t rating = 0;
    ASSERT_EQ(io.ReadRating(path, rating), XP_OK);
    EXPECT_EQ(rating, 3u);
    ASSERT_EQ(io.WriteRating(path, 1), XP_OK);
    ASSERT_EQ(io.ReadRating(path, rating), XP_OK);
    EXPECT_EQ(rating, 1u);

    ASSERT_EQ(io.SetOrientation(path, 3), XP_OK);
    std::unique_ptr<XpPixmapBgra> image = io.ReadImageFromFile(path, 1, nullptr, true, true);
    ASSERT_TRUE(image);
    // The sides are swapped, which the EXIF value 3, a half turn, would not do on its own. The
    // argument of SetOrientation is therefore not to be read as an EXIF orientation.
    EXPECT_EQ(XpSize(image->GetWidth(), image->GetHeight()), XpSize(32, 48));
    image = io.ReadImageScaled(path, 16, 16, nullptr, true, true);
    ASSERT_TRUE(image);
    // The picture shown is 32 x 48, so the height fills the box of 16 and the width is 32 * 16 /
    // 48 = 10, rounded down.
    EXPECT_EQ(XpSize(image->GetWidth(), image->GetHeight()), XpSize(10, 16));

    // The two files differ in how a missing block is reported: a rating that cannot be read is an
    // error, a thumbnail that does not exist is not.
    EXPECT_EQ(io.ReadRating(Write("plain.jpg", jpeg(8, 8)), rating), XP_E_TAG_MISSING);
    EXPECT_FALSE(io.ReadThumbnail(Write("none.jpg", jpeg(8, 8))));
    EXPECT_EQ(io.GetLastError(), XP_OK);
}

} // namespace xp_jpeg_test
